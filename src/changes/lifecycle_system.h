// What the product life cycle needs from the machine beyond the state file: the registry,
// folders with their protection, file copies and deletions now or at the next restart, and
// the folder prompt for lost installation sources. The Win32 layer answers from Windows; tests
// answer from memory.
#pragma once

#include "changes/component_state_file.h"
#include "changes/uninstall_registration.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::changes {

enum class FolderAccess {
    Inherited,  // whatever the parent grants
    // Administrators and SYSTEM full control, Users read and execute, nothing inherited: an
    // elevated later run must not trust files a user could have replaced.
    Protected,
};

class LifecycleSystem : public StateFileSystem {
public:
    // A string value; `name` empty reads the default value. Nothing when missing or unreadable.
    virtual std::optional<std::u16string> read_registry(RegistryHive hive, std::u16string_view key, std::u16string_view name) = 0;
    // Creates missing keys. False when the value could not be written.
    virtual bool write_registry(const RegistryValue& value) = 0;
    // The key with its values and subkeys, then each parent this leaves empty (below the first
    // level); a missing key is no failure.
    virtual void delete_registry_key(RegistryHive hive, std::u16string_view key) = 0;
    // One value, then its key and the parents left empty; a missing value is no failure.
    virtual void delete_registry_value(RegistryHive hive, std::u16string_view key, std::u16string_view name) = 0;

    virtual bool folder_exists(std::u16string_view folder) = 0;
    // With all missing parents. True when the folder exists afterwards.
    virtual bool create_folders(std::u16string_view folder) = 0;
    virtual void set_folder_access(std::u16string_view folder, FolderAccess access) = 0;
    virtual void set_compressed(std::u16string_view folder, bool compressed) = 0;
    // Replaces an existing target after setting its attributes to normal. False when the
    // source is missing or the copy failed.
    virtual bool copy_file(std::u16string_view from, std::u16string_view to) = 0;
    // Normal attributes first; a missing file is no failure. False when it still exists.
    virtual bool delete_file(std::u16string_view path) = 0;
    // False when the folder is not empty or cannot be removed.
    virtual bool remove_empty_folder(std::u16string_view folder) = 0;
    virtual bool move_folder(std::u16string_view from, std::u16string_view to) = 0;
    virtual void delete_at_restart(std::u16string_view path) = 0;
    // The 8.3 form of an existing path, or the path itself.
    virtual std::u16string short_path(std::u16string_view path) = 0;
    // The common application data folder, with a trailing backslash; empty when unknown.
    virtual std::u16string common_app_data_folder() = 0;
    // Asks the user for a folder; nothing when cancelled (a silent run never asks).
    virtual std::optional<std::u16string> ask_for_folder(std::u16string_view prompt) = 0;
};

}  // namespace kv::changes
