// An in-memory machine for the native engine's tests: files, folders, registry views, settings
// files and shell calls, all case-insensitive like Windows, with one-shot fault injection and a
// byte-exact snapshot for before/after comparisons.
#pragma once

#include "changes/native/native_system.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv::changes::native::testing {

class MemoryMachine : public NativeSystem {
public:
    struct File {
        std::string bytes;
        uint32_t attributes = attribute::normal;
        FileTime modified = 0;
        std::optional<FileVersion> version;
        bool image_64bit = false;
    };

    MemoryMachine();

    // Fixture set-up (no fault counting).
    void add_folder(std::u16string_view path);  // with all parents
    void add_file(std::u16string_view path, std::string bytes, std::optional<FileVersion> version = {},
                  FileTime modified = 0);
    void set_value(RegistryKey key, std::u16string_view name, RegistryValue value);
    // A file another process holds open: it cannot be opened exclusively nor deleted; with
    // `movable` false it cannot be renamed either.
    void hold_open(std::u16string_view path, bool movable);
    void release(std::u16string_view path);

    // The `n`-th changing call from now (1 = the next) fails with `code`; once.
    void fail_call(int n, uint32_t code = error_code::access_denied);
    // Every changing call that touches a path or key containing `fragment` fails (until cleared).
    void fail_matching(std::u16string fragment, uint32_t code = error_code::access_denied);
    void clear_faults();
    int changing_calls() const { return m_changing_calls; }

    // Carries out the delayed operations as a restart would.
    void restart();

    // Everything on the machine as sorted text, leaving out the paths under `excluded` folders.
    std::string snapshot(const std::vector<std::u16string>& excluded = {}) const;

    const File* file(std::u16string_view path) const;
    std::optional<RegistryValue> value(const RegistryKey& key, std::u16string_view name) const;
    bool has_key(const RegistryKey& key) const;
    std::u16string ini(std::u16string_view file, std::u16string_view section, std::u16string_view key) {
        return read_ini(file, section, key);
    }

    // What the engine asked of the shell and of programs, one line per call.
    std::vector<std::u16string> calls;
    std::vector<std::pair<std::u16string, std::u16string>> restart_moves;  // from, to ("" deletes)
    int flushes = 0;
    Bitness bitness = Bitness::Win32;

    // NativeSystem
    void set_bitness(Bitness b) override { bitness = b; }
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
    void broadcast_environment_change() override { calls.push_back(u"broadcast Environment"); }
    void notify_file_types_changed() override { calls.push_back(u"file types changed"); }
    Status create_shell_link(const ShellLink& link) override;
    Status set_link_property(std::u16string_view link_file, LinkProperty property, std::u16string_view text,
                             uint32_t number) override;
    bool pin(std::u16string_view link_file, PinPlace place, PinAction action, std::u16string_view target) override;
    Status register_file(std::u16string_view file, Registration registration) override;
    std::u16string system_folder() override { return u"C:\\Windows\\System32\\"; }
    std::u16string new_guid() override;
    std::u16string format_file_time(FileTime time) override;
    SecurityRead read_security(const SecuredObject& object) override;
    Status take_over(const SecuredObject& object, TakeOver how) override;
    Status restore_security(const SecuredObject& object, const SavedSecurity& saved) override;

    // Exposed to the append handles.
    File* find_file(std::u16string_view path);
    std::optional<Status> fault(std::u16string_view subject);

private:
    struct Key {
        std::u16string name;  // as first written
        std::map<std::u16string, std::pair<std::u16string, RegistryValue>> values;  // lower name -> (name, value)
    };
    static std::u16string key_id(const RegistryKey& key);
    static std::u16string key_id(const RegistryKey& key, std::u16string_view path);
    bool parent_exists(std::u16string_view path) const;
    Status put_file(std::u16string_view path, File file);

    std::map<std::u16string, std::pair<std::u16string, File>> m_files;  // lower path -> (path, file)
    std::map<std::u16string, std::u16string> m_folders;                 // lower path -> path
    std::map<std::u16string, Key> m_keys;                               // lower id -> key
    std::map<std::u16string, bool> m_held;                               // lower path -> movable
    int m_changing_calls = 0;
    int m_fail_at = 0;
    uint32_t m_fail_code = 0;
    std::vector<std::pair<std::u16string, uint32_t>> m_fail_matching;
    FileTime m_clock = 1000;
    int m_guids = 0;
};

}  // namespace kv::changes::native::testing
