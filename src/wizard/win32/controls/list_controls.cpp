// List boxes and combo boxes: items from the form, expanded at each bind, with the bound
// variable's value selected.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/text.h"
#include "base/win32/wide.h"
#include "wizard/binding.h"

#include <commctrl.h>

#include <algorithm>

namespace kv::wizard::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// create_combo_box always attaches this state and create_list_box attaches none, which is how
// is_list tells the two apart.
struct ComboState : ControlState {
    bool drop_down_list = false;
};

struct ListMessages {
    UINT add, count, get_length, get, reset, select;
};
// Each class's messages sit in one table, so add_items, item_lines and bind_items can share one
// code path for both.
constexpr ListMessages k_list{LB_ADDSTRING, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_RESETCONTENT, LB_SETCURSEL};
constexpr ListMessages k_combo{CB_ADDSTRING, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_RESETCONTENT, CB_SETCURSEL};

bool is_list(const Control& control) { return control.state_as<ComboState>() == nullptr; }

void add_items(HWND window, const ListMessages& m, const std::vector<std::u16string>& items) {
    // The temporary wide string lives until the end of the full expression, so the pointer stays
    // valid for the whole SendMessageW call.
    for (auto const& item : items) SendMessageW(window, m.add, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
}

void create_list_box(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_LISTBOXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    if (bool_of(c, "Sorted", false)) plan.style |= LBS_SORT;
    if (bool_of(c, "MultiSelect", false)) plan.style |= LBS_EXTENDEDSEL;
    plan.ex_style |= WS_EX_CLIENTEDGE;
    if (!create_control_window(control, args, plan)) return;
    // Items are added only once the window exists; blank lines in Items.Strings are dropped.
    add_items(control.window, k_list, non_empty_lines(lines_of(c, "Items.Strings")));
}

void create_combo_box(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    auto state = std::make_unique<ComboState>();
    // Any other Style value gives an editable drop-down.
    state->drop_down_list = ident_of(c, "Style") == "csDropDownList";
    WindowPlan plan = WindowPlan::from_form(c, WC_COMBOBOXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | (state->drop_down_list ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
    if (bool_of(c, "Sorted", false)) plan.style |= CBS_SORT;
    // A combo box's window height includes its dropped-down list, so the form's height alone would
    // leave no room for the list.
    plan.height += 200;  // the height of the dropped-down list
    plan.text = text_of(c, "Text");
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    add_items(control.window, k_combo, non_empty_lines(lines_of(c, "Items.Strings")));
    // The default of -1, or any negative index, leaves nothing selected.
    if (int64_t index = int_of(c, "ItemIndex", -1); index >= 0)
        SendMessageW(control.window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Reads the window's current items back as one text, joined by CRLF, to use as the template to
// expand.
std::u16string item_lines(HWND window, const ListMessages& m) {
    std::u16string lines;
    auto items = static_cast<int>(SendMessageW(window, m.count, 0, 0));
    for (int i = 0; i < items; ++i) {
        // The buffer gets one extra place for the terminator, then is trimmed to the count that
        // get reports. Example: "Red" has length 3, so a 4-character buffer is trimmed back to 3.
        std::wstring item(static_cast<size_t>(SendMessageW(window, m.get_length, i, 0)) + 1, L'\0');
        item.resize(static_cast<size_t>(SendMessageW(window, m.get, i, reinterpret_cast<LPARAM>(item.data()))));
        // Separators go only between items: "a" and "b" give "a\r\nb".
        lines += (i ? u"\r\n" : u"") + narrow16(item);
    }
    return lines;
}

void bind_items(Control& control, ControlHost& host, BindContext& context) {
    bool list = is_list(control);
    const ListMessages& m = list ? k_list : k_combo;
    std::vector<std::u16string> expanded = non_empty_lines(
        expand_template(context, host.dialog_name(), control.name, item_lines(control.window, m)));
    // The old items are cleared before the expanded ones go in, so nothing appears twice.
    SendMessageW(control.window, m.reset, 0, 0);
    add_items(control.window, m, expanded);
    std::optional<std::u16string> bound = read_binding(context.variables, control.hint);
    // With no bound value, the items are refreshed and the selection is left as it is.
    if (!bound) return;
    auto match = std::find_if(expanded.begin(), expanded.end(), [&](auto const& item) { return equals_ignore_case(item, *bound); });
    // A list box or drop-down list can only show its items, so the first case-insensitive match is
    // selected; with no match the selection is left unchanged. An editable combo shows the bound
    // text even when it is not one of the items.
    if (list || control.state_as<ComboState>()->drop_down_list) {
        if (match != expanded.end()) SendMessageW(control.window, m.select, static_cast<WPARAM>(match - expanded.begin()), 0);
    } else {
        set_window_text(control.window, *bound);
    }
}

const ControlClass k_classes[] = {
    {.name = "TListBox", .create = create_list_box, .bind = bind_items},
    {.name = "TComboBox", .create = create_combo_box, .bind = bind_items},
};

}  // namespace

std::span<const ControlClass> list_classes() { return k_classes; }

}  // namespace kv::wizard::win32
