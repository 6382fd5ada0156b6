// Page controls and their tab sheets: a tab control whose sheets are containers, one shown at
// a time.
#include "wizard/win32/controls/containers.h"
#include "wizard/win32/controls/families.h"

#include "base/text.h"
#include "base/win32/wide.h"
#include "wizard/binding.h"

#include <commctrl.h>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// create_tab_sheet appends each sheet's window as it is made, and select_sheet and bind_tab_sheet
// look sheets up by their position here.
struct PagesState : ControlState {
    std::vector<HWND> sheets;  // in tab order
};

// Searches the host's controls for the one whose window is `tab`; gives nullptr when there is
// none.
PagesState* pages_of(ControlHost& host, HWND tab) {
    for (auto& control : host.all_controls())
        if (control.window == tab) return control.state_as<PagesState>();
    return nullptr;
}

// Shows only the sheet at `index` and hides the rest; an index past the end hides them all.
void select_sheet(HWND tab, PagesState& pages, int index) {
    SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (size_t i = 0; i < pages.sheets.size(); ++i)
        ShowWindow(pages.sheets[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

void create_page_control(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_TABCONTROLW);
    plan.style |= WS_TABSTOP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    plan.ex_style |= WS_EX_CONTROLPARENT;
    if (bool_of(c, "MultiLine", false)) plan.style |= TCS_MULTILINE;
    if (ident_of(c, "TabPosition") == "tpBottom") plan.style |= TCS_BOTTOM;
    auto state = std::make_unique<PagesState>();
    PagesState* pages = state.get();
    // The state is attached before children are created, so each TTabSheet can find it through
    // pages_of while it is being built.
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    // Children are made with the tab control as parent; each tab sheet appends itself to
    // pages->sheets.
    args.host.create_children(c, control.window, args.font);
    std::u16string active = text_of(c, "ActivePage");
    int index = 0;
    // Children are paired with sheets by position, up to the shorter count. If no child name
    // matches ActivePage, the first sheet is shown; if several match, the last one wins.
    for (size_t i = 0; i < c.children.size() && i < pages->sheets.size(); ++i)
        if (equals_ignore_case(from_utf8(c.children[i].name), active)) index = static_cast<int>(i);
    // With no sheets, no tab is selected.
    if (!pages->sheets.empty()) select_sheet(control.window, *pages, index);
}

LRESULT page_control_notify(Control& control, ControlHost&, const NMHDR& header) {
    if (header.code == TCN_SELCHANGE)
        select_sheet(control.window, *control.state_as<PagesState>(),
                     static_cast<int>(SendMessageW(control.window, TCM_GETCURSEL, 0, 0)));
    return 0;
}

void insert_tab(HWND tab, int index, std::u16string_view caption) {
    // The wide copy stays alive until the message returns; pszText needs a mutable pointer, hence
    // data().
    std::wstring text = wide(caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void create_tab_sheet(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    // A tab sheet's parent window is the page control's tab window.
    PagesState* pages = pages_of(args.host, args.parent);
    if (!pages) return;  // a sheet outside a page control has nowhere to go
    std::u16string caption = text_of(c, "Caption");
    // The new tab goes at the end; its index equals the number of sheets recorded so far.
    insert_tab(args.parent, static_cast<int>(pages->sheets.size()), caption);
    // The sheet fills the tab control's display area, whatever the form says.
    RECT area;
    GetClientRect(args.parent, &area);
    // With FALSE, TCM_ADJUSTRECT shrinks the client rectangle to the display area below or above
    // the tabs.
    SendMessageW(args.parent, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    WindowPlan plan = WindowPlan::from_form(c, k_container_class);
    // Sheets start hidden; select_sheet shows the chosen one once all sheets exist.
    plan.style &= ~static_cast<DWORD>(WS_VISIBLE);
    plan.style |= WS_CLIPCHILDREN;
    plan.ex_style |= WS_EX_CONTROLPARENT;
    plan.left = area.left;
    plan.top = area.top;
    plan.width = area.right - area.left;
    plan.height = area.bottom - area.top;
    auto look = std::make_unique<ContainerLook>();
    look->colour = colour_of(c, "Color", GetSysColor(COLOR_BTNFACE));
    if (create_container(control, args, plan, std::move(look))) {
        // The caption is kept unexpanded, so each bind can expand the template again with the
        // current variables.
        control.caption = caption;
        pages->sheets.push_back(control.window);
    }
}

void bind_tab_sheet(Control& control, ControlHost& host, BindContext& context) {
    HWND tab = GetParent(control.window);
    PagesState* pages = pages_of(host, tab);
    if (!pages) return;
    // Tabs and sheets are appended in step, so a sheet's place in sheets is also its tab's index.
    auto index = std::find(pages->sheets.begin(), pages->sheets.end(), control.window) - pages->sheets.begin();
    std::wstring text = wide(expand_template(context, host.dialog_name(), control.name, control.caption));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(tab, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

const ControlClass k_classes[] = {
    {.name = "TPageControl", .create = create_page_control, .notify = page_control_notify},
    {.name = "TTabSheet", .create = create_tab_sheet, .bind = bind_tab_sheet},
};

}  // namespace

std::span<const ControlClass> page_classes() { return k_classes; }

}  // namespace kv::wizard::win32
