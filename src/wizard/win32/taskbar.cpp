#include "wizard/win32/taskbar.h"

#include "base/win32/wide.h"

#include <shobjidl.h>

namespace kv::wizard::win32 {

Taskbar& Taskbar::instance() {
    static Taskbar taskbar;
    return taskbar;
}

ITaskbarList3* Taskbar::list() {
    if (m_tried) return m_list;
    m_tried = true;
    ITaskbarList3* created = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&created)))) {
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
    if (state != TaskbarState::Indeterminate) taskbar->SetProgressValue(window, m_shown.completed, m_shown.total);
}

void Taskbar::show(HWND window, const TaskbarProgress& progress) {
    m_shown = progress;
    m_has_progress = true;
    if (m_pauses == 0) apply(window, progress.state);
}

void Taskbar::pause(HWND window, bool error) {
    ++m_pauses;
    apply(window, error ? TaskbarState::Error : TaskbarState::Paused);
}

void Taskbar::resume(HWND window) {
    if (m_pauses == 0 || --m_pauses > 0) return;
    if (m_has_progress) apply(window, m_shown.state);
    else if (ITaskbarList3* taskbar = list(); taskbar && window) taskbar->SetProgressState(window, TBPF_NOPROGRESS);
}

void Taskbar::set_overlay(HWND window, bool on, std::u16string_view description) {
    ITaskbarList3* taskbar = list();
    if (!taskbar || !window) return;
    HICON icon = on ? LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)) : nullptr;
    if (on && !icon) icon = LoadIconW(nullptr, IDI_INFORMATION);
    taskbar->SetOverlayIcon(window, icon, on ? kv::win32::wide(description).c_str() : nullptr);
}

}  // namespace kv::wizard::win32
