// The product life cycle's view of Windows: the registration in the registry's 32-bit view,
// the cache folders with their protection, copies and deletions now or at the next restart.
#pragma once

#include "changes/lifecycle_system.h"

namespace kv::changes::win32 {

class WindowsLifecycleSystem : public LifecycleSystem {
public:
    bool exists(std::u16string_view path) override { return m_files.exists(path); }
    std::optional<std::string> read(std::u16string_view path) override { return m_files.read(path); }
    void write(std::u16string_view path, std::string_view bytes) override { m_files.write(path, bytes); }
    void replace(std::u16string_view from, std::u16string_view to) override { m_files.replace(from, to); }
    Lines list_folder(std::u16string_view folder) override { return m_files.list_folder(folder); }

    std::optional<std::u16string> read_registry(RegistryHive hive, std::u16string_view key, std::u16string_view name) override;
    bool write_registry(const RegistryValue& value) override;
    void delete_registry_key(RegistryHive hive, std::u16string_view key) override;
    void delete_registry_value(RegistryHive hive, std::u16string_view key, std::u16string_view name) override;
    bool folder_exists(std::u16string_view folder) override;
    bool create_folders(std::u16string_view folder) override;
    void set_folder_access(std::u16string_view folder, FolderAccess access) override;
    void set_compressed(std::u16string_view folder, bool compressed) override;
    bool copy_file(std::u16string_view from, std::u16string_view to) override;
    bool delete_file(std::u16string_view path) override;
    bool remove_empty_folder(std::u16string_view folder) override;
    bool move_folder(std::u16string_view from, std::u16string_view to) override;
    void delete_at_restart(std::u16string_view path) override;
    std::u16string short_path(std::u16string_view path) override;
    std::u16string common_app_data_folder() override;
    std::optional<std::u16string> ask_for_folder(std::u16string_view prompt) override;

private:
    DiskStateFiles m_files;
};

// The protected access list of a machine-wide cache folder: Administrators and SYSTEM full
// control, Users read and execute, inherited by what the folder holds, nothing inherited from
// its parent. False when it could not be set.
bool protect_folder(std::u16string_view folder);

}  // namespace kv::changes::win32
