// What the engine cache needs from the machine: the registry, folders and the known shell
// folders. The Win32 layer answers from Windows; tests answer from memory.
#pragma once

#include "changes/component_state_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::engine {

using Lines = std::vector<std::u16string>;

enum class Hive { LocalMachine, CurrentUser };
enum class ShellFolder { CommonAppData, LocalAppData, RoamingAppData, Desktop };

class CacheSystem : public changes::StateFileSystem {
public:
    // A string value; `value` empty reads the key's default value. Nothing when the key or the
    // value is missing or cannot be read.
    virtual std::optional<std::u16string> read_registry(Hive hive, std::u16string_view key, std::u16string_view value) = 0;
    virtual bool folder_exists(std::u16string_view folder) = 0;
    // One level: the parent must exist. False when the folder could not be created.
    virtual bool create_folder(std::u16string_view folder) = 0;
    // False when the folder is not empty or cannot be removed.
    virtual bool remove_empty_folder(std::u16string_view folder) = 0;
    virtual Lines list_subfolders(std::u16string_view folder) = 0;
    virtual void delete_folder_tree(std::u16string_view folder, int passes) = 0;
    // With a trailing backslash; empty when the system has no such folder.
    virtual std::u16string shell_folder(ShellFolder which) = 0;
    // Hidden, and NTFS-compressed or not.
    virtual void mark_cache_folder(std::u16string_view folder, bool compressed) = 0;
    // A new GUID in registry form.
    virtual std::u16string new_guid() = 0;
};

// What Windows Installer reports about a product.
class InstallerQueries {
public:
    virtual ~InstallerQueries() = default;
    // Raises when Windows Installer cannot answer: the run must not take that for "not installed".
    virtual bool product_installed(std::u16string_view product_code) = 0;
    // The package code of the installed product; nothing when it is not installed.
    virtual std::optional<std::u16string> package_code(std::u16string_view product_code) = 0;
};

// Until the Windows Installer engine answers, no product counts as installed through it.
class NoInstallerProducts : public InstallerQueries {
public:
    bool product_installed(std::u16string_view) override { return false; }
    std::optional<std::u16string> package_code(std::u16string_view) override { return std::nullopt; }
};

}  // namespace kv::engine
