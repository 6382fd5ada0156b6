// The machine as the native change engine sees it. Every change a record makes and every undo
// the journal walk performs goes through this narrow interface: the Win32 layer answers from
// Windows, tests answer from an in-memory machine that can be told to fail. Paths are full
// Windows paths ("C:\dir\file"), keys are written without a leading or trailing backslash.
//
// Threads: the engine calls NativeSystem from its worker thread only, one call at a time.
// NativePrompts is called from the worker too; an implementation that shows windows must show
// them on the main thread (which keeps pumping messages while it waits for the worker) and
// block the calling worker until the user answered.
#pragma once

#include "changes/native/change_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::changes::native {

// Windows error codes the engine tells apart; any other code is only shown to the user.
namespace error_code {
inline constexpr uint32_t success = 0;
inline constexpr uint32_t file_not_found = 2;
inline constexpr uint32_t path_not_found = 3;
inline constexpr uint32_t access_denied = 5;
inline constexpr uint32_t sharing_violation = 32;
inline constexpr uint32_t invalid_data = 13;
inline constexpr uint32_t file_exists = 80;
inline constexpr uint32_t dir_not_empty = 145;
inline constexpr uint32_t already_exists = 183;
inline constexpr uint32_t cancelled = 1223;          // a copy whose progress callback said stop
inline constexpr uint32_t bad_integer_data = 1700;   // "Write Registry" INTEGER data that is no number
inline constexpr uint32_t unknown_value_type = 1630; // "Write Registry" with a type name it does not know
}  // namespace error_code

// The outcome of one machine call: 0 is success, anything else a Windows error code. `text`
// carries a message of the call's own when the system has a better one than the code's
// (a shell link object's error text); empty otherwise.
struct Status {
    uint32_t code = error_code::success;
    std::u16string text;

    bool ok() const { return code == error_code::success; }
    static Status success() { return {}; }
    static Status error(uint32_t code, std::u16string text = {}) { return {code, std::move(text)}; }
};

// ---- files -----------------------------------------------------------------------------

// FILETIME units: 100-nanosecond intervals since 1601-01-01 UTC.
using FileTime = uint64_t;

// The four numbers of a version resource (VS_FIXEDFILEINFO: major, minor, release, build).
struct FileVersion {
    uint16_t major = 0, minor = 0, release = 0, build = 0;
    friend auto operator<=>(const FileVersion&, const FileVersion&) = default;
};

// Windows file attribute bits the engine sets.
namespace attribute {
inline constexpr uint32_t read_only = 1;
inline constexpr uint32_t hidden = 2;
inline constexpr uint32_t system = 4;
inline constexpr uint32_t directory = 16;
inline constexpr uint32_t normal = 128;
}  // namespace attribute

struct FolderEntry {
    std::u16string name;  // the name inside the listed folder, no path
    bool is_folder = false;
    uint64_t size = 0;
};

// Called during a copy or move with the bytes transferred so far; false cancels the transfer
// (the call then answers error_code::cancelled). A transfer that never calls it is fine.
using TransferProgress = std::function<bool(uint64_t transferred)>;

enum class ReplaceExisting { No, Yes };

// A journal file held open for appending. Appends go to the operating system at once
// (a crash of the engine loses nothing appended); flush() forces them to the disk.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    virtual Status append(std::string_view bytes) = 0;
    virtual Status flush() = 0;  // FlushFileBuffers
    virtual uint64_t size() = 0;
    // Cuts the file back to `size` bytes (to drop elements appended after that point).
    virtual Status truncate(uint64_t size) = 0;
};

// ---- registry --------------------------------------------------------------------------

// The root digits of change records; CurrentConfig exists only for "Delete Registry".
enum class RegistryRoot : uint8_t { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2, Users = 3, CurrentConfig = 4 };

// The predefined handle value of a root (HKEY_CLASSES_ROOT is 0x80000000, ...), written in
// decimal into undo data.
uint32_t root_handle_value(RegistryRoot root);
std::optional<RegistryRoot> root_from_handle_value(uint32_t value);
std::u16string_view root_name(RegistryRoot root);  // "HKEY_LOCAL_MACHINE", ...

enum class RegistryView { Bits32, Bits64 };

// A key in one view of one registry. `computer` is empty for the local registry, otherwise
// "\\NAME" (only with LocalMachine and Users).
struct RegistryKey {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::u16string computer;
    std::u16string path;  // "SOFTWARE\Vendor\Product"; empty is the root itself
    RegistryView view = RegistryView::Bits32;
};

// Registry value types as Windows numbers them; any other number passes through unchanged.
namespace value_type {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t string = 1;         // REG_SZ
inline constexpr uint32_t expand_string = 2;  // REG_EXPAND_SZ
inline constexpr uint32_t binary = 3;
inline constexpr uint32_t dword = 4;
inline constexpr uint32_t dword_big_endian = 5;
inline constexpr uint32_t link = 6;
inline constexpr uint32_t multi_string = 7;
inline constexpr uint32_t qword = 11;
}  // namespace value_type

// A value exactly as the registry holds it: its type number and its raw bytes (strings are
// UTF-16LE with their terminating NULs as stored). Reading and writing back restores it byte
// for byte, whatever its type.
struct RegistryValue {
    uint32_t type = value_type::none;
    std::string bytes;
    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// ---- security --------------------------------------------------------------------------

// An object whose owner and access list the permission override takes over and gives back.
struct SecuredObject {
    enum class Type { File, RegistryKey } type = Type::File;
    std::u16string file;  // Type::File
    RegistryKey key;      // Type::RegistryKey
};

// The saved owner and access list of one object; only the system that made it reads it.
class SavedSecurity {
public:
    virtual ~SavedSecurity() = default;
};

struct SecurityRead {
    Status status;                           // access_denied is told apart by the caller
    std::unique_ptr<SavedSecurity> saved;    // set when status is ok
};

enum class TakeOver {
    OwnershipOnly,            // a file about to be replaced
    OwnershipAndFullAccess,   // everything else
};

// ---- shell -----------------------------------------------------------------------------

struct ShellLink {
    std::u16string link_file;       // "...\Name.lnk"
    std::u16string target;
    std::u16string working_folder;  // with a trailing backslash, or empty
    std::u16string arguments;
    std::u16string description;
    int show_command = 0;           // 0 normal, 1 maximized, 2 minimized without activation
    std::u16string icon_file;       // empty: none
    int icon_index = 0;
};

// Properties and flags the shortcut extras put on a link file that exists already.
enum class LinkProperty {
    PreventPinning,              // System.AppUserModel.PreventPinning = true
    StartPinOption,              // System.AppUserModel.StartPinOption = the given number
    ExcludeFromShowInNewInstall, // System.AppUserModel.ExcludeFromShowInNewInstall = true
    AppUserModelId,              // System.AppUserModel.ID = the given text
    RunAsAdministrator,          // the link's data flag 0x2000
};

enum class PinPlace { Taskbar, StartMenu, StartScreen };  // pin letters "7", "X", "8"
enum class PinAction { Pin, Unpin };

// ---- programs --------------------------------------------------------------------------

enum class Registration { Register, Unregister };

// ---- the machine -----------------------------------------------------------------------

class NativeSystem {
public:
    virtual ~NativeSystem() = default;

    // Bitness for the calls that follow on this thread: Win32 keeps file-system redirection,
    // x64 and ia64 switch it off. Registry calls carry their view in the key instead.
    virtual void set_bitness(Bitness bitness) = 0;

    // The text Windows has for an error code, without a trailing line break.
    virtual std::u16string system_message(uint32_t code) = 0;

    // Files and folders. Paths follow the redirection set by set_bitness.
    virtual bool file_exists(std::u16string_view path) = 0;   // a file, not a folder
    virtual bool folder_exists(std::u16string_view path) = 0;
    virtual std::optional<uint64_t> file_size(std::u16string_view path) = 0;
    virtual std::optional<FileTime> modification_time(std::u16string_view path) = 0;
    // Nothing when the file carries no version resource.
    virtual std::optional<FileVersion> file_version(std::u16string_view path) = 0;
    // True for a PE image whose machine is x64 or ia64.
    virtual bool is_64bit_image(std::u16string_view path) = 0;
    virtual std::optional<uint32_t> file_attributes(std::u16string_view path) = 0;
    virtual Status set_file_attributes(std::u16string_view path, uint32_t attributes) = 0;
    // Copies `from` to `to`. ReplaceExisting::No never touches an existing `to` (nor what a
    // link there points to): it fails with file_exists. `progress` may be empty.
    virtual Status copy_file(std::u16string_view from, std::u16string_view to, ReplaceExisting replace,
                             const TransferProgress& progress) = 0;
    // Renames or moves; never replaces an existing `to`.
    virtual Status move_file(std::u16string_view from, std::u16string_view to, const TransferProgress& progress) = 0;
    virtual Status delete_file(std::u16string_view path) = 0;
    // Creates a new empty file; fails with file_exists when anything exists at `path`.
    virtual Status create_new_file(std::u16string_view path) = 0;
    // Opens the file for reading and writing without sharing and closes it again: false when
    // another process holds it (or it cannot be opened at all).
    virtual bool can_open_exclusively(std::u16string_view path) = 0;
    // The file's bytes; nothing when it does not exist or cannot be read.
    virtual std::optional<std::string> read_file(std::u16string_view path) = 0;
    // Opens a file for appending, creating it when missing.
    virtual std::unique_ptr<AppendFile> open_append(std::u16string_view path, Status& status) = 0;
    // Creates one folder level; its parent must exist.
    virtual Status create_folder(std::u16string_view path) = 0;
    // Removes an empty folder; fails with dir_not_empty otherwise.
    virtual Status remove_folder(std::u16string_view path) = 0;
    virtual bool folder_is_empty(std::u16string_view path) = 0;
    // The entries of `folder` whose names match `mask` ("*", "*.dll", "a?.txt"; the system's
    // own matching), files and folders, without "." and "..". Empty when the folder is missing.
    virtual std::vector<FolderEntry> list_folder(std::u16string_view folder, std::u16string_view mask) = 0;
    // At the next restart: delete `path`, or move `from` over `to` replacing it.
    virtual Status delete_at_restart(std::u16string_view path) = 0;
    virtual Status replace_at_restart(std::u16string_view from, std::u16string_view to) = 0;

    // The registry. Writing a value creates the missing keys on its path.
    virtual bool key_exists(const RegistryKey& key) = 0;
    // True when the key has neither values nor subkeys (a missing key counts as empty).
    virtual bool key_is_empty(const RegistryKey& key) = 0;
    // Nothing when the key or the value does not exist; `status` says why when it failed
    // otherwise (a remote registry that cannot be reached, access denied).
    virtual std::optional<RegistryValue> read_value(const RegistryKey& key, std::u16string_view name, Status& status) = 0;
    virtual Status write_value(const RegistryKey& key, std::u16string_view name, const RegistryValue& value) = 0;
    virtual Status delete_value(const RegistryKey& key, std::u16string_view name) = 0;
    // Deletes a key without subkeys.
    virtual Status delete_key(const RegistryKey& key) = 0;
    // Deletes a key with everything below it.
    virtual Status delete_key_tree(const RegistryKey& key) = 0;

    // Settings files. Reading answers the empty text when the file, section or key is missing.
    virtual std::u16string read_ini(std::u16string_view file, std::u16string_view section, std::u16string_view key) = 0;
    virtual bool ini_key_exists(std::u16string_view file, std::u16string_view section, std::u16string_view key) = 0;
    virtual Status write_ini(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                             std::u16string_view value) = 0;
    virtual Status delete_ini_key(std::u16string_view file, std::u16string_view section, std::u16string_view key) = 0;

    // Tells the top-level windows that the environment changed (WM_SETTINGCHANGE "Environment").
    virtual void broadcast_environment_change() = 0;
    // Tells the shell that file associations changed.
    virtual void notify_file_types_changed() = 0;

    // Shell links. Creating fails with the link object's error text when it has one.
    virtual Status create_shell_link(const ShellLink& link) = 0;
    // Sets one property on an existing link file and saves it in place; failures are ignored
    // by the engine. `text` is the value of AppUserModelId, `number` of StartPinOption.
    virtual Status set_link_property(std::u16string_view link_file, LinkProperty property,
                                     std::u16string_view text, uint32_t number) = 0;
    // Pins or unpins one place for a link (with `target` as the fallback item when the link
    // has no matching verb). False when nothing could be done; the engine goes on either way.
    virtual bool pin(std::u16string_view link_file, PinPlace place, PinAction action, std::u16string_view target) = 0;

    // Registers or unregisters a library with the system's regsvr32 matching the image's
    // bitness and waits for it; an ".exe" is started with /regserver or /unregserver and not
    // waited for.
    virtual Status register_file(std::u16string_view file, Registration registration) = 0;
    // The system folder with a trailing backslash (for the regsvr32 command of a restart entry).
    virtual std::u16string system_folder() = 0;
    // A new GUID in registry form ("{...}").
    virtual std::u16string new_guid() = 0;
    // A file time as the system locale's short date and time.
    virtual std::u16string format_file_time(FileTime time) = 0;

    // Permission override: read an object's owner and access list, make the current account
    // its owner (and grant it full access), and write the saved ones back (to the object, or
    // to a new file that replaced it).
    virtual SecurityRead read_security(const SecuredObject& object) = 0;
    virtual Status take_over(const SecuredObject& object, TakeOver how) = 0;
    virtual Status restore_security(const SecuredObject& object, const SavedSecurity& saved) = 0;
};

// ---- the user --------------------------------------------------------------------------

// The buttons of both native prompts: Yes, No, Cancel, No to All, Yes to All (default Yes).
enum class PromptAnswer { Yes, No, Cancel, NoToAll, YesToAll };

enum class PromptIcon { Error, Confirmation };

class NativePrompts {
public:
    virtual ~NativePrompts() = default;
    // Shows a message dialog parented to the wizard window with the five buttons above.
    virtual PromptAnswer ask(PromptIcon icon, std::u16string_view caption, std::u16string_view text) = 0;
    // Asks for the folder of the installation sources with `prompt` as the browser's text;
    // nothing when the user cancelled.
    virtual std::optional<std::u16string> browse_for_folder(std::u16string_view prompt) = 0;
};

}  // namespace kv::changes::native
