// Registering libraries and programs with the system.
#include "changes/native/win32/handles.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/text.h"
#include "base/win32/wide.h"

namespace kv::changes::native::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

bool is_wow64_process() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The regsvr32 whose bitness matches the image: a library is loaded into it, and a 32-bit
// program cannot load a 64-bit library or the other way round.
std::wstring regsvr32_for(bool image_is_64bit) {
    wchar_t folder[MAX_PATH];
    UINT length = 0;
    bool process_is_64bit = sizeof(void*) == 8;
    if (image_is_64bit && !process_is_64bit && is_wow64_process()) {
        length = GetWindowsDirectoryW(folder, MAX_PATH);
        return std::wstring(folder, length) + L"\\Sysnative\\regsvr32.exe";
    }
    if (!image_is_64bit && process_is_64bit) length = GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (length == 0) length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\regsvr32.exe";
}

Status start(std::wstring command, bool wait) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return last_error();
    FileHandle process_handle(process.hProcess), thread_handle(process.hThread);
    if (!wait) return Status::success();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (code == 0) return Status::success();
    return Status::error(ERROR_FUNCTION_FAILED,
                         u"regsvr32 ended with code " + from_utf8(std::to_string(code)) + u": " + narrow16(command));
}

}  // namespace

// Libraries are registered out of process: a library that crashes in its registration takes
// regsvr32 down with it, not the installation.
Status WindowsNativeSystem::register_file(std::u16string_view file, Registration registration) {
    bool unregister = registration == Registration::Unregister;
    std::wstring quoted = L"\"" + wide(file) + L"\"";
    if (equals_ignore_case(file.substr(file.size() >= 4 ? file.size() - 4 : 0), u".exe"))
        return start(quoted + (unregister ? L" /unregserver" : L" /regserver"), false);
    std::wstring command = L"\"" + regsvr32_for(is_64bit_image(file)) + L"\" " + quoted + (unregister ? L" /u /s" : L" /s");
    return start(command, true);
}

}  // namespace kv::changes::native::win32
