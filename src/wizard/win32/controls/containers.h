// Containers: windows that hold other controls (panels, group boxes, tab sheets), paint the
// surface their children sit on and pass their children's notifications on to the host.
#pragma once

#include "wizard/win32/controls/control.h"
#include "wizard/win32/controls/properties.h"

#include <string>

#include <windows.h>

namespace kv::wizard::win32 {

inline constexpr wchar_t k_container_class[] = L"KorvaneContainer";

// How a container paints the area its children sit on.
struct ContainerLook : ControlState {
    HBRUSH brush = nullptr;
    COLORREF colour = 0;
    bool raised = false, lowered = false;
    HFONT font = nullptr;
    const std::u16string* caption = nullptr;  // drawn centred when set (panels)
};

void register_container_class();
// The look of a container window; null for any other window.
ContainerLook* container_look(HWND window);

// Creates a container window with the given look (the control owns it), then its children.
HWND create_container(Control& control, const CreateArgs& args, WindowPlan plan, std::unique_ptr<ContainerLook> look);

}  // namespace kv::wizard::win32
