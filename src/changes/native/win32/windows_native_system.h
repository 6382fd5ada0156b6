// The native engine's machine on Windows. Each group of calls lives in its own file
// (files, file facts, registry, settings, shell links, programs, security, bitness); the
// shipped engine is a 32-bit program, so bitness switches file-system redirection for the
// calling thread, and every registry call names its view explicitly.
#pragma once

#include "changes/native/native_system.h"

namespace kv::changes::native::win32 {

// Declares no fields, so each call works from its arguments and the machine's state.
class WindowsNativeSystem : public NativeSystem {
public:
    void set_bitness(Bitness bitness) override;
    std::u16string system_message(uint32_t code) override;

    bool file_exists(std::u16string_view path) override;
    bool folder_exists(std::u16string_view path) override;
    std::optional<uint64_t> file_size(std::u16string_view path) override;
    std::optional<FileTime> modification_time(std::u16string_view path) override;
    std::optional<FileVersion> file_version(std::u16string_view path) override;
    bool is_64bit_image(std::u16string_view path) override;
    std::optional<uint32_t> file_attributes(std::u16string_view path) override;
    Status set_file_attributes(std::u16string_view path, uint32_t attributes) override;
    Status copy_file(std::u16string_view from, std::u16string_view to, ReplaceExisting replace,
                     const TransferProgress& progress) override;
    Status move_file(std::u16string_view from, std::u16string_view to, const TransferProgress& progress) override;
    Status delete_file(std::u16string_view path) override;
    Status create_new_file(std::u16string_view path) override;
    bool can_open_exclusively(std::u16string_view path) override;
    std::optional<std::string> read_file(std::u16string_view path) override;
    std::unique_ptr<AppendFile> open_append(std::u16string_view path, Status& status) override;
    Status create_folder(std::u16string_view path) override;
    Status remove_folder(std::u16string_view path) override;
    bool folder_is_empty(std::u16string_view path) override;
    std::vector<FolderEntry> list_folder(std::u16string_view folder, std::u16string_view mask) override;
    Status delete_at_restart(std::u16string_view path) override;
    Status replace_at_restart(std::u16string_view from, std::u16string_view to) override;

    bool key_exists(const RegistryKey& key) override;
    bool key_is_empty(const RegistryKey& key) override;
    std::optional<RegistryValue> read_value(const RegistryKey& key, std::u16string_view name, Status& status) override;
    Status write_value(const RegistryKey& key, std::u16string_view name, const RegistryValue& value) override;
    Status delete_value(const RegistryKey& key, std::u16string_view name) override;
    Status delete_key(const RegistryKey& key) override;
    Status delete_key_tree(const RegistryKey& key) override;

    std::u16string read_ini(std::u16string_view file, std::u16string_view section, std::u16string_view key) override;
    bool ini_key_exists(std::u16string_view file, std::u16string_view section, std::u16string_view key) override;
    Status write_ini(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) override;
    Status delete_ini_key(std::u16string_view file, std::u16string_view section, std::u16string_view key) override;

    void broadcast_environment_change() override;
    void notify_file_types_changed() override;

    // Builds the link from target, working folder, arguments, description, show mode and an
    // optional icon, and writes it to link_file; the first failing shell call's HRESULT becomes
    // the Status.
    Status create_shell_link(const ShellLink& link) override;
    // Loads an existing link read-write, changes one thing and saves it to the same path: an
    // AppUserModel property, or the run-as-administrator data flag. text is used only for
    // AppUserModelId, number only for StartPinOption.
    Status set_link_property(std::u16string_view link_file, LinkProperty property, std::u16string_view text,
                             uint32_t number) override;
    // Handles only the Start screen place, through the StartPinOption property; every other place
    // answers false.
    bool pin(std::u16string_view link_file, PinPlace place, PinAction action, std::u16string_view target) override;

    Status register_file(std::u16string_view file, Registration registration) override;
    std::u16string system_folder() override;
    std::u16string new_guid() override;
    std::u16string format_file_time(FileTime time) override;

    SecurityRead read_security(const SecuredObject& object) override;
    Status take_over(const SecuredObject& object, TakeOver how) override;
    Status restore_security(const SecuredObject& object, const SavedSecurity& saved) override;
};

}  // namespace kv::changes::native::win32
