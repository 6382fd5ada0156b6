/*
 * Gives the file controls what they read from the file system and the shell. folder_entries lists
 * a folder's visible entries, with folders first and then names compared upper-cased. drive_roots
 * splits the system's drive string into roots, and current_folder reads the working directory.
 * system_small_icons and icon_index get the system small-icon list and an index into it. No
 * function keeps state between calls.
 */
#include "wizard/win32/controls/file_system.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <shellapi.h>

#include <algorithm>

namespace kv::wizard::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

std::vector<FolderEntry> folder_entries(const std::u16string& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    // The pattern is the folder passed through with_backslash plus "*", so every entry matches. A
    // folder that cannot be opened yields an empty list.
    HANDLE search = FindFirstFileW(wide(with_backslash(folder) + u"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        std::u16string name = narrow16(found.cFileName);
        if (name == u"." || name == u"..") continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) {
        // True only when a is a folder and b a file, so folders sort first. Within a group "b" and
        // "B" compare equal.
        if (a.folder != b.folder) return a.folder;
        return upper(a.name) < upper(b.name);
    });
    return entries;
}

std::vector<std::u16string> drive_roots() {
    wchar_t buffer[512] = {};
    // Roots come back to back, each null-terminated, with an extra null after the last. The zeroed
    // buffer stops the loop at the first empty string.
    DWORD length = GetLogicalDriveStringsW(511, buffer);
    std::vector<std::u16string> roots;
    for (const wchar_t* p = buffer; p < buffer + length && *p; p += wcslen(p) + 1) roots.push_back(narrow16(p));
    return roots;
}

std::u16string current_folder() {
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
    // A length of MAX_PATH * 4 or more means the buffer was too small, so an empty string is
    // returned. Zero, on failure, also gives empty.
    return narrow16(std::wstring_view(buffer, length < MAX_PATH * 4 ? length : 0));
}

HIMAGELIST system_small_icons() {
    SHFILEINFOW info{};
    // With SHGFI_SYSICONINDEX the result is the handle of the system's small-icon list, the same
    // list icon_index indexes.
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

int icon_index(const std::u16string& path, bool folder) {
    SHFILEINFOW info{};
    // By the name alone: the file need not be opened, which keeps removable drives quiet.
    DWORD attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!SHGetFileInfoW(wide(path).c_str(), attributes, &info, sizeof info,
                        SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        return 0;
    // Index 0 is returned when the shell call fails.
    return info.iIcon;
}

}  // namespace kv::wizard::win32
