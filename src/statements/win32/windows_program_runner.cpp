/*
 * Starts programs on Windows in three ways: through the shell's open or default action, through
 * CreateProcess or an account logon, or with a copy of the desktop shell's token. Every route that
 * yields a process handle ends in finish_process, which waits when asked, checks the stop request
 * once per poll, closes the handle and answers the exit code. Logon and token starts are handed to
 * the AccountCalls object the runner holds. The rest finds or ends a process by its executable
 * file name through a Toolhelp snapshot, posts close messages to the first top-level window whose
 * title and class match, and gets or sets the current folder.
 */
#include "statements/win32/windows_program_runner.h"

#include "base/paths.h"
#include "base/text.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>

namespace kv::statements::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// While waiting, the stop request is checked once per interval, so stopping takes effect within
// about a second.
constexpr DWORD k_poll_ms = 1000;
// end_process allows the terminated process this many milliseconds to exit before it reports
// failure.
constexpr DWORD k_exit_wait_ms = 3141;

// Waits for the process (when asked), polling the stop request, and answers its exit code.
int64_t finish_process(HANDLE process, Wait wait, const std::function<bool()>& stop_requested) {
    // With Wait::No the exit code is read at once, so a process still running reports STILL_ACTIVE
    // rather than a real code.
    if (wait == Wait::Yes) {
        // Only WAIT_TIMEOUT keeps the loop going; a signalled or failed wait ends it. A stop
        // request ends the waiting but does not end the process.
        while (WaitForSingleObject(process, k_poll_ms) == WAIT_TIMEOUT)
            if (stop_requested()) break;
    }
    DWORD code = 0;
    // If the call fails, code stays 0.
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // Converted through int32_t so that high codes come out negative: 0xFFFFFFFF gives -1, and
    // 0xC0000005 gives -1073741819.
    return static_cast<int32_t>(code);
}

// The first process of that executable file name, compared without regard to case.
DWORD find_process(std::u16string_view file_name) {
    // A snapshot that cannot be taken answers 0, the same as no match.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    // Only the file name part of each entry is compared, and the loop stops at the first match.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        if (equals_ignore_case(file_name_of(narrow16(entry.szExeFile)), file_name)) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

bool elevated_process() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    // TokenIsElevated is read only when GetTokenInformation succeeds; a failed call counts as not
    // elevated.
    bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

bool enable_privilege(const wchar_t* name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges also succeeds when the token lacks the privilege, setting
    // ERROR_NOT_ALL_ASSIGNED instead, so GetLastError must be checked as well.
    bool enabled = LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return enabled;
}

// Privileges a desktop user's process never needs and an elevated setup's token may carry.
void remove_powerful_privileges(HANDLE token) {
    // SE_PRIVILEGE_REMOVED deletes each privilege from the token, so the started program cannot
    // enable it later. A name the system does not know fails the lookup and is skipped, and
    // adjustment failures are ignored.
    static constexpr const wchar_t* k_removed[] = {
        L"SeCreateGlobalPrivilege",        L"SeBackupPrivilege",          L"SeCreatePagefilePrivilege",
        L"SeCreateSymbolicLinkPrivilege",  L"SeDebugPrivilege",           L"SeImpersonatePrivilege",
        L"SeIncreaseBasePriorityPrivilege", L"SeIncreaseQuotaPrivilege",  L"SeLoadDriverPrivilege",
        L"SeManageVolumePrivilege",        L"SeProfileSingleProcessPrivilege", L"SeRemoteShutdownPrivilege",
        L"SeRestorePrivilege",             L"SeSecurityPrivilege",        L"SeSystemEnvironmentPrivilege",
        L"SeSystemProfilePrivilege",       L"SeSystemtimePrivilege",      L"SeTakeOwnershipPrivilege"};
    for (const wchar_t* name : k_removed) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
        if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
}

HANDLE plain_start(const AccountStart& start) {
    // CreateProcessW may write into its command line, so it gets a writable copy.
    std::wstring command = wide(start.command_line);
    STARTUPINFOW startup = startup_info(start.show);
    PROCESS_INFORMATION info = {};
    // The environment block is UTF-16 and needs CREATE_UNICODE_ENVIRONMENT. An empty block passes
    // nullptr, so the child inherits this process's environment.
    DWORD flags = CREATE_NEW_CONSOLE | (start.environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
    void* environment = start.environment.empty() ? nullptr : const_cast<char16_t*>(start.environment.data());
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, environment, nullptr, &startup, &info))
        return nullptr;
    // Only the process handle is needed; finish_process closes it.
    CloseHandle(info.hThread);
    return info.hProcess;
}

}  // namespace

int64_t WindowsProgramRunner::shell_start(const ShellStart& start, const std::function<bool()>& stop_requested) {
    std::wstring file = wide(start.file), arguments = wide(start.arguments);
    std::wstring folder = wide(with_backslash(start.working_folder));
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS returns a process handle to wait on, FLAG_NO_UI suppresses error dialogs, and
    // NOASYNC makes the call finish its work before it returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = file.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = start.hidden ? SW_HIDE : SW_SHOWNORMAL;
    // The "open" verb is tried first. If it fails, the call is retried with no verb, and only a
    // second failure answers k_cannot_start.
    info.lpVerb = L"open";
    if (!ShellExecuteExW(&info)) {
        info.lpVerb = nullptr;  // the file's default action
        if (!ShellExecuteExW(&info)) return k_cannot_start;
    }
    // A document handed to a program that was already running leaves no process to watch.
    if (!info.hProcess) return 0;
    return finish_process(info.hProcess, start.wait, stop_requested);
}

int64_t WindowsProgramRunner::account_start(const AccountStart& start, const std::function<bool()>& stop_requested) {
    HANDLE process = nullptr;
    // With no user named, the program starts under this process's own account. With a user,
    // available false means the logon route cannot be used, which answers k_cannot_start rather
    // than k_account_start_failed.
    if (start.user.empty()) {
        process = plain_start(start);
        if (!process) return k_account_start_failed;
    } else {
        DWORD error = 0;
        bool available = true;
        process = m_accounts.start_with_logon(start, error, available);
        if (!available) return k_cannot_start;
        if (!process) return k_account_start_failed;
    }
    return finish_process(process, start.wait, stop_requested);
}

// An elevated setup starts the program with the desktop shell's own token, stripped of the
// powerful privileges, so that it runs as the user who is logged on, without elevation.
int64_t WindowsProgramRunner::desktop_user_start(const AccountStart& start, const std::function<bool()>& stop_requested) {
    // The shell is found by the Progman window. Without elevation, without that window, or without
    // SeDebugPrivilege, the start falls back to account_start.
    HWND shell = FindWindowW(L"Progman", nullptr);
    if (!elevated_process() || !shell || !enable_privilege(L"SeDebugPrivilege")) return account_start(start, stop_requested);
    DWORD shell_id = 0;
    GetWindowThreadProcessId(shell, &shell_id);
    // Each later step that fails has its own result code, so the caller can tell which one failed.
    HANDLE shell_process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shell_id);
    if (!shell_process) return k_shell_not_opened;
    HANDLE shell_token = nullptr;
    BOOL opened = OpenProcessToken(shell_process, TOKEN_DUPLICATE, &shell_token);
    CloseHandle(shell_process);
    if (!opened) return k_shell_token_not_opened;
    HANDLE token = nullptr;
    // The shell's token is turned into a primary token, which is the kind a process can be started
    // with; the original is closed straight after.
    BOOL duplicated = DuplicateTokenEx(shell_token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &token);
    CloseHandle(shell_token);
    if (!duplicated) return k_shell_token_not_duplicated;
    remove_powerful_privileges(token);
    DWORD error = 0;
    bool available = true;
    HANDLE process = m_accounts.start_with_token(token, start, error, available);
    // The token is closed whatever start_with_token answered.
    CloseHandle(token);
    if (!available) return k_token_start_unavailable;
    if (!process) return k_account_start_failed;
    return finish_process(process, start.wait, stop_requested);
}

std::u16string WindowsProgramRunner::current_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    return narrow16(std::wstring_view(buffer, length));
}

void WindowsProgramRunner::set_current_folder(std::u16string_view folder) { SetCurrentDirectoryW(wide(folder).c_str()); }

bool WindowsProgramRunner::process_running(std::u16string_view file_name) { return find_process(file_name) != 0; }

bool WindowsProgramRunner::end_process(std::u16string_view file_name) {
    // The result is ignored: without the privilege, processes of other accounts may simply fail to
    // open below.
    enable_privilege(L"SeDebugPrivilege");
    DWORD id = find_process(file_name);
    // No running process with that name counts as already ended.
    if (!id) return true;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    // Succeeds only if the process actually exits, with code 1, within k_exit_wait_ms.
    bool ended = TerminateProcess(process, 1) && WaitForSingleObject(process, k_exit_wait_ms) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

namespace {

// Search criteria going into match_window, and the first matching window coming back out.
struct WindowSearch {
    std::u16string title, window_class;
    HWND found = nullptr;
};

// A window procedure callback of its own: the 32-bit build needs its stdcall convention, which
// a lambda does not have.
BOOL CALLBACK match_window(HWND window, LPARAM data) {
    auto& s = *reinterpret_cast<WindowSearch*>(data);
    wchar_t text[1024] = {}, name[256] = {};
    GetWindowTextW(window, text, 1024);
    GetClassNameW(window, name, 256);
    // An empty criterion matches any window; otherwise it is a case-sensitive substring match.
    bool title_matches = s.title.empty() || narrow16(text).find(s.title) != std::u16string::npos;
    bool class_matches = s.window_class.empty() || narrow16(name).find(s.window_class) != std::u16string::npos;
    // TRUE continues the enumeration; FALSE stops it at this first match.
    if (!title_matches || !class_matches) return TRUE;
    s.found = window;
    return FALSE;
}

}  // namespace

void WindowsProgramRunner::close_first_window(std::u16string_view title, std::u16string_view window_class) {
    WindowSearch search{std::u16string(title), std::u16string(window_class)};
    // EnumWindows visits top-level windows only.
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    // WM_CANCELMODE first ends menus, mouse capture and similar modes so that WM_CLOSE gets
    // handled. Both messages are posted, so this does not wait for the window to close.
    PostMessageW(search.found, WM_CANCELMODE, 0, 0);
    PostMessageW(search.found, WM_CLOSE, 0, 0);
}

}  // namespace kv::statements::win32
