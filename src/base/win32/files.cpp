/*
 * Windows file helpers over the wide (W) API, in two groups. The kv::win32 functions test for
 * files and folders, remove a folder tree, and ask for known folders and a folder dialog. The kv
 * functions answer the portable declarations of base/files.h. Paths come in as UTF-16 and are
 * widened through `wide`. Failures are read from GetLastError through `failed`, so each call to
 * failed must directly follow the failing API call.
 */
#include "base/win32/files.h"

#include <cstring>

#include "base/files.h"
#include "base/text.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <shlobj.h>

namespace kv::win32 {

bool file_exists(std::u16string_view path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // Both tests answer false when the attributes cannot be read, for example when the path is
    // missing.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folder_exists(std::u16string_view path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The walk is depth-first, so each subfolder is emptied before RemoveDirectoryW is tried on it.
// Failures are not reported.
void delete_contents(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        // Inside do-while, continue still runs FindNextFileW, so the search goes on.
        if (name == L"." || name == L"..") continue;
        std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            delete_contents(path);
            RemoveDirectoryW(path.c_str());
        } else {
            // Clearing the read-only attribute lets DeleteFileW remove such files.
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
    // Each pass repeats the whole walk, so entries left over by one pass can go in the next.
    for (int pass = 0; pass < passes; ++pass) delete_contents(folder);
    RemoveDirectoryW(folder.c_str());
}

std::u16string known_folder(const GUID& id) {
    PWSTR path = nullptr;
    std::u16string result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = narrow16(path);
    CoTaskMemFree(path);
    // A failed lookup stays empty; otherwise exactly one trailing backslash is ensured.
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
    // The chosen path is read into a MAX_PATH buffer; a choice without a file system path answers
    // nothing.
    wchar_t path[MAX_PATH] = {};
    bool found = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    if (!found) return std::nullopt;
    return narrow16(path);
}

}  // namespace kv::win32

// The portable file helpers of base/files.h over the W functions.
namespace kv {
namespace {

FileError failed() { return {to_utf8(win32::system_message(GetLastError()))}; }

// FILETIME already counts 100 ns ticks from 1601, the unit used by FileStatus::modified.
uint64_t file_time(const FILETIME& time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

// A link's target, asked through a handle; missing when the link leads nowhere.
FileStatus followed_status(const std::wstring& name) {
    FileStatus status;
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders, and the open resolves the link to
    // its target.
    HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return status;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info)) {
        status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::file;
        if (status.kind == FileKind::file) status.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
        status.modified = file_time(info.ftLastWriteTime);
    }
    CloseHandle(file);
    return status;
}

}  // namespace

FileStatus file_status(std::u16string_view path, Links links) {
    std::wstring name = win32::wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileStatus status;
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return status;
    bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Any reparse point counts as a link. When links are followed, the target's data replaces the
    // attribute data and is_link stays false.
    if (link && links == Links::follow) return followed_status(name);
    status.is_link = link;
    status.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::file;
    if (status.kind == FileKind::file) status.size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    status.modified = file_time(data.ftLastWriteTime);
    return status;
}

FileError make_folders(std::u16string_view path) {
    if (path.empty() || is_folder(path)) return {};
    std::u16string parent = parent_path(path);
    if (!parent.empty() && parent != path) {
        if (FileError e = make_folders(parent)) return e;
    }
    // ERROR_ALREADY_EXISTS counts only when the path is now a folder.
    if (!CreateDirectoryW(win32::wide(path).c_str(), nullptr) && !(GetLastError() == ERROR_ALREADY_EXISTS && is_folder(path)))
        return failed();
    return {};
}

FileError rename_path(std::u16string_view from, std::u16string_view to) {
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite an existing target.
    if (!MoveFileExW(win32::wide(from).c_str(), win32::wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return failed();
    return {};
}

FileError remove_path(std::u16string_view path) {
    std::wstring name = win32::wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        // A missing path or missing parent counts as already removed.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return failed();
    }
    bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str());
    return removed ? FileError{} : failed();
}

FileError list_folder(std::u16string_view path, std::vector<std::u16string>& names) {
    WIN32_FIND_DATAW found;
    std::wstring pattern = win32::wide(join_path(path.empty() ? u"." : path, u"*"));
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // ERROR_FILE_NOT_FOUND from the first search is taken as an empty folder, so nothing is added.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? FileError{} : failed();
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(win32::narrow16(name));
    } while (FindNextFileW(search, &found));
    // The error is saved before FindClose can change it, and then restored so `failed` reports the
    // error of the search.
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        SetLastError(error);
        return failed();
    }
    return {};
}

bool set_modification_time(std::u16string_view path, uint64_t filetime) {
    // Backup semantics open folders as well as files; only the attributes are written.
    HANDLE file = CreateFileW(win32::wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The 64-bit tick count is split into its low and high 32-bit halves.
    FILETIME time{DWORD(filetime), DWORD(filetime >> 32)};
    bool set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
    CloseHandle(file);
    return set;
}

std::FILE* open_file(std::u16string_view path, const char* mode) {
    // Each mode byte is widened on its own, which suits the ASCII letters of fopen modes.
    std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(win32::wide(path).c_str(), wide_mode.c_str());
}

// _fseeki64 takes a 64-bit offset, so files past 2 GiB can be positioned.
bool seek_file(std::FILE* file, uint64_t offset) { return _fseeki64(file, int64_t(offset), SEEK_SET) == 0; }

}  // namespace kv
