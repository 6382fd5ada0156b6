/*
 * Implements the startup's file, folder, registry and archive operations with Win32 calls. Reading
 * the temporary folder, reading, writing and copying raise std::runtime_error through fail with
 * the system's message. The other operations report by return value or ignore failure. Files are
 * read and written in chunks of at most 16 MiB under a Handle that closes them. extract_archive
 * turns every failure into a message and returns an empty string on success.
 */
#include "engine/win32/windows_platform.h"

#include "archive/win32/qor_client.h"
#include "base/text.h"
#include "base/win32/files.h"
#include "base/win32/wide.h"

#include <windows.h>

#include <stdexcept>

namespace kv::engine::win32 {

using kv::win32::narrow16;
using kv::win32::system_message;
using kv::win32::wide;

namespace {

[[noreturn]] void fail(std::string_view doing, std::u16string_view path) {
    // The error code is read first, so that no later call can overwrite it.
    DWORD error = GetLastError();
    throw std::runtime_error(std::string(doing) + " '" + to_utf8(path) + "': " + to_utf8(system_message(error)));
}

// Closes only a valid handle. Copying is deleted, so each handle is closed once.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

bool windows_7_or_later() {
    // The braces set dwOSVersionInfoSize, which GetVersionExW requires.
    OSVERSIONINFOW info{sizeof info};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    // Version 6.1 and above passes: 6.0 is false, while 6.1 and 10.0 are true.
    return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 1);
}

}  // namespace

void WindowsPlatform::integrate_with_shell(std::u16string_view engine_file) {
    if (!windows_7_or_later()) return;
    // With no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // used. "C:\x\engine.exe" gives "Applications\engine.exe".
    size_t slash = engine_file.find_last_of(u"\\/");
    std::u16string key = u"Applications\\" + std::u16string(engine_file.substr(slash + 1));
    // In the 32-bit view, as everything else the engine keeps: the removal of any build of the
    // engine then finds the mark where it looks.
    HKEY handle;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, wide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                        &handle, nullptr) == ERROR_SUCCESS) {
        // The value is an empty string: the single wchar_t of bytes holds only its terminator.
        RegSetValueExW(handle, L"IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        RegCloseKey(handle);
    }
}

std::u16string WindowsPlatform::temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0) fail("cannot find the temporary folder", u"");
    std::wstring path(buffer, length);
    wchar_t long_form[32768];
    // Expands any short 8.3 components. The long form is kept only when it fits the buffer;
    // otherwise the path stays as GetTempPathW gave it.
    DWORD long_length = GetLongPathNameW(path.c_str(), long_form, 32768);
    if (long_length > 0 && long_length < 32768) path.assign(long_form, long_length);
    // A trailing backslash lets callers append file names directly.
    if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
    // Recreates the folder if it has been removed. When it already exists the call fails, and that
    // failure is ignored.
    CreateDirectoryW(path.c_str(), nullptr);
    return narrow16(path);
}

bool WindowsPlatform::create_folder(std::u16string_view path) {
    return CreateDirectoryW(wide(path).c_str(), nullptr) != 0;
}

bool WindowsPlatform::folder_exists(std::u16string_view path) { return kv::win32::folder_exists(path); }

bool WindowsPlatform::file_exists(std::u16string_view path) { return kv::win32::file_exists(path); }

std::vector<uint8_t> WindowsPlatform::read_file(std::u16string_view path) {
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) fail("cannot open", path);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.h, &size)) fail("cannot read", path);
    // The buffer is sized from the file's size before reading begins.
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        // 1 << 24 is 16 MiB, which keeps each request within a DWORD.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24)), got = 0;
        // A read of zero bytes before the buffer is full means the file ended early, and it is
        // raised rather than looped on.
        if (!ReadFile(file.h, bytes.data() + done, chunk, &got, nullptr) || got == 0) fail("cannot read", path);
        done += got;
    }
    return bytes;
}

void WindowsPlatform::write_file(std::u16string_view path, std::span<const uint8_t> bytes) {
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps other openers out while
    // writing.
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) fail("cannot create", path);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24)), put = 0;
        if (!WriteFile(file.h, bytes.data() + done, chunk, &put, nullptr)) fail("cannot write", path);
        done += put;
    }
}

// Any failure is ignored, including a missing file.
void WindowsPlatform::delete_file(std::u16string_view path) { DeleteFileW(wide(path).c_str()); }

std::vector<std::u16string> WindowsPlatform::list_files(std::u16string_view folder, std::u16string_view prefix) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    // The folder must already end in a separator, since the prefix is joined to it directly.
    HANDLE search = FindFirstFileW(wide(std::u16string(folder) + std::u16string(prefix) + u"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::u16string name = narrow16(found.cFileName);
        // The pattern also matches short 8.3 names; only long names that start so count.
        if (name.size() >= prefix.size() && equals_ignore_case(name.substr(0, prefix.size()), prefix)) names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void WindowsPlatform::copy_file(std::u16string_view from, std::u16string_view to) {
    // FALSE lets the copy overwrite an existing target.
    if (!CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE)) fail("cannot copy", from);
    // Resetting the attributes keeps a read-only source from making the copy read-only.
    SetFileAttributesW(wide(to).c_str(), FILE_ATTRIBUTE_NORMAL);
}

void WindowsPlatform::delete_folder_tree(std::u16string_view path, int passes) { kv::win32::delete_folder_tree(path, passes); }

// The resource archive lies beside the engine, and so does qor.lib: the engine reads its own
// archive through the library like every archive statement, so that the 7z code lives in one
// image only.
std::u16string WindowsPlatform::extract_archive(std::u16string_view archive, std::u16string_view folder) {
    try {
        std::u16string path(archive);
        // The library is looked for in the archive's own folder, trailing separator included; with
        // no separator the folder part is empty.
        archive::qor::QorClient library(path.substr(0, path.find_last_of(u"\\/") + 1));
        archive::qor::Outcome outcome =
            library.extract(path, u"", std::u16string(folder), {}, std::nullopt, /*overwrite=*/true, /*keep_folders=*/true);
        // An empty result means success, so a failure without text gets a generic message to keep
        // it distinct.
        if (!outcome.ok) return outcome.error.empty() ? u"extraction failed" : outcome.error;
        return {};
    } catch (const std::exception& error) {
        std::u16string message = from_utf8(error.what());
        return message.empty() ? u"extraction failed" : message;
    }
}

void WindowsPlatform::show_error(std::u16string_view caption, std::u16string_view text) {
    MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace kv::engine::win32
