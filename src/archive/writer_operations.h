// Creating and changing archives. A changed archive is written to a temporary file beside it
// and replaces it only once complete.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"

namespace kv::archive {

struct WriteOptions {
    int level = 5;  // 0 stores (Copy); 1 to 9 compress with LZMA2 (BCJ first for executables)
    std::optional<std::u16string> password;  // AES-256, headers encrypted too
    uint64_t solid_block_size = uint64_t(64) << 20;  // most input bytes in one solid block
    ProgressFunction progress;
};

// A file or folder to store, with the name it gets inside the archive.
struct InputItem {
    std::u16string name;  // '/' separates folders
    std::u16string source;
    bool is_directory = false;
    uint64_t size = 0;
    std::optional<uint64_t> mtime;  // Windows file time
    std::optional<uint32_t> attributes;
};

// Told what was left out while folders were walked (a symbolic link to nothing).
using WarningFunction = std::function<void(const std::string&)>;

// 7-Zip's naming: a relative path keeps its name (folders recursively with their contents),
// an absolute path is stored under its last part, and "." stands for the current folder's
// contents. ErrorCode::not_found for a named path that does not exist.
std::vector<InputItem> collect_inputs(const std::vector<std::u16string>& paths, const WarningFunction& warn = {});
// One path stored under `name` (a folder with its contents below that name).
std::vector<InputItem> collect_input(const std::u16string& path, const std::u16string& name,
                                     const WarningFunction& warn = {});

// Writes a new archive (replacing any file of that name).
void create_archive(const std::u16string& archive, const std::vector<InputItem>& items,
                    const WriteOptions& options);
// Adds items to an archive (created when missing); entries of the same names are replaced.
void add_to_archive(const std::u16string& archive, const std::vector<InputItem>& items,
                    const WriteOptions& options);
// Removes the named entries (a folder name removes its contents too; '*' and '?' are
// wildcards). ErrorCode::not_found when a name matches nothing.
void delete_from_archive(const std::u16string& archive, const std::vector<std::u16string>& names,
                         const WriteOptions& options);

// Whether a file gets the x86 branch converter before compression.
bool is_executable_name(std::u16string_view name);

}  // namespace kv::archive
