/*
 * Reads and writes a control's published properties by name, matched case-insensitively, as text.
 * Both functions try the properties the window holds first, then the bounds, and last the form
 * values stored on the control; so a name the window answers never reaches the stored values.
 * Window class and style are read from the live window on each call, so which properties apply
 * follows the kind of window. Name, Hint and Tag are read without a window, but write_property
 * changes nothing unless a window exists.
 */
#include "wizard/win32/controls/live_properties.h"

#include "base/numbers.h"
#include "base/text.h"
#include "wizard/property_text.h"
#include "wizard/win32/controls/properties.h"

#include <commctrl.h>

#include <algorithm>

namespace kv::wizard::win32 {

namespace {

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    // Class names longer than 63 characters are cut short. If the call fails, the name stays empty
    // and matches no class.
    GetClassNameW(window, name, 64);
    return name;
}

bool is_edit(HWND window) {
    std::wstring name = class_of(window);
    // Edit is matched case-insensitively, rich edit by prefix in either of two spellings; rfind at
    // position 0 is a case-sensitive starts-with test.
    return lstrcmpiW(name.c_str(), WC_EDITW) == 0 || name.rfind(L"RichEdit", 0) == 0 || name.rfind(L"RICHEDIT", 0) == 0;
}

bool is_toggle(HWND window) {
    if (lstrcmpiW(class_of(window).c_str(), WC_BUTTONW) != 0) return false;
    // BS_TYPEMASK isolates the button type, so push buttons and group boxes do not count as
    // toggles.
    LONG kind = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON ||
           kind == BS_3STATE || kind == BS_AUTO3STATE;
}

// write_property picks the matching set-selection message from whichever get message is returned
// here.
std::optional<UINT> current_selection_message(HWND window) {
    std::wstring name = class_of(window);
    if (lstrcmpiW(name.c_str(), WC_LISTBOXW) == 0) return LB_GETCURSEL;
    if (lstrcmpiW(name.c_str(), WC_COMBOBOXW) == 0) return CB_GETCURSEL;
    return std::nullopt;
}

RECT bounds_in_parent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    // Coordinates are relative to the parent's client area, the same frame MoveWindow takes for a
    // child window.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

enum class Bound { Left, Top, Width, Height };

std::optional<Bound> bound_named(std::u16string_view property) {
    if (equals_ignore_case(property, u"Left")) return Bound::Left;
    if (equals_ignore_case(property, u"Top")) return Bound::Top;
    if (equals_ignore_case(property, u"Width")) return Bound::Width;
    if (equals_ignore_case(property, u"Height")) return Bound::Height;
    return std::nullopt;
}

forms::Property* stored(Control& control, std::u16string_view property) {
    auto found = std::find_if(control.properties.begin(), control.properties.end(),
                              [&](const forms::Property& p) { return equals_ignore_case(from_utf8(p.name), property); });
    return found == control.properties.end() ? nullptr : &*found;
}

bool is_text_property(std::u16string_view property) {
    return equals_ignore_case(property, u"Caption") || equals_ignore_case(property, u"Text") ||
           equals_ignore_case(property, u"Lines");
}

}  // namespace

std::optional<std::u16string> read_property(const Control& control, std::u16string_view property) {
    HWND window = control.window;
    // These three come from the control itself, so they are answered even before the window
    // exists.
    if (equals_ignore_case(property, u"Name")) return control.name;
    if (equals_ignore_case(property, u"Hint")) return control.hint;
    if (equals_ignore_case(property, u"Tag")) return to_text(control.tag);
    if (!window) return std::nullopt;
    if (equals_ignore_case(property, u"Enabled")) return bool_text(IsWindowEnabled(window));
    // This tests the window's own WS_VISIBLE bit, so a window whose parent is hidden can still
    // read True.
    if (equals_ignore_case(property, u"Visible")) return bool_text(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
    if (is_text_property(property)) return window_text(window);
    // On a window that is not a check box or radio button, Checked falls through to the stored
    // form values.
    if (equals_ignore_case(property, u"Checked") && is_toggle(window))
        return bool_text(SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED);
    if (is_edit(window)) {
        if (equals_ignore_case(property, u"MaxLength"))
            return to_text(static_cast<int64_t>(static_cast<uint32_t>(SendMessageW(window, EM_GETLIMITTEXT, 0, 0))));
        if (equals_ignore_case(property, u"ReadOnly")) return bool_text(GetWindowLongW(window, GWL_STYLE) & ES_READONLY);
    }
    if (equals_ignore_case(property, u"ItemIndex"))
        if (auto message = current_selection_message(window))
            return to_text(static_cast<int64_t>(static_cast<int>(SendMessageW(window, *message, 0, 0))));
    // Example: a window spanning 10,20 to 110,45 in its parent reads Left "10" and Width "100".
    if (auto bound = bound_named(property)) {
        RECT r = bounds_in_parent(window);
        switch (*bound) {
        case Bound::Left: return to_text(r.left);
        case Bound::Top: return to_text(r.top);
        case Bound::Width: return to_text(r.right - r.left);
        case Bound::Height: return to_text(r.bottom - r.top);
        }
    }
    auto found = std::find_if(control.properties.begin(), control.properties.end(),
                              [&](const forms::Property& p) { return equals_ignore_case(from_utf8(p.name), property); });
    if (found == control.properties.end()) return std::nullopt;
    return property_text(found->value);
}

bool write_property(Control& control, std::u16string_view property, std::u16string_view text) {
    HWND window = control.window;
    if (!window) return false;
    if (equals_ignore_case(property, u"Enabled") || equals_ignore_case(property, u"Visible") ||
        equals_ignore_case(property, u"Checked") || equals_ignore_case(property, u"ReadOnly")) {
        std::optional<bool> flag = bool_from_text(text);
        // Text that is not a boolean is rejected before any window is touched.
        if (!flag) return false;
        if (equals_ignore_case(property, u"Enabled")) EnableWindow(window, *flag);
        else if (equals_ignore_case(property, u"Visible")) ShowWindow(window, *flag ? SW_SHOWNA : SW_HIDE);
        else if (equals_ignore_case(property, u"Checked") && is_toggle(window))
            SendMessageW(window, BM_SETCHECK, *flag ? BST_CHECKED : BST_UNCHECKED, 0);
        else if (equals_ignore_case(property, u"ReadOnly") && is_edit(window)) SendMessageW(window, EM_SETREADONLY, *flag, 0);
        else return false;
        return true;
    }
    if (is_text_property(property)) {
        set_window_text(window, text);
        // The whole window is repainted with its background erased, so owner-drawn captions pick
        // up the new text.
        InvalidateRect(window, nullptr, TRUE);
        return true;
    }
    if (equals_ignore_case(property, u"MaxLength") && is_edit(window)) {
        std::optional<int64_t> limit = integer_from_text(text);
        // Accepted range is 0 to k_read_to_end: "-5" and "2147483648" are both rejected.
        if (!limit || *limit < 0 || *limit > k_read_to_end) return false;
        SendMessageW(window, EM_SETLIMITTEXT, static_cast<WPARAM>(*limit), 0);
        return true;
    }
    if (equals_ignore_case(property, u"ItemIndex"))
        if (auto message = current_selection_message(window)) {
            std::optional<int64_t> index = integer_from_text(text);
            if (!index) return false;
            // The index is passed on unchecked; -1 clears the selection.
            SendMessageW(window, *message == LB_GETCURSEL ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(*index), 0);
            return true;
        }
    if (auto bound = bound_named(property)) {
        std::optional<int64_t> number = integer_from_text(text);
        if (!number) return false;
        RECT r = bounds_in_parent(window);
        // Starting from the current bounds means only the named edge or size changes.
        int left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
        int value = static_cast<int>(*number);
        switch (*bound) {
        case Bound::Left: left = value; break;
        case Bound::Top: top = value; break;
        case Bound::Width: width = value; break;
        case Bound::Height: height = value; break;
        }
        MoveWindow(window, left, top, width, height, TRUE);
        return true;
    }
    // Properties Windows does not hold keep their new value for the rules that read them.
    forms::Property* kept = stored(control, property);
    if (!kept) return false;
    // The stored value is passed along with the text, and it is replaced only when a value comes
    // back.
    std::optional<forms::Value> value = value_from_text(text, kept->value);
    if (!value) return false;
    kept->value = std::move(*value);
    return true;
}

}  // namespace kv::wizard::win32
