// What the engine reads about a file before it decides to replace it or how to register it,
// and the small system facts its messages need.
#include "changes/native/win32/handles.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/win32/file_version.h"
#include "base/win32/wide.h"

#include <objbase.h>

#include <vector>

namespace kv::changes::native::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

// Passes the code straight to the shared helper, so the native machine words its messages like the
// rest of the program.
std::u16string WindowsNativeSystem::system_message(uint32_t code) { return kv::win32::system_message(code); }

std::optional<FileVersion> WindowsNativeSystem::file_version(std::u16string_view path) {
    // A file without version data gives nullopt; otherwise the four parts are copied in the order
    // the helper returns them.
    auto version = kv::win32::file_version(path);
    if (!version) return std::nullopt;
    return FileVersion{(*version)[0], (*version)[1], (*version)[2], (*version)[3]};
}

// Reads the machine field of the PE header; anything that is no PE image is not 64-bit.
bool WindowsNativeSystem::is_64bit_image(std::u16string_view path) {
    // Opens for reading while letting others read and write, so a file another program holds open
    // for writing can still be inspected; a missing or locked file answers false.
    FileHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    // Seeks to an absolute offset and reads exactly `size` bytes; a short read near the end of a
    // small file counts as failure.
    auto read_at = [&](LONG offset, void* into, DWORD size) {
        DWORD read = 0;
        return SetFilePointer(file.get(), offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(file.get(), into, size, &read, nullptr) && read == size;
    };
    IMAGE_DOS_HEADER dos;
    // e_lfanew is the offset of the PE signature; zero or a negative value cannot point at it, so
    // it is refused before any seek.
    if (!read_at(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return false;
    struct {
        DWORD signature;
        IMAGE_FILE_HEADER header;
    } pe;
    if (!read_at(dos.e_lfanew, &pe, sizeof pe) || pe.signature != IMAGE_NT_SIGNATURE) return false;
    // Only these two machine values count as 64-bit.
    return pe.header.Machine == IMAGE_FILE_MACHINE_AMD64 || pe.header.Machine == IMAGE_FILE_MACHINE_IA64;
}

std::u16string WindowsNativeSystem::format_file_time(FileTime time) {
    // FileTime holds FILETIME's two halves as one number: the low 32 bits go to dwLowDateTime and
    // the high 32 bits to dwHighDateTime, e.g. 0x01D0000000000005 splits into 5 and 0x01D00000. It
    // is turned into local time first so the message shows the user's clock.
    FILETIME universal{DWORD(time), DWORD(time >> 32)}, local;
    SYSTEMTIME parts;
    if (!FileTimeToLocalFileTime(&universal, &local) || !FileTimeToSystemTime(&local, &parts)) return {};
    wchar_t date[128], clock[128];
    int date_length = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &parts, nullptr, date, 128);
    int clock_length = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &parts, nullptr, clock, 128);
    // Either format failing gives an empty string rather than half a stamp.
    if (date_length <= 0 || clock_length <= 0) return {};
    return narrow16(date) + u" " + narrow16(clock);
}

std::u16string WindowsNativeSystem::system_folder() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A length of MAX_PATH or more is the size the path would need, not a written path, so it is
    // refused like a failure.
    if (length == 0 || length >= MAX_PATH) return {};
    return narrow16(std::wstring_view(folder, length)) + u"\\";
}

std::u16string WindowsNativeSystem::new_guid() {
    GUID guid;
    wchar_t text[40];
    // StringFromGUID2 writes the braced 38-character form plus terminator, which fits in 40; it
    // returns 0 when the text does not fit.
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) return {};
    return narrow16(text);
}

}  // namespace kv::changes::native::win32
