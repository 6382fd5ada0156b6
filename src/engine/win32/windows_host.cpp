#include "engine/win32/windows_host.h"

#include "base/win32/files.h"
#include "base/win32/wide.h"
#include "script/win32/worker_thread.h"
#include "wizard/win32/pool_template.h"

#include <windows.h>

namespace kv::engine::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

constexpr wchar_t k_run_once[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
constexpr wchar_t k_run[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";

std::u16string locale_text(bool date) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t buffer[128];
    int length = date ? GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, buffer, 128)
                      : GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, buffer, 128);
    return length > 0 ? narrow16(std::wstring_view(buffer, length - 1)) : std::u16string();
}

void enable_shutdown_privilege() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

}  // namespace

uint64_t WindowsHost::tick_count() { return GetTickCount64(); }

void WindowsHost::pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void WindowsHost::show_progress(std::u16string_view text, int position) {
    if (auto* host = m_dialogs ? dynamic_cast<wizard::win32::TPoolTemplate*>(m_dialogs->shown()) : nullptr)
        host->show_progress(text, position);
}

namespace {

// Counts itself among the running workers from its start until the wait for it is over.
class CountedWorker : public script::WorkerThread {
public:
    CountedWorker(std::unique_ptr<script::WorkerThread> worker, int& running) : m_worker(std::move(worker)), m_running(running) {
        ++m_running;
    }
    ~CountedWorker() override {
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
    return std::make_unique<CountedWorker>(
        script::win32::start_message_waiting_worker(std::move(work), [this] { pump_messages(); }), m_running_workers);
}

std::u16string WindowsHost::short_date() { return locale_text(true); }
std::u16string WindowsHost::long_time() { return locale_text(false); }

void WindowsHost::show_error(std::u16string_view caption, std::u16string_view text, bool owned) {
    HWND owner = owned ? GetActiveWindow() : nullptr;
    MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), MB_OK | MB_ICONERROR);
}

void WindowsHost::request_reboot() {
    enable_shutdown_privilege();
    ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}

void WindowsHost::write_resume_entry(script::ResumeKind kind, bool all_users, std::u16string_view name,
                                     std::u16string_view data) {
    HKEY root = all_users ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key;
    const wchar_t* path = kind == script::ResumeKind::Resume ? k_run_once : k_run;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
    std::wstring value = wide(data);
    RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void WindowsHost::remove_resume_entries(std::u16string_view name) {
    std::wstring value = wide(name);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const wchar_t* path : {k_run_once, k_run}) {
            HKEY key;
            if (RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
            RegDeleteValueW(key, value.c_str());
            RegCloseKey(key);
        }
    }
}

bool WindowsHost::file_exists(std::u16string_view path) { return kv::win32::file_exists(path); }

void WindowsHost::create_empty_file(std::u16string_view path) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void WindowsHost::delete_file(std::u16string_view path) { DeleteFileW(wide(path).c_str()); }

}  // namespace kv::engine::win32
