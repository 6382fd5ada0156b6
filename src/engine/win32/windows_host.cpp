/*
 * Implements the interpreter's host services with Win32 calls. Failures of calls that nobody can
 * answer to (restart, resume entries, marker files) are written to the trace log as SystemError
 * lines through trace_failure, and nothing is raised. start_worker wraps each worker so that
 * m_running_workers counts it until the wrapper is destroyed, and the worker's waiting pumps this
 * host's messages. Progress is shown only while the dialog layer's shown dialog is a pool
 * template.
 */
#include "engine/win32/windows_host.h"

#include "base/win32/files.h"
#include "base/win32/handles.h"
#include "base/win32/wide.h"
#include "script/win32/worker_thread.h"
#include "wizard/win32/pool_template.h"

#include <windows.h>

#include <optional>

namespace kv::engine::win32 {

using kv::win32::narrow16;
using kv::win32::system_message;
using kv::win32::wide;

namespace {

// Entries of kind Resume go under RunOnce and every other kind goes under Run. Removal searches
// both keys in both hives.
constexpr wchar_t k_run_once[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
constexpr wchar_t k_run[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";

std::u16string locale_text(bool date) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t buffer[128];
    int length = date ? GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, buffer, 128)
                      : GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, buffer, 128);
    // The returned length counts the terminating null, so length - 1 drops it: a 10-character date
    // returns 11. Zero means the call failed, including for a text too long for 128 characters,
    // and gives an empty string.
    return length > 0 ? narrow16(std::wstring_view(buffer, length - 1)) : std::u16string();
}

// The reason a privilege could not be had, or nothing when it is enabled.
std::optional<std::u16string> enable_shutdown_privilege() {
    // Once reset below, the token is closed on every return path.
    kv::win32::FileHandle token;
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened))
        return u"OpenProcessToken: " + system_message(GetLastError());
    token.reset(opened);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        return u"LookupPrivilegeValue: " + system_message(GetLastError());
    // Success that did not assign the privilege says so only through the last error.
    if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS)
        return u"AdjustTokenPrivileges: " + system_message(GetLastError());
    return std::nullopt;
}

}  // namespace

uint64_t WindowsHost::tick_count() { return GetTickCount64(); }

// Dispatches every queued message for this thread's windows without blocking, and returns as soon
// as the queue is empty.
void WindowsHost::pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void WindowsHost::show_progress(std::u16string_view text, int position) {
    // The cast gives null when no dialog layer is attached, when no dialog is shown, or when the
    // shown dialog is of another kind; the progress is then dropped.
    if (auto* host = m_dialogs ? dynamic_cast<wizard::win32::TPoolTemplate*>(m_dialogs->shown()) : nullptr)
        host->show_progress(text, position);
}

namespace {

// Counts itself among the running workers from its start until the wait for it is over.
class CountedWorker : public script::WorkerThread {
public:
    // Holds the host's counter by reference, so the host must outlive every worker it started.
    CountedWorker(std::unique_ptr<script::WorkerThread> worker, int& running) : m_worker(std::move(worker)), m_running(running) {
        ++m_running;
    }
    ~CountedWorker() override {
        // The inner worker is released before the count drops, so worker_running stays true until
        // that release has finished.
        m_worker.reset();
        --m_running;
    }
    bool wait(uint32_t milliseconds) override { return m_worker->wait(milliseconds); }
    void abandon() override { m_worker->abandon(); }

private:
    std::unique_ptr<script::WorkerThread> m_worker;
    int& m_running;
};

}  // namespace

std::unique_ptr<script::WorkerThread> WindowsHost::start_worker(std::function<void()> work) {
    // The waiting callback pumps this host's message queue, and capturing this ties the worker to
    // the host's lifetime.
    return std::make_unique<CountedWorker>(
        script::win32::start_message_waiting_worker(std::move(work), [this] { pump_messages(); }), m_running_workers);
}

std::u16string WindowsHost::short_date() { return locale_text(true); }
std::u16string WindowsHost::long_time() { return locale_text(false); }

void WindowsHost::show_error(std::u16string_view caption, std::u16string_view text, bool owned) {
    // With owned set, the active window owns the box and is blocked by it; otherwise the box has
    // no owner.
    HWND owner = owned ? GetActiveWindow() : nullptr;
    MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), MB_OK | MB_ICONERROR);
}

// A Windows call that failed, in the trace with what it was for: these calls have no one to
// answer to, and a support reader needs to see why a restart or a resume did not happen.
void WindowsHost::trace_failure(std::u16string_view what, std::u16string_view reason) {
    m_trace.line(u"      <SystemError>" + std::u16string(what) + u": " + std::u16string(reason) + u"</SystemError>");
}

void WindowsHost::request_reboot() {
    // A missing privilege is traced, but the restart is still tried, and ExitWindowsEx then
    // reports its own failure.
    if (auto reason = enable_shutdown_privilege()) trace_failure(u"restart privilege", *reason);
    if (!ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED))
        trace_failure(u"restart", u"ExitWindowsEx: " + system_message(GetLastError()));
}

void WindowsHost::write_resume_entry(script::ResumeKind kind, bool all_users, std::u16string_view name,
                                     std::u16string_view data) {
    HKEY root = all_users ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const wchar_t* path = kind == script::ResumeKind::Resume ? k_run_once : k_run;
    std::u16string what = u"resume entry " + std::u16string(name);
    kv::win32::RegistryKeyHandle key;
    // RegCreateKeyExW opens the key or creates it when missing, asking only for the right to set
    // values.
    if (LSTATUS status = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr);
        status != ERROR_SUCCESS)
        return trace_failure(what, u"RegCreateKeyEx: " + system_message(DWORD(status)));
    std::wstring value = wide(data);
    // The byte count includes the terminating null that REG_SZ expects: "abc" is (3 + 1) * 2 = 8
    // bytes.
    if (LSTATUS status = RegSetValueExW(key.get(), wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        status != ERROR_SUCCESS)
        trace_failure(what, u"RegSetValueEx: " + system_message(DWORD(status)));
}

void WindowsHost::remove_resume_entries(std::u16string_view name) {
    std::wstring value = wide(name);
    // Only the name is known here, so every combination of hive and key is tried: four deletions
    // in all.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const wchar_t* path : {k_run_once, k_run}) {
            kv::win32::RegistryKeyHandle key;
            // A missing key or value is nothing to remove; a refused one is worth a line.
            LSTATUS status = RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, key.out());
            // A failed open keeps its own status, so a missing key is passed over just like a
            // missing value.
            if (status == ERROR_SUCCESS) status = RegDeleteValueW(key.get(), value.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                trace_failure(u"resume entry " + std::u16string(name), u"removal: " + system_message(DWORD(status)));
        }
    }
}

bool WindowsHost::file_exists(std::u16string_view path) { return kv::win32::file_exists(path); }

void WindowsHost::create_empty_file(std::u16string_view path) {
    // CREATE_NEW leaves an existing file untouched and does not report it. The handle is closed
    // when the file goes out of scope, which leaves an empty file behind.
    kv::win32::FileHandle file(
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS)
        trace_failure(u"file " + std::u16string(path), u"CreateFile: " + system_message(GetLastError()));
}

void WindowsHost::delete_file(std::u16string_view path) {
    // A file that is already gone is not a failure.
    if (!DeleteFileW(wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        trace_failure(u"file " + std::u16string(path), u"DeleteFile: " + system_message(GetLastError()));
}

}  // namespace kv::engine::win32
