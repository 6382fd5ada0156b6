// The task bar button of the wizard: progress, the paused and error states while a box is open,
// and the overlay that says the wizard went to the tray. The shell's task bar list is created on
// first use; without one (older systems) every call does nothing.
#pragma once

#include "wizard/progress.h"

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

struct ITaskbarList3;

namespace kv::wizard::win32 {

class Taskbar {
public:
    static Taskbar& instance();

    void show(HWND window, const TaskbarProgress& progress);
    // While paused the button shows yellow (red for an error); resume gives back the state
    // shown before. Pauses nest.
    void pause(HWND window, bool error);
    void resume(HWND window);
    void set_overlay(HWND window, bool on, std::u16string_view description);
    // Adds the thumbnail button (command 0, dismissed on click) to the window's task bar
    // preview, once per window. False when the shell refused, as it does before the window's
    // task bar button exists: the caller tries again later. A click arrives as WM_COMMAND with
    // THBN_CLICKED in the high word.
    bool add_thumbnail_button(HWND window, std::u16string_view tooltip);

private:
    Taskbar() = default;
    ITaskbarList3* list();
    void apply(HWND window, TaskbarState state);

    ITaskbarList3* m_list = nullptr;
    bool m_tried = false;
    TaskbarProgress m_shown;
    bool m_has_progress = false;  // before any progress a pause ends with no progress shown
    int m_pauses = 0;
    bool m_pause_error = false;
    bool m_overlay = false;
    std::u16string m_overlay_description;
    std::vector<HWND> m_with_button;
};

// A pause for the lifetime of a box or a folder browser.
class TaskbarPause {
public:
    TaskbarPause(HWND window, bool error) : m_window(window) { Taskbar::instance().pause(window, error); }
    ~TaskbarPause() { Taskbar::instance().resume(m_window); }
    TaskbarPause(const TaskbarPause&) = delete;
    TaskbarPause& operator=(const TaskbarPause&) = delete;

private:
    HWND m_window;
};

}  // namespace kv::wizard::win32
