/*
 * Implements the engine cache's system operations with Win32 calls. Registry reads open the key
 * read-only under one of two hives, folder operations pass paths converted by folder_path to the
 * directory functions, and shell folders are resolved by their known-folder identifiers.
 * mark_cache_folder hides a folder and then asks the file system to compress or decompress it, and
 * stops quietly at the first step that fails. new_guid returns a fresh GUID as text, or an empty
 * string when none can be made.
 */
#include "engine/win32/windows_cache_system.h"

#include "base/win32/files.h"
#include "base/win32/registry.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <winioctl.h>

namespace kv::engine::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

std::optional<std::u16string> WindowsCacheSystem::read_registry(Hive hive, std::u16string_view key, std::u16string_view value) {
    // Only two roots are possible: any hive other than LocalMachine reads the current user's hive.
    HKEY root = hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    return kv::win32::RegistryKey::open_for_reading(root, key).read_string(value);
}

bool WindowsCacheSystem::folder_exists(std::u16string_view folder) { return kv::win32::folder_exists(folder); }

bool WindowsCacheSystem::create_folder(std::u16string_view folder) {
    return CreateDirectoryW(kv::win32::folder_path(folder).c_str(), nullptr) != FALSE;
}

bool WindowsCacheSystem::remove_empty_folder(std::u16string_view folder) {
    return RemoveDirectoryW(kv::win32::folder_path(folder).c_str()) != FALSE;
}

Lines WindowsCacheSystem::list_subfolders(std::u16string_view folder) {
    Lines names;
    WIN32_FIND_DATAW found;
    // The "\*" pattern matches every entry. Files and the "." and ".." entries are dropped below,
    // so only named subfolders come back, and a missing or unreadable folder gives an empty list
    // rather than an error.
    HANDLE search = FindFirstFileW((kv::win32::folder_path(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            names.push_back(narrow16(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void WindowsCacheSystem::delete_folder_tree(std::u16string_view folder, int passes) {
    kv::win32::delete_folder_tree(folder, passes);
}

std::u16string WindowsCacheSystem::shell_folder(ShellFolder which) {
    switch (which) {
    case ShellFolder::CommonAppData: return kv::win32::known_folder(FOLDERID_ProgramData);
    case ShellFolder::LocalAppData: return kv::win32::known_folder(FOLDERID_LocalAppData);
    case ShellFolder::RoamingAppData: return kv::win32::known_folder(FOLDERID_RoamingAppData);
    case ShellFolder::Desktop: return kv::win32::known_folder(FOLDERID_Desktop);
    }
    // Reached only for a value outside the four cases above, which gives the caller an empty path.
    return {};
}

void WindowsCacheSystem::mark_cache_folder(std::u16string_view folder, bool compressed) {
    std::wstring path = kv::win32::folder_path(folder);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Hidden is added to the attributes already read, so the folder's other attributes stay as
    // they were.
    SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all. Write access is
    // needed for FSCTL_SET_COMPRESSION.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    // Compression is a saving, not a requirement: a file system without it keeps the folder as is.
    USHORT format = compressed ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
}

std::u16string WindowsCacheSystem::new_guid() {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) return {};
    // Forty characters hold the 38-character braced GUID text plus its terminator.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return narrow16(text);
}

}  // namespace kv::engine::win32
