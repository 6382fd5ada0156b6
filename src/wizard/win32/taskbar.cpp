/*
 * Drives the wizard's task bar button through one process-wide Taskbar reached by instance().
 * list() creates the ITaskbarList3 on first use and keeps it, or remembers that it is absent.
 * show() records the latest progress and applies it unless a pause is active. pause() and resume()
 * keep a nesting count, and only the outermost resume restores the recorded progress or clears the
 * bar. The overlay and the thumbnail buttons are tracked as well, so a window whose button is
 * added later gets the current overlay and pause state.
 */
#include "wizard/win32/taskbar.h"

#include "base/win32/wide.h"

#include <shobjidl.h>

#include <algorithm>
#include <iterator>

namespace kv::wizard::win32 {

namespace {

// Icon resource 1 of the executable, or the stock information icon when the module has none;
// LoadIconW hands out shared icons that need no destroying.
HICON engine_icon() {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    return icon ? icon : LoadIconW(nullptr, IDI_INFORMATION);
}

}  // namespace

Taskbar& Taskbar::instance() {
    // A function-local static built on the first call; the private constructor makes it the only
    // instance.
    static Taskbar taskbar;
    return taskbar;
}

ITaskbarList3* Taskbar::list() {
    // m_tried makes creation one-shot: after a failure every later call returns null without
    // retrying. COM must already be initialised on the calling thread, or creation fails and stays
    // failed.
    if (m_tried) return m_list;
    m_tried = true;
    ITaskbarList3* created = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&created)))) {
        // HrInit must succeed before the other methods are used; otherwise the object is released
        // and m_list stays null.
        if (SUCCEEDED(created->HrInit())) m_list = created;
        else created->Release();
    }
    return m_list;
}

void Taskbar::apply(HWND window, TaskbarState state) {
    ITaskbarList3* taskbar = list();
    if (!taskbar || !window) return;
    TBPFLAG flag = TBPF_NORMAL;
    switch (state) {
    case TaskbarState::Normal: flag = TBPF_NORMAL; break;
    case TaskbarState::Indeterminate: flag = TBPF_INDETERMINATE; break;
    case TaskbarState::Error: flag = TBPF_ERROR; break;
    case TaskbarState::Paused: flag = TBPF_PAUSED; break;
    }
    // Failures are of no consequence: the button simply shows less.
    taskbar->SetProgressState(window, flag);
    // Indeterminate shows a marquee, so no value is set; the other states reuse m_shown, so a
    // paused button shows the bar at the level where progress stopped.
    if (state != TaskbarState::Indeterminate) taskbar->SetProgressValue(window, m_shown.completed, m_shown.total);
}

void Taskbar::show(HWND window, const TaskbarProgress& progress) {
    m_shown = progress;
    m_has_progress = true;
    // While paused, progress is only recorded; the final resume() applies it.
    if (m_pauses == 0) apply(window, progress.state);
}

void Taskbar::pause(HWND window, bool error) {
    ++m_pauses;
    // Only the latest pause's error flag is kept; a nested pause overwrites it.
    m_pause_error = error;
    apply(window, error ? TaskbarState::Error : TaskbarState::Paused);
}

void Taskbar::resume(HWND window) {
    // An unmatched resume is ignored; after two pauses the first resume only lowers the count to
    // 1, and the second restores the button.
    if (m_pauses == 0 || --m_pauses > 0) return;
    if (m_has_progress) apply(window, m_shown.state);
    else if (ITaskbarList3* taskbar = list(); taskbar && window) taskbar->SetProgressState(window, TBPF_NOPROGRESS);
}

void Taskbar::set_overlay(HWND window, bool on, std::u16string_view description) {
    m_overlay = on;
    m_overlay_description = description;
    ITaskbarList3* taskbar = list();
    if (!taskbar || !window) return;
    // The wide description is a temporary that lives until this call returns.
    taskbar->SetOverlayIcon(window, on ? engine_icon() : nullptr, on ? kv::win32::wide(description).c_str() : nullptr);
}

bool Taskbar::add_thumbnail_button(HWND window, std::u16string_view tooltip) {
    ITaskbarList3* taskbar = list();
    // Answering true here keeps callers from retrying when there is no task bar list or no window.
    if (!taskbar || !window) return true;  // nothing to add to
    if (std::find(m_with_button.begin(), m_with_button.end(), window) != m_with_button.end()) return true;
    THUMBBUTTON button{};
    button.dwMask = THB_ICON | THB_TOOLTIP | THB_FLAGS;
    button.iId = 0;
    button.hIcon = engine_icon();
    // The tooltip is cut to leave room for the terminator, which the zero-initialised button
    // already holds.
    std::wstring tip = kv::win32::wide(tooltip).substr(0, std::size(button.szTip) - 1);
    std::copy(tip.begin(), tip.end(), button.szTip);
    button.dwFlags = THBF_ENABLED | THBF_DISMISSONCLICK;
    if (FAILED(taskbar->ThumbBarAddButtons(window, 1, &button))) return false;
    m_with_button.push_back(window);
    // The shell forgets what a button showed before it existed.
    if (m_overlay) set_overlay(window, true, m_overlay_description);
    // A pause active when the button appears is shown on it again.
    if (m_pauses > 0) apply(window, m_pause_error ? TaskbarState::Error : TaskbarState::Paused);
    return true;
}

}  // namespace kv::wizard::win32
