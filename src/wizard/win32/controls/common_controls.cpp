// The common controls with a direct Windows peer: track bars, up-down buttons, animations,
// tree views and check list boxes.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/numbers.h"
#include "base/text.h"
#include "base/win32/wide.h"
#include "forms/tree_nodes.h"
#include "wizard/binding.h"

#include <commctrl.h>

#include <algorithm>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// Answers nothing when the control has no bound value. Only exceptions derived from std::exception
// are caught.
std::optional<int> bound_number(const Control& control, BindContext& context) {
    std::optional<std::u16string> bound = read_binding(context.variables, control.hint);
    if (!bound) return std::nullopt;
    try {
        return to_int32(*bound);
    } catch (const std::exception&) {
        return std::nullopt;  // a value that is no number leaves the position as it is
    }
}

// ---- track bars ----

void create_track_bar(Control& control, const CreateArgs& args) {
    // Styles are fixed before creation. Range, tick frequency, page size and position need the
    // window and are sent afterwards. The defaults are Min 0, Max 10, Frequency 1, PageSize 2 and
    // Position 0.
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, TRACKBAR_CLASSW);
    plan.style |= WS_TABSTOP | TBS_AUTOTICKS;
    if (ident_of(c, "Orientation") == "trVertical") plan.style |= TBS_VERT;
    std::string ticks = ident_of(c, "TickMarks");
    if (ticks == "tmBoth") plan.style |= TBS_BOTH;
    if (ticks == "tmTopLeft") plan.style |= TBS_TOP;
    if (ident_of(c, "TickStyle") == "tsNone") plan.style |= TBS_NOTICKS;
    if (!create_control_window(control, args, plan)) return;
    // The range messages pass FALSE so the control does not redraw for each one. Only the final
    // TBM_SETPOS passes TRUE, once the form's range is already in place.
    SendMessageW(control.window, TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(int_of(c, "Min", 0)));
    SendMessageW(control.window, TBM_SETRANGEMAX, FALSE, static_cast<LPARAM>(int_of(c, "Max", 10)));
    SendMessageW(control.window, TBM_SETTICFREQ, static_cast<WPARAM>(int_of(c, "Frequency", 1)), 0);
    SendMessageW(control.window, TBM_SETPAGESIZE, 0, static_cast<LPARAM>(int_of(c, "PageSize", 2)));
    SendMessageW(control.window, TBM_SETPOS, TRUE, static_cast<LPARAM>(int_of(c, "Position", 0)));
}

void bind_track_bar(Control& control, ControlHost&, BindContext& context) {
    if (std::optional<int> position = bound_number(control, context)) SendMessageW(control.window, TBM_SETPOS, TRUE, *position);
}

void track_bar_scroll(Control& control, ControlHost& host) {
    // The position is written as decimal text, and only when the host is not binding.
    if (!host.binding())
        host.write_variable(control, to_text(SendMessageW(control.window, TBM_GETPOS, 0, 0)), u"TrackBar1Change");
}

// ---- up-down buttons ----

void associate(Control& control, ControlHost& host, const std::u16string& buddy) {
    // An empty Associate name does nothing. Names are matched case-insensitively, and each match
    // is sent UDM_SETBUDDY, so with several matches the last one becomes the buddy.
    if (buddy.empty()) return;
    for (auto const& other : host.all_controls())
        if (other.window && equals_ignore_case(other.name, buddy)) SendMessageW(control.window, UDM_SETBUDDY, reinterpret_cast<WPARAM>(other.window), 0);
}

// Keeps the Associate name until binding, when the buddy's window can be looked up.
struct UpDownState : ControlState {
    std::u16string buddy;
};

void create_up_down(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, UPDOWN_CLASSW);
    // UDS_SETBUDDYINT makes the control write its position into the buddy's text.
    plan.style |= UDS_ARROWKEYS | UDS_SETBUDDYINT;
    if (ident_of(c, "Orientation") == "udHorizontal") plan.style |= UDS_HORZ;
    if (bool_of(c, "Wrap", false)) plan.style |= UDS_WRAP;
    // Thousands defaults to true; only an explicit false adds UDS_NOTHOUSANDS.
    if (!bool_of(c, "Thousands", true)) plan.style |= UDS_NOTHOUSANDS;
    std::string alignment = ident_of(c, "AlignButton");
    // Any alignment other than udLeft, including none, aligns the buttons to the right.
    plan.style |= alignment == "udLeft" ? UDS_ALIGNLEFT : UDS_ALIGNRIGHT;
    auto state = std::make_unique<UpDownState>();
    state->buddy = text_of(c, "Associate");
    // The state is stored before the creation attempt, so the buddy name is kept even if creation
    // fails.
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    // UDM_SETRANGE32 takes the low limit in wParam and the high limit in lParam; the defaults are
    // 0 to 100.
    SendMessageW(control.window, UDM_SETRANGE32, static_cast<WPARAM>(int_of(c, "Min", 0)), static_cast<LPARAM>(int_of(c, "Max", 100)));
    SendMessageW(control.window, UDM_SETPOS32, 0, static_cast<LPARAM>(int_of(c, "Position", 0)));
}

void bind_up_down(Control& control, ControlHost& host, BindContext& context) {
    // The associated edit may come later in the form than the buttons: join them at binding.
    if (!SendMessageW(control.window, UDM_GETBUDDY, 0, 0)) associate(control, host, control.state_as<UpDownState>()->buddy);
    if (std::optional<int> position = bound_number(control, context)) SendMessageW(control.window, UDM_SETPOS32, 0, *position);
}

void up_down_scroll(Control& control, ControlHost& host) {
    if (!host.binding())
        host.write_variable(control, to_text(SendMessageW(control.window, UDM_GETPOS32, 0, 0)), u"UpDown1Click");
}

// ---- animations ----

void create_animate(Control& control, const CreateArgs& args) {
    // Center defaults to true.
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, ANIMATE_CLASSW);
    plan.style |= ACS_TRANSPARENT | (bool_of(c, "Center", true) ? ACS_CENTER : 0);
    if (!create_control_window(control, args, plan)) return;
    // The shell's own clips, by the numbers it stores them under.
    struct Clip { const char* name; int resource; };
    static const Clip clips[] = {{"aviFindFolder", 150}, {"aviFindFile", 151}, {"aviFindComputer", 152},
                                 {"aviCopyFiles", 160},  {"aviCopyFile", 161}, {"aviRecycleFile", 162},
                                 {"aviEmptyRecycle", 163}, {"aviDeleteFile", 164}};
    std::string common = ident_of(c, "CommonAVI");
    std::u16string file = text_of(c, "FileName");
    bool opened = false;
    // A CommonAVI name found in the table is opened from shell32's resources by its number; opened
    // records whether that succeeded.
    for (auto const& clip : clips)
        if (common == clip.name)
            opened = SendMessageW(control.window, ACM_OPENW, reinterpret_cast<WPARAM>(GetModuleHandleW(L"shell32.dll")),
                                  reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(clip.resource)));
    // FileName is tried only when no common clip was opened, whether because the name matched
    // nothing or because the open failed.
    if (!opened && !file.empty()) opened = SendMessageW(control.window, ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide(file).c_str()));
    // A wParam of -1 repeats playback indefinitely. The range runs from frame 0 to 0xFFFF, the end
    // of the clip. Playback starts only when a clip opened and Active is true.
    if (opened && bool_of(c, "Active", false)) SendMessageW(control.window, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xFFFF));
}

// ---- tree views ----

void insert_nodes(HWND tree, HTREEITEM parent, const std::vector<forms::TreeNode>& nodes) {
    // Depth-first: each node is inserted under parent at the end, followed by its children. A node
    // that fails to insert takes its whole subtree with it. The text buffer lives until
    // TVM_INSERTITEMW returns.
    for (auto const& node : nodes) {
        std::wstring text = wide(node.text);
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = text.data();
        insert.item.iImage = node.image_index;
        insert.item.iSelectedImage = node.selected_index;
        HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        if (item) insert_nodes(tree, item, node.children);
    }
}

void create_tree_view(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    // Lines, root lines and buttons default to on. Labels are editable unless ReadOnly is set, and
    // a client edge is drawn unless BorderStyle is bsNone.
    WindowPlan plan = WindowPlan::from_form(c, WC_TREEVIEWW);
    plan.style |= WS_TABSTOP | TVS_SHOWSELALWAYS;
    if (bool_of(c, "ShowLines", true)) plan.style |= TVS_HASLINES;
    if (bool_of(c, "ShowRoot", true)) plan.style |= TVS_LINESATROOT;
    if (bool_of(c, "ShowButtons", true)) plan.style |= TVS_HASBUTTONS;
    if (!bool_of(c, "ReadOnly", false)) plan.style |= TVS_EDITLABELS;
    if (bool_of(c, "CheckBoxes", false)) plan.style |= TVS_CHECKBOXES;
    if (ident_of(c, "BorderStyle") != "bsNone") plan.ex_style |= WS_EX_CLIENTEDGE;
    if (!create_control_window(control, args, plan)) return;
    // Both property names are tried. When a form holds both, both node lists are inserted at the
    // root.
    for (const char* property : {"Items.NodeData", "Items.Data"})
        if (const forms::Property* data = forms::find_property(c, property))
            if (auto nodes = forms::decode_tree_property(*data)) insert_nodes(control.window, TVI_ROOT, nodes.value());
}

// ---- check list boxes ----

void create_check_list(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    // The check list is a report-mode list view with one hidden column and check boxes.
    WindowPlan plan = WindowPlan::from_form(c, WC_LISTVIEWW);
    plan.style |= WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    plan.ex_style |= WS_EX_CLIENTEDGE;
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                 LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // The column leaves room for a vertical scroll bar plus 4 pixels. For example, a 200-pixel
    // control with a 17-pixel scroll bar gives a 179-pixel column.
    column.cx = plan.width - GetSystemMetrics(SM_CXVSCROLL) - 4;
    SendMessageW(control.window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    int index = 0;
    // Empty lines are skipped; index counts only the items actually inserted.
    for (auto const& line : non_empty_lines(lines_of(c, "Items.Strings"))) {
        std::wstring text = wide(line);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = index++;
        item.pszText = text.data();
        SendMessageW(control.window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// The checked items' texts, as a "|" list, go to the bound variable.
LRESULT check_list_notify(Control& control, ControlHost& host, const NMHDR& header) {
    // Only item changes outside binding count, so checks set by bind_check_list are not written
    // back.
    if (header.code != LVN_ITEMCHANGED || host.binding()) return 0;
    auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    // Changes that leave the state image alone, such as selection or focus, are ignored; only
    // check-box toggles go on.
    if (!(change.uChanged & LVIF_STATE) || ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) == 0) return 0;
    std::u16string checked;
    auto count = static_cast<int>(SendMessageW(control.window, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The state image index sits in bits 12 to 15. Shifting gives the 1-based index, and
        // subtracting one gives 0 for unchecked and 1 for checked. For example, 0x2000 shifts to
        // 2, which gives 1, so the item is checked.
        if (((SendMessageW(control.window, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) >> 12) - 1) != 1) continue;
        // Item texts longer than the 512-character buffer are cut short.
        wchar_t text[512] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 512;
        SendMessageW(control.window, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        if (!checked.empty()) checked += u'|';
        checked += std::u16string(text, text + wcslen(text));
    }
    // The full list is written on every toggle, for example "a|c". When nothing is checked, the
    // empty text is written.
    host.write_variable(control, checked, u"CheckListBox1ClickCheck");
    return 0;
}

// An absent binding leaves the checks alone. The bound "|" list is matched case-insensitively
// against each item's text, and any item not named is unchecked.
void bind_check_list(Control& control, ControlHost&, BindContext& context) {
    std::optional<std::u16string> bound = read_binding(context.variables, control.hint);
    if (!bound) return;
    std::vector<std::u16string> wanted = split(*bound, u'|');
    auto count = static_cast<int>(SendMessageW(control.window, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 512;
        SendMessageW(control.window, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        std::u16string name(text, text + wcslen(text));
        bool on = std::any_of(wanted.begin(), wanted.end(), [&](auto const& w) { return equals_ignore_case(w, name); });
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        // State image 2 is the checked box and 1 the empty one, matching the decoding in
        // check_list_notify.
        state.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
        SendMessageW(control.window, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
    }
}

// TAnimate has no binding or events. The tree view's bind and notify handlers are the ones in
// component_tree.cpp.
const ControlClass k_classes[] = {
    {.name = "TTrackBar", .create = create_track_bar, .bind = bind_track_bar, .scroll = track_bar_scroll},
    {.name = "TUpDown", .create = create_up_down, .bind = bind_up_down, .scroll = up_down_scroll},
    {.name = "TAnimate", .create = create_animate},
    {.name = "TTreeView", .create = create_tree_view, .bind = bind_tree_view, .notify = tree_view_notify},
    {.name = "TCheckListBox", .create = create_check_list, .bind = bind_check_list, .notify = check_list_notify},
};

}  // namespace

std::span<const ControlClass> common_classes() { return k_classes; }

}  // namespace kv::wizard::win32
