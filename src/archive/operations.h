// The archive operations the command line and qor.lib offer: list, test, extract, create,
// add and delete.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/archive_database.h"
#include "archive/archive_reader.h"

namespace kv::archive {

enum class Overwrite { yes, no, ask };
// Whether entries keep their folders, or all land directly in the destination (7-Zip's "e").
enum class Folders { keep, drop };

// Asked per existing file when Overwrite::ask: true to replace it.
using OverwriteQuestion = std::function<bool(const std::u16string& existing, const Entry& entry)>;

struct ExtractOptions {
    std::u16string destination;
    std::vector<std::u16string> only;  // entry names (or folder names) to extract; empty = all
    Overwrite overwrite = Overwrite::yes;
    OverwriteQuestion ask;
    Folders folders = Folders::keep;
    PasswordProvider password;
    ProgressFunction progress;
    DecodeLimits limits;
};

// Lists the entries (headers only; encrypted headers need the password).
Database list_archive(const std::u16string& archive, PasswordProvider password);

// Decodes everything and checks every CRC; nothing is written.
void test_archive(const std::u16string& archive, PasswordProvider password, ProgressFunction progress = {});

// Extracts into options.destination. Each file is written under a temporary name and renamed
// only after its CRC matched; entries that would land outside the destination are refused
// before anything is written.
void extract_archive(const std::u16string& archive, const ExtractOptions& options);
void extract_archive(std::unique_ptr<ArchiveInput> input, const ExtractOptions& options);

// Entry names compare with '/' and '\' alike and without regard to case.
bool same_entry_name(std::u16string_view a, std::u16string_view b);
// Whether `name` is `selected` or lies inside the folder `selected`.
bool entry_selected(std::u16string_view name, const std::vector<std::u16string>& selected);

}  // namespace kv::archive
