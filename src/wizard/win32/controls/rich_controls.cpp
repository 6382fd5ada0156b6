// Rich edits and the HTML view, which is a read-only rich edit fed with the HTML subset of
// html_text.h. The view follows links to other pages and a page's meta refresh itself; sounds
// are played, programs started, web and mail links opened with the shell.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/win32/files.h"
#include "base/win32/wide.h"
#include "wizard/binding.h"
#include "wizard/html_text.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <richedit.h>
#include <shellapi.h>


namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// The newest rich edit the system has.
const wchar_t* rich_edit_class() {
    static const wchar_t* name = [] {
        if (LoadLibraryW(L"msftedit.dll")) return L"RICHEDIT50W";
        LoadLibraryW(L"riched20.dll");
        return L"RichEdit20W";
    }();
    return name;
}

WindowPlan rich_spec(const forms::Component& c) {
    WindowPlan plan = WindowPlan::from_form(c, rich_edit_class());
    plan.style |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
    if (bool_of(c, "ReadOnly", false)) plan.style |= ES_READONLY;
    if (ident_of(c, "BorderStyle") != "bsNone") plan.ex_style |= WS_EX_CLIENTEDGE;
    return plan;
}

void create_rich_edit(Control& control, const CreateArgs& args) {
    WindowPlan plan = rich_spec(args.component);
    plan.text = lines_of(args.component, "Lines.Strings");
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, EM_SETEVENTMASK, 0, ENM_CHANGE);
}

void rich_edit_command(Control& control, ControlHost& host, int code) {
    if (code == EN_CHANGE && !host.binding())
        host.write_variable(control, replace_all(window_text(control.window), u"\r\n", u"$NEWLINE$"), u"RichEdit1Change");
}

// ---- the HTML view ----

struct HtmlState : ControlState {
    HtmlText document;
    std::u16string page;            // the file shown, when it came from a file
    std::u16string refresh_from;    // the page that asked for a refresh, while its timer runs
    std::u16string refresh_target;  // and the page it goes to
    std::u16string first_page;      // shown first on the next binding: the last page that refreshed
};

constexpr UINT_PTR k_meta_timer = 1;

void apply_format(HWND window, size_t start, size_t length, const CHARFORMAT2W& format) {
    SendMessageW(window, EM_SETSEL, start, start + length);
    SendMessageW(window, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void show_html(Control& control, std::u16string_view html) {
    auto* state = control.state_as<HtmlState>();
    state->document = html_to_text(html);
    HWND window = control.window;
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    set_window_text(window, state->document.text);
    for (auto const& range : state->document.ranges) {
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
        format.dwEffects = (range.style.bold || range.style.heading ? CFE_BOLD : 0) | (range.style.italic ? CFE_ITALIC : 0) |
                           (range.style.underline ? CFE_UNDERLINE : 0);
        if (range.style.heading) {
            // Headings step down from 16 points for the first level.
            format.dwMask |= CFM_SIZE;
            format.yHeight = (std::max(9, 17 - range.style.heading * 2)) * 20;
        }
        apply_format(window, range.start, range.length, format);
    }
    for (auto const& link : state->document.links) {
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_LINK | CFM_COLOR | CFM_UNDERLINE;
        format.dwEffects = CFE_LINK | CFE_UNDERLINE;
        format.crTextColor = GetSysColor(COLOR_HOTLIGHT);
        apply_format(window, link.start, link.length, format);
    }
    SendMessageW(window, EM_SETSEL, 0, 0);
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
}

// A link's file as a full name: relative names are below the folder of the page shown.
std::u16string full_name(const HtmlState& state, const std::u16string& file) {
    bool absolute = file.size() >= 2 && (file[1] == u':' || (file[0] == u'\\' && file[1] == u'\\'));
    return absolute ? file : kv::folder_of(state.page) + file;
}

// Shows a page file; false when it cannot be read. A meta refresh of the page starts its timer.
bool show_page(Control& control, const std::u16string& path) {
    std::optional<std::string> bytes = read_file_bytes(path);
    if (!bytes) return false;
    std::string_view utf8 = *bytes;
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    auto* state = control.state_as<HtmlState>();
    KillTimer(control.window, k_meta_timer);
    state->refresh_from.clear();
    show_html(control, from_utf8(utf8));
    state->page = path;
    if (state->document.refresh) {
        std::u16string target = kv::folder_of(path) + file_of_url(state->document.refresh->url);
        if (kv::win32::file_exists(target)) {
            state->refresh_from = path;
            state->refresh_target = target;
            state->first_page = path;
            SetTimer(control.window, k_meta_timer, UINT(state->document.refresh->seconds) * 1000u, nullptr);
        }
    }
    return true;
}

// The view's own messages: the meta refresh timer, which loads its target when the page that
// asked for it is still shown, and gives the dialog the new page's title.
LRESULT CALLBACK html_view_subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_TIMER && wparam == k_meta_timer) {
        KillTimer(window, k_meta_timer);
        auto* control = reinterpret_cast<Control*>(data);
        auto* state = control->state_as<HtmlState>();
        if (state && !state->refresh_from.empty() && state->page == state->refresh_from &&
            show_page(*control, std::u16string(state->refresh_target)) && !state->document.title.empty())
            SetWindowTextW(GetAncestor(window, GA_ROOT), wide(state->document.title).c_str());
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, html_view_subclass, 0);
    return DefSubclassProc(window, message, wparam, lparam);
}

void create_html_view(Control& control, const CreateArgs& args) {
    WindowPlan plan = rich_spec(args.component);
    plan.style |= ES_READONLY;
    control.state = std::make_unique<HtmlState>();
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, EM_SETEVENTMASK, 0, ENM_LINK);
    SendMessageW(control.window, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(colour_of(args.component, "DefBackground", GetSysColor(COLOR_WINDOW))));
    SetWindowSubclass(control.window, html_view_subclass, 0, reinterpret_cast<DWORD_PTR>(&control));
}

// Tag 1 shows the support folder's index page, in the setup language when there is one; after
// a meta refresh, the page that refreshed comes first.
void bind_html_view(Control& control, ControlHost&, BindContext& context) {
    if (control.tag != 1) return;
    auto* state = control.state_as<HtmlState>();
    std::vector<std::u16string> pages;
    if (!state->first_page.empty()) pages.push_back(state->first_page);
    std::u16string language = context.variables.get(u"LANGUAGE");
    if (!language.empty()) pages.push_back(context.support_folder + u"index." + language + u".htm");
    pages.push_back(context.support_folder + u"index.htm");
    for (auto const& page : pages)
        if (show_page(control, page)) return;
    show_html(control, u"Add an index.htm file to your project to display it here, along with any other additional "
                       u"support/linked files.");
}

void follow_link(Control& control, const std::u16string& url) {
    auto* state = control.state_as<HtmlState>();
    HWND owner = GetAncestor(control.window, GA_ROOT);
    HotSpot spot = hot_spot(url);
    switch (spot.action) {
    case HotSpot::Action::Play:
        PlaySoundW(wide(full_name(*state, spot.file)).c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
        return;
    case HotSpot::Action::Start:
        ShellExecuteW(owner, L"open", wide(full_name(*state, spot.file)).c_str(), wide(spot.parameters).c_str(), nullptr,
                      SW_SHOWNORMAL);
        return;
    case HotSpot::Action::OpenWithShell:
        ShellExecuteW(owner, L"open", wide(spot.file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    case HotSpot::Action::View: break;
    }
    // The view shows pages itself; another local document opens in its own program. An anchor
    // within the page (or a link to nothing) leaves the page as it is.
    std::u16string file = file_of_url(url.substr(0, url.find(u'#')));
    if (file.empty() || file.starts_with(u"file:") || file.starts_with(u"FILE:")) return;
    std::u16string path = full_name(*state, file);
    std::u16string extension = lower(path.substr(std::min(path.size(), path.rfind(u'.'))));
    if (extension == u".htm" || extension == u".html") {
        if (kv::win32::file_exists(path)) show_page(control, path);
    } else if (kv::win32::file_exists(path)) {
        ShellExecuteW(owner, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

LRESULT html_view_notify(Control& control, ControlHost&, const NMHDR& header) {
    if (header.code != EN_LINK) return 0;
    auto& link = reinterpret_cast<const ENLINK&>(header);
    if (link.msg != WM_LBUTTONUP) return 0;
    if (const Link* target = link_at(control.state_as<HtmlState>()->document, static_cast<size_t>(link.chrg.cpMin)))
        follow_link(control, target->target);
    return 0;
}

const ControlClass k_classes[] = {
    {.name = "TRichEdit", .create = create_rich_edit, .bind = bind_multiline_text, .command = rich_edit_command},
    {.name = "THtmlViewer", .create = create_html_view, .bind = bind_html_view, .notify = html_view_notify},
};

}  // namespace

std::span<const ControlClass> rich_classes() { return k_classes; }

}  // namespace kv::wizard::win32
