// The engine cache's view of Windows: the registry's 32-bit view (where the shipped 32-bit
// engine reads and writes, whatever build reads it), folders and known shell folders.
#pragma once

#include "engine/cache/cache_system.h"

namespace kv::engine::win32 {

class WindowsCacheSystem : public CacheSystem {
public:
    bool exists(std::u16string_view path) override { return m_files.exists(path); }
    std::optional<std::string> read(std::u16string_view path) override { return m_files.read(path); }
    void write(std::u16string_view path, std::string_view bytes) override { m_files.write(path, bytes); }
    void replace(std::u16string_view from, std::u16string_view to) override { m_files.replace(from, to); }
    Lines list_folder(std::u16string_view folder) override { return m_files.list_folder(folder); }

    std::optional<std::u16string> read_registry(Hive hive, std::u16string_view key, std::u16string_view value) override;
    bool folder_exists(std::u16string_view folder) override;
    bool create_folder(std::u16string_view folder) override;
    bool remove_empty_folder(std::u16string_view folder) override;
    Lines list_subfolders(std::u16string_view folder) override;
    void delete_folder_tree(std::u16string_view folder, int passes) override;
    std::u16string shell_folder(ShellFolder which) override;
    void mark_cache_folder(std::u16string_view folder, bool compressed) override;
    std::u16string new_guid() override;

private:
    changes::DiskStateFiles m_files;
};

}  // namespace kv::engine::win32
