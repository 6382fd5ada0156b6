/*
 * Starts a program under another identity through CreateProcessWithLogonW or
 * CreateProcessWithTokenW. Both calls are looked up in advapi32.dll at run time, once per process,
 * so a system without them reports `available` false instead of failing to load. Both share the
 * same startup information, creation flags and environment handling. finish turns the call's
 * result into the owned process handle or an error code.
 */
#include "statements/win32/account_calls.h"

#include "base/win32/wide.h"

#include <string>

namespace kv::statements::win32 {

using kv::win32::wide;

namespace {

using LogonCall = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                LPSTARTUPINFOW, LPPROCESS_INFORMATION);
using TokenCall = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                LPPROCESS_INFORMATION);

// Answers nullptr when the library does not load or does not export `name`.
template <typename Call>
Call advapi_call(const char* name) {
    HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    return advapi ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(advapi, name))) : nullptr;
}

// Passed as the logon flags argument of CreateProcessWithLogonW. The token call passes 0 instead.
constexpr DWORD k_logon_with_profile = 1;

DWORD creation_flags(const AccountStart& start) {
    // Each program gets its own console. A non-empty environment block is UTF-16, so the Unicode
    // flag must accompany it.
    return CREATE_NEW_CONSOLE | (start.environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
}

void* environment_of(const AccountStart& start) {
    // nullptr lets the new process inherit the caller's environment. The const_cast only satisfies
    // the API's void pointer parameter.
    return start.environment.empty() ? nullptr : const_cast<char16_t*>(start.environment.data());
}

// On success the thread handle is closed and the caller owns the returned process handle. On
// failure `error` takes GetLastError at once, before any other call can overwrite it.
HANDLE finish(BOOL started, PROCESS_INFORMATION& info, DWORD& error) {
    if (!started) {
        error = GetLastError();
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

}  // namespace

STARTUPINFOW startup_info(WindowShow show) {
    // Indexed by the WindowShow value, so this order must follow the order of that enumeration.
    static constexpr WORD k_states[] = {SW_SHOW, SW_HIDE, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE};
    STARTUPINFOW info = {};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESHOWWINDOW;
    info.wShowWindow = k_states[static_cast<int>(show)];
    return info;
}

HANDLE SystemAccountCalls::start_with_logon(const AccountStart& start, DWORD& error, bool& available) {
    // The static lookup happens on the first call only. Its result, found or not, holds for the
    // rest of the process.
    static const auto call = advapi_call<LogonCall>("CreateProcessWithLogonW");
    available = call != nullptr;
    if (!call) return nullptr;
    // Copied into a local wide string because both calls take the command line as a writable
    // buffer.
    std::wstring command = wide(start.command_line);
    STARTUPINFOW startup = startup_info(start.show);
    PROCESS_INFORMATION info = {};
    BOOL started = call(wide(start.user).c_str(), wide(start.domain).c_str(), wide(start.password).c_str(),
                        k_logon_with_profile, nullptr, command.data(), creation_flags(start), environment_of(start),
                        nullptr, &startup, &info);
    return finish(started, info, error);
}

HANDLE SystemAccountCalls::start_with_token(HANDLE token, const AccountStart& start, DWORD& error, bool& available) {
    static const auto call = advapi_call<TokenCall>("CreateProcessWithTokenW");
    available = call != nullptr;
    if (!call) return nullptr;
    std::wstring command = wide(start.command_line);
    STARTUPINFOW startup = startup_info(start.show);
    PROCESS_INFORMATION info = {};
    // No application name is given, so the program to run is taken from the command line.
    BOOL started = call(token, 0, nullptr, command.data(), creation_flags(start), environment_of(start), nullptr,
                        &startup, &info);
    return finish(started, info, error);
}

}  // namespace kv::statements::win32
