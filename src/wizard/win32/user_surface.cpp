/*
 * Implements UserSurface on Windows: task-modal message boxes, a single tray icon with balloons,
 * and hiding and restoring the wizard window. A hidden popup window created on first need by
 * tray_window() carries the tray icon, and its procedure routes messages to the owning
 * WindowsUserSurface through the pointer passed at creation. Clicks on the icon bring back the
 * window recorded in m_in_tray. A balloon pauses the task bar button of the foreground window
 * until a timer of the balloon's length resumes it. The shared TrayState flag minimized_to_tray
 * decides whether a click first shows the deferred page.
 */
#include "wizard/win32/user_surface.h"

#include "base/win32/wide.h"
#include "wizard/win32/taskbar.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace kv::wizard::win32 {

namespace {

using kv::win32::wide;

// Callback message the shell sends to the tray window for icon events; WM_APP + 1 keeps clear of
// system message numbers.
constexpr UINT k_tray_message = WM_APP + 1;
constexpr UINT_PTR k_balloon_timer = 1;
constexpr wchar_t k_tray_class[] = L"KorvaneTray";

// WM_NCCREATE is the first message carrying the create parameters, so the surface pointer is
// stored there; anything arriving earlier finds the user data still zero and goes to the default
// procedure.
LRESULT CALLBACK tray_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    if (auto* surface = reinterpret_cast<WindowsUserSurface*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return surface->handle_message(window, message, w, l);
    return DefWindowProcW(window, message, w, l);
}

// MB_TASKMODAL disables the thread's top-level windows even when the box has no owner.
UINT box_style(MessageIcon icon, MessageButtons buttons) {
    UINT style = MB_TASKMODAL;
    switch (icon) {
    case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
    case MessageIcon::Warning: style |= MB_ICONWARNING; break;
    case MessageIcon::Error: style |= MB_ICONERROR; break;
    }
    switch (buttons) {
    case MessageButtons::AbortRetryIgnore: style |= MB_ABORTRETRYIGNORE; break;
    case MessageButtons::Ok: style |= MB_OK; break;
    case MessageButtons::OkCancel: style |= MB_OKCANCEL; break;
    case MessageButtons::RetryCancel: style |= MB_RETRYCANCEL; break;
    case MessageButtons::YesNo: style |= MB_YESNO; break;
    case MessageButtons::YesNoCancel: style |= MB_YESNOCANCEL; break;
    }
    return style;
}

// Any other result, including the 0 of a failed MessageBoxW, becomes None.
MessageAnswer answer_of(int pressed) {
    switch (pressed) {
    case IDOK: return MessageAnswer::Ok;
    case IDCANCEL: return MessageAnswer::Cancel;
    case IDABORT: return MessageAnswer::Abort;
    case IDRETRY: return MessageAnswer::Retry;
    case IDIGNORE: return MessageAnswer::Ignore;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    default: return MessageAnswer::None;
    }
}

// Copies at most N - 1 characters and always terminates, so longer text is cut: a 200-character
// tooltip keeps 127 characters of the 128-wide szTip.
template <size_t N>
void copy_text(wchar_t (&target)[N], std::u16string_view text) {
    std::wstring source = wide(text);
    wcsncpy(target, source.c_str(), N - 1);
    target[N - 1] = L'\0';
}

}  // namespace

WindowsUserSurface::~WindowsUserSurface() {
    remove_tray_icon();
    if (m_window) DestroyWindow(m_window);
}

MessageAnswer WindowsUserSurface::message_box(uintptr_t owner, std::u16string_view caption, std::u16string_view text,
                                              MessageIcon icon, MessageButtons buttons) {
    HWND window = reinterpret_cast<HWND>(owner);
    // A stale owner handle is dropped so the box is not tied to a window that no longer exists.
    if (window && !IsWindow(window)) window = nullptr;
    // Only an error box with a lone OK button turns the task bar red; every other box pauses it
    // yellow, and the pause lasts until this function returns.
    TaskbarPause pause(window, icon == MessageIcon::Error && buttons == MessageButtons::Ok);
    std::wstring shown_text = wide(text), shown_caption = wide(caption);
    int pressed = MessageBoxW(window, shown_text.c_str(), shown_caption.c_str(), box_style(icon, buttons));
    // A box its owner cannot carry is shown on its own.
    if (pressed == 0 && window) pressed = MessageBoxW(nullptr, shown_text.c_str(), shown_caption.c_str(), box_style(icon, buttons));
    return answer_of(pressed);
}

HWND WindowsUserSurface::tray_window() {
    if (m_window) return m_window;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = tray_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = k_tray_class;
    RegisterClassExW(&type);
    // this is passed as the create parameter for tray_procedure to store. A failed creation leaves
    // m_window null, so the next call tries again.
    m_window = CreateWindowExW(0, k_tray_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    return m_window;
}

bool WindowsUserSurface::put_icon(std::u16string_view tooltip) {
    HWND window = tray_window();
    if (!window) return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    // uID 1 together with hWnd identifies the one icon; remove_tray_icon and show_balloon use the
    // same pair.
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = k_tray_message;
    data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!data.hIcon) data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    copy_text(data.szTip, tooltip);
    // NIM_ADD the first time, NIM_MODIFY afterwards. A failed modify keeps m_icon_shown true
    // because the icon is still up; a failed add leaves it false.
    m_icon_shown = Shell_NotifyIconW(m_icon_shown ? NIM_MODIFY : NIM_ADD, &data) || m_icon_shown;
    return m_icon_shown;
}

void WindowsUserSurface::show_tray_icon(uintptr_t window, std::u16string_view tooltip) {
    put_icon(tooltip);
    // Only a live window is recorded and gets the overlay; the tray icon is put up either way.
    if (HWND wizard = reinterpret_cast<HWND>(window); wizard && IsWindow(wizard)) {
        m_in_tray = wizard;
        Taskbar::instance().set_overlay(wizard, true, tooltip);
    }
}

void WindowsUserSurface::remove_tray_icon() {
    if (!m_icon_shown) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = m_window;
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_icon_shown = false;
    // The overlay is cleared only here, on the window last recorded in m_in_tray.
    if (m_in_tray) Taskbar::instance().set_overlay(m_in_tray, false, u"");
}

void WindowsUserSurface::show_balloon(std::u16string_view title, std::u16string_view text, BalloonIcon icon, int seconds,
                                      std::u16string_view tooltip) {
    // Balloons need the icon, so it is added or updated first; without it there is neither balloon
    // nor pause.
    if (!put_icon(tooltip)) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = m_window;
    data.uID = 1;
    data.uFlags = NIF_INFO;
    copy_text(data.szInfo, text);
    copy_text(data.szInfoTitle, title);
    data.dwInfoFlags = icon == BalloonIcon::Warning ? NIIF_WARNING : icon == BalloonIcon::Error ? NIIF_ERROR : NIIF_INFO;
    // Seconds become milliseconds, so 5 gives 5000; the same value drives the timer below.
    data.uTimeout = static_cast<UINT>(seconds) * 1000;
    Shell_NotifyIconW(NIM_MODIFY, &data);
    // The task bar button stays paused while the balloon is up.
    if (!m_balloon_paused) Taskbar::instance().pause(GetForegroundWindow(), false);
    m_balloon_paused = true;
    SetTimer(m_window, k_balloon_timer, static_cast<UINT>(seconds) * 1000, nullptr);
}

void WindowsUserSurface::hide_window(uintptr_t window) {
    HWND shown = reinterpret_cast<HWND>(window);
    if (!shown || !IsWindow(shown)) return;
    // Recorded so that restore_window(0) and tray clicks can find the window later.
    m_in_tray = shown;
    ShowWindow(shown, SW_HIDE);
}

void WindowsUserSurface::restore_window(uintptr_t window) {
    HWND shown = reinterpret_cast<HWND>(window);
    // A zero or dead handle falls back to the window the tray holds.
    if (!shown || !IsWindow(shown)) shown = m_in_tray;
    if (!shown || !IsWindow(shown)) return;
    // SW_SHOW undoes the hide and SW_RESTORE undoes a minimise; both are needed because a window
    // may have been hidden while minimised.
    ShowWindow(shown, SW_SHOW);
    BringWindowToTop(shown);
    ShowWindow(shown, SW_RESTORE);
    SetForegroundWindow(shown);
}

bool WindowsUserSurface::minimize_to_tray(HWND window) {
    // Refuses without a tray icon, since a hidden window would then have no way back.
    if (!m_icon_shown || !window || !IsWindow(window)) return false;
    m_in_tray = window;
    ShowWindow(window, SW_HIDE);
    // The shared flag tells tray_click to show the deferred page first.
    m_tray.minimized_to_tray = true;
    return true;
}

void WindowsUserSurface::tray_click() {
    if (m_tray.minimized_to_tray) {
        m_tray.minimized_to_tray = false;
        // When a page waited while the wizard was in the tray, its window replaces m_in_tray and
        // is restored; otherwise the hidden window comes back.
        if (uintptr_t shown = m_show_deferred ? m_show_deferred() : 0) m_in_tray = reinterpret_cast<HWND>(shown);
        restore_window(0);
    } else if (m_in_tray && IsWindow(m_in_tray)) {
        ShowWindow(m_in_tray, SW_SHOW);
        BringWindowToTop(m_in_tray);
    }
    if (m_in_tray && IsWindow(m_in_tray)) SetForegroundWindow(m_in_tray);
}

LRESULT WindowsUserSurface::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    // With no icon version set, the shell puts the mouse message in the low word of lParam; a
    // click and a double click both bring the wizard back.
    if (message == k_tray_message && (LOWORD(l) == WM_LBUTTONUP || LOWORD(l) == WM_LBUTTONDBLCLK)) {
        tray_click();
        return 0;
    }
    if (message == WM_TIMER && w == k_balloon_timer) {
        // The timer is one-shot, so it is killed first; the resume goes to the window in the
        // foreground now, which can differ from the one paused.
        KillTimer(window, k_balloon_timer);
        if (m_balloon_paused) Taskbar::instance().resume(GetForegroundWindow());
        m_balloon_paused = false;
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace kv::wizard::win32
