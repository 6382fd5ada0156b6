// What the glass-aware controls ask of Windows: desktop composition, visual styles, the system
// version, and whether a control sits on its form's glass.
#pragma once

#include "wizard/win32/controls/control.h"

#include <optional>

#include <windows.h>

namespace kv::wizard::win32 {

bool composition_enabled();
bool visual_styles();
bool windows_vista_or_later();
// Windows 8 and later draw flat back buttons.
bool windows_8_or_later();

// What the system offers a page's glass: composited, glass without composition (a system with
// glass and visual styles), or none.
glass::GlassSupport glass_support();
// Makes glass_support answer `support` (none: the system's own answer again), so that a test
// can show a page as a system it does not run on would; Wine has no desktop composition.
void force_glass_support(std::optional<glass::GlassSupport> support);

// The control's rectangle in its host's client coordinates.
glass::Box box_in_host(HWND control, HWND host);
bool touches_host_glass(HWND control, ControlHost& host);
// Styled, composited, the frame extended and the control touching it.
bool on_glass(HWND control, ControlHost& host);
// The colour glass shows as when composition is off: the caption gradient's, active or not.
COLORREF flat_glass_colour(ControlHost& host);
// The background a control is painted on: its parent's, or flat glass where it touches glass.
COLORREF background_of(HWND control, ControlHost& host);

// Extends the host's frame into its client area as the frame says (composition on only).
void extend_frame(HWND host, const glass::Frame& frame);

}  // namespace kv::wizard::win32
