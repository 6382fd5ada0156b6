// Rich edits and the HTML view, which is a read-only rich edit fed with the HTML subset of
// html_text.h; its links open with the shell.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/text.h"
#include "base/win32/wide.h"
#include "wizard/binding.h"
#include "wizard/html_text.h"

#include <richedit.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
};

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

void create_html_view(Control& control, const CreateArgs& args) {
    WindowPlan plan = rich_spec(args.component);
    plan.style |= ES_READONLY;
    control.state = std::make_unique<HtmlState>();
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, EM_SETEVENTMASK, 0, ENM_LINK);
    SendMessageW(control.window, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(colour_of(args.component, "DefBackground", GetSysColor(COLOR_WINDOW))));
}

std::optional<std::string> read_whole(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(wide(path)), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tag 1 shows the support folder's index page, in the setup language when there is one.
void bind_html_view(Control& control, ControlHost&, BindContext& context) {
    if (control.tag != 1) return;
    std::u16string language = context.variables.get(u"LANGUAGE");
    std::vector<std::u16string> names;
    if (!language.empty()) names.push_back(u"index." + language + u".htm");
    names.push_back(u"index.htm");
    for (auto const& name : names)
        if (std::optional<std::string> bytes = read_whole(context.support_folder + name)) {
            std::string_view utf8 = *bytes;
            if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
            show_html(control, from_utf8(utf8));
            return;
        }
    show_html(control, u"Add an index.htm file to your project to display it here, along with any other additional "
                       u"support/linked files.");
}

LRESULT html_view_notify(Control& control, ControlHost&, const NMHDR& header) {
    if (header.code != EN_LINK) return 0;
    auto& link = reinterpret_cast<const ENLINK&>(header);
    if (link.msg != WM_LBUTTONUP) return 0;
    if (const Link* target = link_at(control.state_as<HtmlState>()->document, static_cast<size_t>(link.chrg.cpMin)))
        ShellExecuteW(GetAncestor(control.window, GA_ROOT), L"open", wide(target->target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

const ControlClass k_classes[] = {
    {.name = "TRichEdit", .create = create_rich_edit, .bind = bind_multiline_text, .command = rich_edit_command},
    {.name = "THtmlViewer", .create = create_html_view, .bind = bind_html_view, .notify = html_view_notify},
};

}  // namespace

std::span<const ControlClass> rich_classes() { return k_classes; }

}  // namespace kv::wizard::win32
