// Reading a control's published properties from its form component, and the window helpers
// that every family uses to create its native window the same way.
#pragma once

#include "wizard/win32/controls/control.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace kv::wizard::win32 {

const forms::Value* value_of(const forms::Component& c, std::string_view name);
int64_t int_of(const forms::Component& c, std::string_view name, int64_t fallback);
bool bool_of(const forms::Component& c, std::string_view name, bool fallback);
// A string or identifier property's characters; empty when absent.
std::u16string text_of(const forms::Component& c, std::string_view name);
std::string ident_of(const forms::Component& c, std::string_view name);
// A string list property ("Lines.Strings") joined with line breaks.
std::u16string lines_of(const forms::Component& c, std::string_view name);
// Colours are stored as numbers (system colours with the high bit set) or as names.
COLORREF colour_of(const forms::Component& c, std::string_view name, COLORREF fallback);
COLORREF colour_from_number(int64_t value);
bool has_font(const forms::Component& c);
// Set elements of a set property ("[akLeft, akTop]").
bool set_has(const forms::Component& c, std::string_view name, std::string_view element);

// Forms give sizes in pixels at their own resolution (PixelsPerInch, 96 for ours); windows are
// made at the screen's, so that a page keeps its proportions at 144 dots per inch. While a
// FormScale lives, `scaled` converts from the form's resolution; outside one it converts from 96.
class FormScale {
public:
    explicit FormScale(int64_t form_dpi);
    ~FormScale();
    FormScale(const FormScale&) = delete;
    FormScale& operator=(const FormScale&) = delete;

private:
    int m_previous;
};
int scaled(int64_t pixels);
int screen_dpi();

std::vector<std::u16string> non_empty_lines(std::u16string_view text);
std::u16string window_text(HWND window);
void set_window_text(HWND window, std::u16string_view text);

// The window a family is about to create: class, styles, text and bounds. `from_form` fills the
// bounds, visibility and enabled state the way every control reads them.
struct WindowPlan {
    const wchar_t* window_class = L"STATIC";
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex_style = 0;
    std::u16string text;
    int left = 0, top = 0, width = 75, height = 25;

    static WindowPlan from_form(const forms::Component& c, const wchar_t* window_class);
};

// Creates the window, gives it its font and publishes its form name; applies the font colour.
// Leaves control.window null when Windows refuses the window.
HWND create_control_window(Control& control, const CreateArgs& args, const WindowPlan& plan);

}  // namespace kv::wizard::win32
