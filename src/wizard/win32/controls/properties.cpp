/*
 * Reads typed values from a form component's properties, turns form pixel sizes into screen
 * pixels, and creates each control's native window from a WindowPlan. Every reader goes through
 * value_of and returns its fallback when the property is missing or of another kind. FormScale
 * sets the shared form resolution that scaled reads and puts the previous one back when it is
 * destroyed, so nested scales unwind in reverse order. create_control_window records the caption
 * and window on the Control, sets the font and name, then the font colour.
 */
#include "wizard/win32/controls/properties.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <algorithm>

namespace kv::wizard::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

// Null when the component has no property of that name.
const forms::Value* value_of(const forms::Component& c, std::string_view name) {
    const forms::Property* p = forms::find_property(c, name);
    return p ? &p->value : nullptr;
}

int64_t int_of(const forms::Component& c, std::string_view name, int64_t fallback) {
    const forms::Value* v = value_of(c, name);
    // A value of another kind, such as a string holding digits, gives the fallback.
    return v && v->is_integer() ? v->integer : fallback;
}

bool bool_of(const forms::Component& c, std::string_view name, bool fallback) {
    const forms::Value* v = value_of(c, name);
    if (!v) return fallback;
    if (v->kind == forms::ValueKind::true_value) return true;
    if (v->kind == forms::ValueKind::false_value) return false;
    // Only the two boolean kinds count; any other value gives the fallback, like a missing one.
    return fallback;
}

std::u16string text_of(const forms::Component& c, std::string_view name) {
    const forms::Value* v = value_of(c, name);
    return v && (v->is_string() || v->kind == forms::ValueKind::ident) ? v->text() : std::u16string();
}

std::string ident_of(const forms::Component& c, std::string_view name) {
    const forms::Value* v = value_of(c, name);
    // Returns the identifier's bytes unchanged; strings and numbers give an empty result.
    return v && v->kind == forms::ValueKind::ident ? v->bytes : std::string();
}

// Items are joined with CRLF and no break follows the last: a list of "a" and "b" gives "a\r\nb".
// A missing or non-list property gives an empty string.
std::u16string lines_of(const forms::Component& c, std::string_view name) {
    const forms::Value* v = value_of(c, name);
    if (!v || v->kind != forms::ValueKind::list) return {};
    std::u16string text;
    for (size_t i = 0; i < v->list.size(); ++i) {
        if (i) text += u"\r\n";
        text += v->list[i].text();
    }
    return text;
}

COLORREF colour_from_number(int64_t number) {
    // The cast keeps only the low 32 bits, so a negative number also has its high byte set.
    auto value = static_cast<uint32_t>(number);
    // With any bit of the high byte set, only the low byte is used as a system colour index;
    // otherwise the number is already a COLORREF and passes through, e.g. 0x00FF0000 stays as is
    // (blue, since COLORREF holds blue in its third byte).
    return (value & 0xFF000000u) ? GetSysColor(static_cast<int>(value & 0xFF)) : value;
}

COLORREF colour_of(const forms::Component& c, std::string_view name, COLORREF fallback) {
    const forms::Value* v = value_of(c, name);
    if (!v) return fallback;
    if (v->is_integer()) return colour_from_number(v->integer);
    // Strings and other kinds are not parsed as colours.
    if (v->kind != forms::ValueKind::ident) return fallback;
    // A system index of -1 marks an entry that uses its fixed rgb value instead.
    struct Named { const char* name; int system; COLORREF rgb; };
    static const Named names[] = {
        {"clBtnFace", COLOR_BTNFACE, 0}, {"clWindow", COLOR_WINDOW, 0}, {"clWindowText", COLOR_WINDOWTEXT, 0},
        {"clHighlight", COLOR_HIGHLIGHT, 0}, {"clGrayText", COLOR_GRAYTEXT, 0}, {"clBtnText", COLOR_BTNTEXT, 0},
        {"clBtnShadow", COLOR_BTNSHADOW, 0}, {"clBtnHighlight", COLOR_BTNHIGHLIGHT, 0},
        {"clHighlightText", COLOR_HIGHLIGHTTEXT, 0}, {"clActiveCaption", COLOR_ACTIVECAPTION, 0},
        {"clInfoBk", COLOR_INFOBK, 0}, {"clHotLight", COLOR_HOTLIGHT, 0},
        {"clBlack", -1, RGB(0, 0, 0)}, {"clWhite", -1, RGB(255, 255, 255)}, {"clGray", -1, RGB(128, 128, 128)},
        {"clSilver", -1, RGB(192, 192, 192)}, {"clRed", -1, RGB(255, 0, 0)}, {"clNavy", -1, RGB(0, 0, 128)},
        {"clBlue", -1, RGB(0, 0, 255)}, {"clGreen", -1, RGB(0, 128, 0)}, {"clMaroon", -1, RGB(128, 0, 0)},
        {"clTeal", -1, RGB(0, 128, 128)}, {"clOlive", -1, RGB(128, 128, 0)}, {"clPurple", -1, RGB(128, 0, 128)},
        {"clLime", -1, RGB(0, 255, 0)}, {"clYellow", -1, RGB(255, 255, 0)}, {"clAqua", -1, RGB(0, 255, 255)},
        {"clFuchsia", -1, RGB(255, 0, 255)}, {"clSkyBlue", -1, RGB(166, 202, 240)}, {"clCream", -1, RGB(255, 251, 240)},
        {"clMoneyGreen", -1, RGB(192, 220, 192)}, {"clMedGray", -1, RGB(160, 160, 164)},
    };
    for (auto const& n : names)
        if (v->bytes == n.name) return n.system >= 0 ? GetSysColor(n.system) : n.rgb;
    return fallback;
}

bool has_font(const forms::Component& c) {
    // Any property whose name begins with "Font." counts, whichever font attribute it sets.
    return std::any_of(c.properties.begin(), c.properties.end(), [](auto const& p) { return p.name.starts_with("Font."); });
}

bool set_has(const forms::Component& c, std::string_view name, std::string_view element) {
    const forms::Value* v = value_of(c, name);
    // The element must match exactly; a missing property, or one with no set elements, gives
    // false.
    return v && std::find(v->set.begin(), v->set.end(), element) != v->set.end();
}

namespace {

// Read by scaled and swapped by FormScale; starts at 96 so sizes outside any FormScale convert
// from 96.
int g_form_dpi = 96;  // forms are created on the main thread only

}  // namespace

int screen_dpi() {
    // Measured once and cached; without a screen DC, or with a non-positive answer, it uses 96.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

FormScale::FormScale(int64_t form_dpi) : m_previous(g_form_dpi) {
    // Only 1..9999 is accepted; zero, negative or larger values scale from 96 instead.
    g_form_dpi = form_dpi > 0 && form_dpi < 10000 ? static_cast<int>(form_dpi) : 96;
}

// Restores the saved value, which is correct only when scales end in the reverse order they began.
FormScale::~FormScale() { g_form_dpi = m_previous; }

// MulDiv rounds to nearest: a 75 pixel width at form 96 and screen 144 gives 75*144/96 = 112.5,
// which becomes 113. The pixels are truncated to int first.
int scaled(int64_t pixels) { return MulDiv(static_cast<int>(pixels), screen_dpi(), g_form_dpi); }

std::vector<std::u16string> non_empty_lines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    // CRLF becomes LF before splitting, and empty pieces are dropped: "a\r\n\r\nb\r\n" gives "a"
    // and "b".
    for (auto& line : split(replace_all(text, u"\r\n", u"\n"), u'\n'))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::u16string window_text(HWND window) {
    int length = GetWindowTextLengthW(window);
    // One extra character leaves room for the terminator GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // Shrinks to the count actually copied, which is 0 when the call fails.
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return narrow16(text);
}

void set_window_text(HWND window, std::u16string_view text) { SetWindowTextW(window, wide(text).c_str()); }

WindowPlan WindowPlan::from_form(const forms::Component& c, const wchar_t* window_class) {
    WindowPlan plan;
    plan.window_class = window_class;
    plan.left = scaled(int_of(c, "Left", 0));
    plan.top = scaled(int_of(c, "Top", 0));
    // Defaults of 75 by 25 are form pixels and are scaled like the given values.
    plan.width = scaled(int_of(c, "Width", 75));
    plan.height = scaled(int_of(c, "Height", 25));
    // Visible and Enabled default to true, so only an explicit false changes the style.
    if (bool_of(c, "Visible", true)) plan.style |= WS_VISIBLE;
    if (!bool_of(c, "Enabled", true)) plan.style |= WS_DISABLED;
    return plan;
}

HWND create_control_window(Control& control, const CreateArgs& args, const WindowPlan& plan) {
    // The caption is stored before creation, so bind_caption has the template to expand even when
    // creation fails.
    control.caption = plan.text;
    HWND window = CreateWindowExW(plan.ex_style, plan.window_class, wide(plan.text).c_str(), plan.style, plan.left, plan.top,
                                  plan.width, plan.height, args.parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(args.id)), GetModuleHandleW(nullptr), nullptr);
    // Set before the check, so a failed creation leaves control.window null for callers to test.
    control.window = window;
    if (!window) return nullptr;
    // FALSE skips the redraw, since the window has not been painted yet.
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
    args.host.publish_name(window, control.name);
    // Only an explicit Font.Color changes text_colour; an unknown colour name stores CLR_INVALID.
    if (value_of(args.component, "Font.Color")) control.text_colour = colour_of(args.component, "Font.Color", CLR_INVALID);
    return window;
}

}  // namespace kv::wizard::win32
