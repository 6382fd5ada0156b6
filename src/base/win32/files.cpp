#include "base/win32/files.h"

#include "base/win32/wide.h"

#include <windows.h>
#include <shlobj.h>

namespace kv::win32 {

bool file_exists(std::u16string_view path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folder_exists(std::u16string_view path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

void delete_contents(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            delete_contents(path);
            RemoveDirectoryW(path.c_str());
        } else {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A file still in use goes when its last handle closes.
            if (!DeleteFileW(path.c_str())) MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

void delete_folder_tree(std::u16string_view path, int passes) {
    std::wstring folder = wide(path);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    for (int pass = 0; pass < passes; ++pass) delete_contents(folder);
    RemoveDirectoryW(folder.c_str());
}

std::u16string known_folder(const GUID& id) {
    PWSTR path = nullptr;
    std::u16string result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = narrow16(path);
    CoTaskMemFree(path);
    if (!result.empty() && result.back() != u'\\') result.push_back(u'\\');
    return result;
}

std::optional<std::u16string> browse_for_folder(std::u16string_view prompt) {
    std::wstring title = wide(prompt);
    BROWSEINFOW info{};
    info.hwndOwner = GetActiveWindow();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    bool found = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    if (!found) return std::nullopt;
    return narrow16(path);
}

}  // namespace kv::win32
