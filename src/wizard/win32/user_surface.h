// Message boxes, the tray icon and its balloons on Windows. The tray icon lives on a hidden
// window of its own; a click on it brings the wizard back from the tray.
#pragma once

#include "wizard/message_statements.h"

#include <functional>

#include <windows.h>

namespace kv::wizard::win32 {

class WindowsUserSurface : public UserSurface {
public:
    // `show_deferred` shows the page that waited while the wizard was in the tray and answers its
    // window (0 when none waited).
    WindowsUserSurface(TrayState& tray, std::function<uintptr_t()> show_deferred)
        : m_tray(tray), m_show_deferred(std::move(show_deferred)) {}
    ~WindowsUserSurface() override;

    MessageAnswer message_box(uintptr_t owner, std::u16string_view caption, std::u16string_view text, MessageIcon icon,
                              MessageButtons buttons) override;
    void show_balloon(std::u16string_view title, std::u16string_view text, BalloonIcon icon, int seconds,
                      std::u16string_view tooltip) override;
    void show_tray_icon(uintptr_t window, std::u16string_view tooltip) override;
    void remove_tray_icon() override;
    void hide_window(uintptr_t window) override;
    void restore_window(uintptr_t window) override;
    // A minimised wizard window goes to the tray when the tray icon is up; a click on the icon
    // brings it back. False when there is no icon.
    bool minimize_to_tray(HWND window);

    LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    HWND tray_window();
    bool put_icon(std::u16string_view tooltip);
    void tray_click();

    TrayState& m_tray;
    std::function<uintptr_t()> m_show_deferred;
    HWND m_window = nullptr;     // receives the tray icon's messages
    bool m_icon_shown = false;
    HWND m_in_tray = nullptr;    // the wizard window the tray holds
    bool m_balloon_paused = false;
};

}  // namespace kv::wizard::win32
