/*
 * Supplies Windows implementations for the wizard's dialogs: building dialog hosts, file and
 * directory access, the work area, message pumping and paint locking. create_host passes the
 * stored minimise-to-tray setting to each new TPoolTemplate. handle_one_message is the blocking
 * step of a modal loop, while process_pending_messages drains the queue without waiting.
 * lock_painting and unlock_painting pair through m_locked.
 */
#include "wizard/win32/windows_dialogs.h"

#include "base/win32/wide.h"
#include "wizard/win32/pool_template.h"

#include <windows.h>

namespace kv::wizard::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

std::unique_ptr<DialogHost> WindowsDialogs::create_host(const forms::Component& form, std::u16string_view name,
                                                        std::u16string rules) {
    auto host = std::make_unique<TPoolTemplate>(form, std::u16string(name), std::move(rules));
    host->set_minimize_to_tray(m_minimize_to_tray);
    return host;
}

std::optional<std::vector<uint8_t>> WindowsDialogs::read_file(std::u16string_view path) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size;
    // Files of 1 GiB or more are refused, which also keeps the size within the DWORD passed to
    // ReadFile.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (int64_t(1) << 30);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file skips ReadFile and yields an empty vector; a short read counts as failure.
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return bytes;
}

std::u16string WindowsDialogs::current_directory() {
    wchar_t buffer[32768];
    // A result of 32768 or more means the buffer was too small and 0 means failure; both give an
    // empty string.
    DWORD length = GetCurrentDirectoryW(32768, buffer);
    return narrow16(std::wstring_view(buffer, length < 32768 ? length : 0));
}

bool WindowsDialogs::set_current_directory(std::u16string_view path) {
    // An empty path is refused before the call.
    return !path.empty() && SetCurrentDirectoryW(wide(path).c_str());
}

Rect WindowsDialogs::screen() {
    RECT area;
    // The work area leaves out the task bar; the full screen is the fallback.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

void WindowsDialogs::handle_one_message() {
    MSG message;
    // GetMessage sleeps until a message arrives, so the wait costs nothing while the user reads.
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        // WM_QUIT is posted again so that an outer loop also sees it and ends.
        if (message.message == WM_QUIT) PostQuitMessage(static_cast<int>(message.wParam));
        return;
    }
    // preview_key sees every message first and may consume it.
    if (TPoolTemplate::preview_key(message)) return;
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Tab, arrow and Enter keys move between the controls of a page as in a dialog box.
    if (root && IsDialogMessageW(root, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void WindowsDialogs::process_pending_messages() {
    MSG message;
    // Unlike handle_one_message, this skips preview_key and IsDialogMessageW, and returns at once
    // when the queue is empty.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void WindowsDialogs::lock_painting(uintptr_t window) {
    // Only one window per thread can be locked; m_locked records whether this lock took, so
    // unlock_painting releases only a lock it holds.
    if (window) m_locked = LockWindowUpdate(reinterpret_cast<HWND>(window));
}

void WindowsDialogs::unlock_painting() {
    if (m_locked) LockWindowUpdate(nullptr);
    m_locked = false;
}

}  // namespace kv::wizard::win32
