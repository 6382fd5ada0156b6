// Files and folders, and the changes Windows carries out at the next restart.
#include "changes/native/restart_rename.h"
#include "changes/native/win32/append_file.h"
#include "changes/native/win32/handles.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/win32/files.h"
#include "base/win32/wide.h"

namespace kv::changes::native::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// Progress routine for CopyFileEx and MoveFileWithProgress: `data` is the caller's
// TransferProgress, given the bytes moved so far; its false answer stops the transfer.
DWORD CALLBACK report_transfer(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                               HANDLE, HANDLE, LPVOID data) {
    const auto& progress = *static_cast<const TransferProgress*>(data);
    return progress(uint64_t(transferred.QuadPart)) ? PROGRESS_CONTINUE : PROGRESS_CANCEL;
}

// A transfer the progress callback stopped answers "cancelled", whichever code Windows chose.
Status transfer_status(BOOL done) {
    if (done) return Status::success();
    DWORD code = GetLastError();
    if (code == ERROR_REQUEST_ABORTED) return Status::error(error_code::cancelled);
    // A failure that left no code still reports an error, never success.
    return Status::error(code ? code : ERROR_GEN_FAILURE);
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> attribute_data(std::u16string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return data;
}

// The short (8.3) form of an existing path, which is all the restart list of old systems
// reads, in the system's ANSI code page; the path as it is when it has no short form.
std::string short_ansi_path(std::u16string_view path) {
    std::wstring long_path = wide(path);
    std::wstring name = long_path;
    // The first call asks for the buffer size, terminator included; the second returns the written
    // length without it, so a length not below size means the name changed in between and the long
    // form is kept.
    if (DWORD size = GetShortPathNameW(long_path.c_str(), nullptr, 0); size > 0) {
        std::wstring buffer(size, L'\0');
        DWORD length = GetShortPathNameW(long_path.c_str(), buffer.data(), size);
        if (length > 0 && length < size) name.assign(buffer.data(), length);
    }
    // Two-pass conversion: measure, then write; a path that cannot be converted gives an empty
    // string.
    int bytes = WideCharToMultiByte(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, name.data(), int(name.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

// Systems without a delayed move keep their restart list in wininit.ini: one more line in its
// [rename] section. `target` empty deletes `source`.
Status add_to_restart_list(std::u16string_view target, std::u16string_view source) {
    wchar_t windows[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    // A Windows folder path that does not fit MAX_PATH is an error, reported with the call's code
    // or path-not-found.
    if (length == 0 || length >= MAX_PATH) return Status::error(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
    std::wstring file = std::wstring(windows, length) + L"\\wininit.ini";
    std::string text;
    {
        // A missing wininit.ini is not an error: the text stays empty and the file is created
        // below.
        FileHandle in(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!in.valid() && GetLastError() != ERROR_FILE_NOT_FOUND) return Status::error(GetLastError());
        char buffer[4096];
        DWORD read = 0;
        while (in.valid() && ReadFile(in.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    }
    // The whole file is rebuilt in memory with the new line. An empty target writes the delete
    // marker in the target's place.
    text = add_restart_rename(text, target.empty() ? std::string(k_restart_delete) : short_ansi_path(target),
                              short_ansi_path(source));
    // The read handle was closed at the end of the block above; this open allows no sharing and
    // would fail while it was still held.
    FileHandle out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) return Status::error(GetLastError());
    DWORD written = 0;
    // A short write is an error even when Windows set no code.
    if (!WriteFile(out.get(), text.data(), DWORD(text.size()), &written, nullptr) || written != text.size())
        return Status::error(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    return Status::success();
}

}  // namespace

bool WindowsNativeSystem::file_exists(std::u16string_view path) { return kv::win32::file_exists(path); }
bool WindowsNativeSystem::folder_exists(std::u16string_view path) { return kv::win32::folder_exists(path); }

std::optional<uint64_t> WindowsNativeSystem::file_size(std::u16string_view path) {
    auto data = attribute_data(path);
    // Folders have no size here: a directory answers nullopt like a missing path.
    if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    // The high and low halves join into one count: high 1 and low 16 give 4294967312.
    return uint64_t(data->nFileSizeHigh) << 32 | data->nFileSizeLow;
}

std::optional<FileTime> WindowsNativeSystem::modification_time(std::u16string_view path) {
    auto data = attribute_data(path);
    if (!data) return std::nullopt;
    // The same join as file_size, on the last-write FILETIME, giving the value format_file_time
    // takes.
    return uint64_t(data->ftLastWriteTime.dwHighDateTime) << 32 | data->ftLastWriteTime.dwLowDateTime;
}

std::optional<uint32_t> WindowsNativeSystem::file_attributes(std::u16string_view path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes;
}

Status WindowsNativeSystem::set_file_attributes(std::u16string_view path, uint32_t attributes) {
    return SetFileAttributesW(wide(path).c_str(), attributes) ? Status::success() : last_error();
}

// CopyFileEx copies the attributes and times with the bytes.
Status WindowsNativeSystem::copy_file(std::u16string_view from, std::u16string_view to, ReplaceExisting replace,
                                      const TransferProgress& progress) {
    // Any value other than ReplaceExisting::No lets an existing target be overwritten.
    DWORD flags = replace == ReplaceExisting::No ? COPY_FILE_FAIL_IF_EXISTS : 0;
    BOOL cancel = FALSE;
    // Without a progress function no callback is installed. The const_cast only feeds Windows'
    // untyped pointer; report_transfer reads it as const. `cancel` is never set, so stopping goes
    // through the callback.
    BOOL done = CopyFileExW(wide(from).c_str(), wide(to).c_str(), progress ? report_transfer : nullptr,
                            progress ? const_cast<TransferProgress*>(&progress) : nullptr, &cancel, flags);
    return transfer_status(done);
}

Status WindowsNativeSystem::move_file(std::u16string_view from, std::u16string_view to, const TransferProgress& progress) {
    // MOVEFILE_COPY_ALLOWED lets a move to another volume run as copy and delete, which is when
    // progress is reported; no replace flag is given, so an existing target makes the move fail.
    BOOL done = MoveFileWithProgressW(wide(from).c_str(), wide(to).c_str(), progress ? report_transfer : nullptr,
                                      progress ? const_cast<TransferProgress*>(&progress) : nullptr,
                                      MOVEFILE_COPY_ALLOWED);
    return transfer_status(done);
}

Status WindowsNativeSystem::delete_file(std::u16string_view path) {
    return DeleteFileW(wide(path).c_str()) ? Status::success() : last_error();
}

// CREATE_NEW fails on anything already there, a link included, so nothing is ever followed.
Status WindowsNativeSystem::create_new_file(std::u16string_view path) {
    // The handle closes on return, leaving an empty file.
    FileHandle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() ? Status::success() : last_error();
}

bool WindowsNativeSystem::can_open_exclusively(std::u16string_view path) {
    // Share mode 0 fails with a sharing violation while any other handle is open, so true means no
    // one else holds the file; a missing file also answers false.
    FileHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

std::optional<std::string> WindowsNativeSystem::read_file(std::u16string_view path) {
    FileHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    for (;;) {
        // A read error drops what was read so far rather than return part of the file.
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
        // Zero bytes read marks the end of the file.
        if (read == 0) return bytes;
        bytes.append(buffer, read);
    }
}

std::unique_ptr<AppendFile> WindowsNativeSystem::open_append(std::u16string_view path, Status& status) {
    return open_append_file(path, status);
}

Status WindowsNativeSystem::create_folder(std::u16string_view path) {
    return CreateDirectoryW(wide(path).c_str(), nullptr) ? Status::success() : last_error();
}

Status WindowsNativeSystem::remove_folder(std::u16string_view path) {
    return RemoveDirectoryW(wide(path).c_str()) ? Status::success() : last_error();
}

bool WindowsNativeSystem::folder_is_empty(std::u16string_view path) {
    std::u16string folder(path);
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    // Relies on list_folder skipping . and ..; a folder that cannot be listed, a missing one
    // included, also reads as empty.
    return list_folder(folder, u"*").empty();
}

std::vector<FolderEntry> WindowsNativeSystem::list_folder(std::u16string_view folder, std::u16string_view mask) {
    std::u16string pattern(folder);
    if (!pattern.empty() && pattern.back() != u'\\') pattern += u'\\';
    pattern += mask;
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    // FindExInfoBasic leaves the short name unfilled, which the entries do not use; no match or a
    // missing folder gives an empty list.
    FindHandle search(FindFirstFileExW(wide(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) return entries;
    do {
        std::u16string name = narrow16(found.cFileName);
        // The . and .. entries are skipped so they never count as content.
        if (name == u"." || name == u"..") continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    } while (FindNextFileW(search.get(), &found));
    return entries;
}

Status WindowsNativeSystem::delete_at_restart(std::u16string_view path) {
    // A null target with the delay flag asks Windows to delete the path at the next restart.
    if (MoveFileExW(wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return Status::success();
    // Systems without delayed moves answer ERROR_CALL_NOT_IMPLEMENTED; they get the wininit.ini
    // line instead, where an empty target means delete.
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) return add_to_restart_list({}, path);
    return last_error();
}

Status WindowsNativeSystem::replace_at_restart(std::u16string_view from, std::u16string_view to) {
    // At restart `from` is moved onto `to`, replacing whatever is there.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING))
        return Status::success();
    // The restart list takes the target first: `to` is the name replaced, `from` the file that
    // replaces it.
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) return add_to_restart_list(to, from);
    return last_error();
}

}  // namespace kv::changes::native::win32
