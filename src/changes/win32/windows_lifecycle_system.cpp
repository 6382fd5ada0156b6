/*
 * Implements LifecycleSystem on Win32. Each RegistryHive maps to HKEY_LOCAL_MACHINE or
 * HKEY_CURRENT_USER, and folder work goes through CreateDirectoryW, the security API,
 * FSCTL_SET_COMPRESSION and MoveFileExW. File reads and writes go through DiskStateFiles. Most
 * methods are thin wrappers: failures come back as a bool judged after the fact, or are dropped.
 */
#include "changes/win32/windows_lifecycle_system.h"

#include "base/win32/files.h"
#include "base/win32/registry.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <shlobj.h>
#include <winioctl.h>

#include <vector>

namespace kv::changes::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// Any value other than LocalMachine maps to HKEY_CURRENT_USER.
HKEY root_of(RegistryHive hive) { return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// One well-known account's security identifier, in a buffer of the largest size.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        // size goes in as the buffer size and comes back as the SID's length. ok stays false when
        // the call fails, leaving the zeroed buffer unused.
        ok = CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
    PSID sid() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    bool ok = false;
};

}  // namespace

std::optional<std::u16string> WindowsLifecycleSystem::read_registry(RegistryHive hive, std::u16string_view key,
                                                                    std::u16string_view name) {
    return kv::win32::RegistryKey::open_for_reading(root_of(hive), key).read_string(name);
}

bool WindowsLifecycleSystem::write_registry(const RegistryValue& value) {
    // create opens the key or makes it, so writing into a key that does not exist yet works. For a
    // Number value only value.number is written and text is ignored.
    kv::win32::RegistryKey key = kv::win32::RegistryKey::create(root_of(value.hive), value.key);
    LSTATUS status = value.kind == RegistryValue::Kind::Number ? key.write_number(value.name, value.number)
                                                               : key.write_string(value.name, value.text);
    return status == ERROR_SUCCESS;
}

void WindowsLifecycleSystem::delete_registry_key(RegistryHive hive, std::u16string_view key) {
    // Empty parent keys are pruned only after the tree itself was deleted. If that deletion fails,
    // the parents are left as they are.
    if (kv::win32::delete_registry_tree(root_of(hive), key) == ERROR_SUCCESS) kv::win32::delete_empty_parents(root_of(hive), key);
}

void WindowsLifecycleSystem::delete_registry_value(RegistryHive hive, std::u16string_view key, std::u16string_view name) {
    kv::win32::delete_registry_value(root_of(hive), key, name);
}

bool WindowsLifecycleSystem::folder_exists(std::u16string_view folder) { return kv::win32::folder_exists(folder); }

bool WindowsLifecycleSystem::create_folders(std::u16string_view folder) {
    std::wstring path = kv::win32::folder_path(folder);
    // The search starts at index 3, past a drive root such as "C:\", so the root is never passed
    // in. For "C:\a\b\c" it creates "C:\a", then "C:\a\b", then the full path below. Errors such
    // as an already existing folder are ignored; the final existence check decides the result.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    return kv::win32::folder_exists(folder);
}

bool protect_folder(std::u16string_view folder) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid), system(WinLocalSystemSid), users(WinBuiltinUsersSid);
    // If any of the three SIDs could not be built, nothing is changed on the folder.
    if (!administrators.ok || !system.ok || !users.ok) return false;
    EXPLICIT_ACCESSW entries[3] = {};
    struct Grant { PSID sid; DWORD rights; } grants[] = {
        {administrators.sid(), GENERIC_ALL}, {system.sid(), GENERIC_ALL}, {users.sid(), GENERIC_READ | GENERIC_EXECUTE}};
    for (int i = 0; i < 3; ++i) {
        entries[i].grfAccessPermissions = grants[i].rights;
        // SET_ACCESS replaces whatever rights each group already had, rather than adding to them.
        entries[i].grfAccessMode = SET_ACCESS;
        entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entries[i].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        entries[i].Trustee.ptstrName = static_cast<LPWSTR>(grants[i].sid);
    }
    PACL acl = nullptr;
    // SetEntriesInAclW allocates acl, which is released with LocalFree below whether or not
    // applying it succeeds.
    if (SetEntriesInAclW(3, entries, nullptr, &acl) != ERROR_SUCCESS) return false;
    std::wstring path = kv::win32::folder_path(folder);
    // Only the DACL is set; owner, group and SACL are passed as null and stay unchanged.
    // PROTECTED_DACL_SECURITY_INFORMATION stops the parent's entries from flowing in.
    DWORD status = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, acl, nullptr);
    LocalFree(acl);
    return status == ERROR_SUCCESS;
}

void WindowsLifecycleSystem::set_folder_access(std::u16string_view folder, FolderAccess access) {
    // Only FolderAccess::Protected changes anything, and the result of protect_folder is not used.
    if (access == FolderAccess::Protected) protect_folder(folder);
}

void WindowsLifecycleSystem::set_compressed(std::u16string_view folder, bool compressed) {
    // FILE_FLAG_BACKUP_SEMANTICS is required to get a handle to a directory. If the open fails,
    // the folder is left as it is.
    HANDLE handle = CreateFileW(kv::win32::folder_path(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    // Compression saves space; a file system without it keeps the folder as it is.
    USHORT format = compressed ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    // The result is ignored, so a failed request looks the same as a successful one to the caller.
    DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
}

bool WindowsLifecycleSystem::copy_file(std::u16string_view from, std::u16string_view to) {
    std::wstring target = wide(to);
    // Clearing attributes such as read-only lets CopyFileW overwrite the target. The FALSE
    // argument allows replacing an existing file.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return CopyFileW(wide(from).c_str(), target.c_str(), FALSE) != FALSE;
}

bool WindowsLifecycleSystem::delete_file(std::u16string_view path) {
    std::wstring file = wide(path);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
    // Success means the file is absent afterwards, so deleting a file that was never there reports
    // true.
    return !kv::win32::file_exists(path);
}

bool WindowsLifecycleSystem::remove_empty_folder(std::u16string_view folder) {
    std::wstring path = kv::win32::folder_path(folder);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // the cache folder is hidden
    // RemoveDirectoryW fails on a folder that still holds anything, which is what makes this
    // remove only empty folders.
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

bool WindowsLifecycleSystem::move_folder(std::u16string_view from, std::u16string_view to) {
    // With no flags, an existing target makes the move fail.
    return MoveFileExW(kv::win32::folder_path(from).c_str(), kv::win32::folder_path(to).c_str(), 0) != FALSE;
}

void WindowsLifecycleSystem::delete_at_restart(std::u16string_view path) {
    // Passing a null target with MOVEFILE_DELAY_UNTIL_REBOOT schedules the path's deletion at the
    // next restart. The result is not checked.
    MoveFileExW(kv::win32::folder_path(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

std::u16string WindowsLifecycleSystem::short_path(std::u16string_view path) {
    std::wstring long_path = wide(path);
    // The first call, given a null buffer, returns the needed size including the terminator. 0
    // means failure, for instance a path that does not exist, and then the path is returned
    // unchanged.
    DWORD size = GetShortPathNameW(long_path.c_str(), nullptr, 0);
    if (size == 0) return std::u16string(path);
    std::vector<wchar_t> buffer(size + 1, L'\0');
    // The buffer holds size + 1 characters; a failing second call again falls back to the original
    // path.
    if (GetShortPathNameW(long_path.c_str(), buffer.data(), size + 1) == 0) return std::u16string(path);
    return narrow16(buffer.data());
}

// FOLDERID_ProgramData is the machine-wide application data folder.
std::u16string WindowsLifecycleSystem::common_app_data_folder() { return kv::win32::known_folder(FOLDERID_ProgramData); }

std::optional<std::u16string> WindowsLifecycleSystem::ask_for_folder(std::u16string_view prompt) {
    return kv::win32::browse_for_folder(prompt);
}

}  // namespace kv::changes::win32
