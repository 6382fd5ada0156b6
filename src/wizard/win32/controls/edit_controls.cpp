// Single-line edits, masked edits and memos: texts the user types into bound variables.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"
#include "wizard/win32/controls/support_files.h"

#include "base/text.h"
#include "wizard/binding.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>

namespace kv::wizard::win32 {

namespace {

// A MaxLength of zero or less, or none at all, leaves the edit control's own limit in place.
void limit_length(Control& control, const forms::Component& c) {
    if (int64_t limit = int_of(c, "MaxLength", 0); limit > 0)
        SendMessageW(control.window, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
}

// Styles shared by edits and memos; any BorderStyle other than bsNone, including a missing one,
// gives the sunken client edge.
WindowPlan edit_spec(const forms::Component& c) {
    WindowPlan plan = WindowPlan::from_form(c, WC_EDITW);
    plan.style |= WS_TABSTOP;
    if (bool_of(c, "ReadOnly", false)) plan.style |= ES_READONLY;
    if (ident_of(c, "BorderStyle") != "bsNone") plan.ex_style |= WS_EX_CLIENTEDGE;
    std::string case_rule = ident_of(c, "CharCase");
    // CharCase values other than these two leave the typed case alone.
    if (case_rule == "ecUpperCase") plan.style |= ES_UPPERCASE;
    if (case_rule == "ecLowerCase") plan.style |= ES_LOWERCASE;
    return plan;
}

void create_edit(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = edit_spec(c);
    plan.style |= ES_AUTOHSCROLL;
    // Only a PasswordChar that is present and not empty hides the typed text.
    if (value_of(c, "PasswordChar") && !text_of(c, "PasswordChar").empty() && text_of(c, "PasswordChar") != u"\0")
        plan.style |= ES_PASSWORD;
    bool masked = args.component.class_name == "TMaskEdit";
    // A masked edit with no Text property shows its EditText instead; plain edits always read
    // Text.
    plan.text = text_of(c, masked && !value_of(c, "Text") ? "EditText" : "Text");
    if (create_control_window(control, args, plan)) limit_length(control, c);
}

void create_memo(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = edit_spec(c);
    plan.style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
    std::string bars = ident_of(c, "ScrollBars");
    if (bars == "ssVertical" || bars == "ssBoth") plan.style |= WS_VSCROLL;
    if (bars == "ssHorizontal" || bars == "ssBoth") plan.style |= WS_HSCROLL;
    // A multiline edit wraps unless ES_AUTOHSCROLL is set, so WordWrap, which defaults to true, is
    // turned off by adding that style.
    if (!bool_of(c, "WordWrap", true)) plan.style |= ES_AUTOHSCROLL;
    plan.text = lines_of(c, "Lines.Strings");
    if (create_control_window(control, args, plan)) limit_length(control, c);
}

// Remembers that folder completion is attached, so later binds do not call SHAutoComplete again.
struct EditState : ControlState {
    bool completes_folders = false;
};

// A destination field (Tag 2), and a mirror field (Tag 100) bound to another control of the
// page, complete folder names as the user types, once the page's controls all exist.
void complete_folders(Control& control, ControlHost& host) {
    // The state is made on the first bind; if the control already holds another kind of state,
    // state_as gives null and nothing is attached.
    if (!control.state) control.state = std::make_unique<EditState>();
    auto* state = control.state_as<EditState>();
    if (!state || state->completes_folders) return;
    // A Tag 100 field counts as a mirror only when its binding name matches, ignoring case, the
    // name of some other control on the page.
    bool mirrors_a_control = control.tag == 100 && !control.hint.empty() &&
                             std::any_of(host.all_controls().begin(), host.all_controls().end(), [&](const Control& other) {
                                 return &other != &control && equals_ignore_case(other.name, control.hint);
                             });
    if (control.tag != 2 && !mirrors_a_control) return;
    // The flag is set only on success, so a failed attempt is tried again at the next bind.
    state->completes_folders = SUCCEEDED(SHAutoComplete(control.window, SHACF_FILESYS_DIRS));
}

void bind_edit(Control& control, ControlHost& host, BindContext& context) {
    // Masked edits share this bind but never get folder completion.
    if (control.type->name == "TEdit") complete_folders(control, host);
    std::u16string text = template_of(context, host.dialog_name(), control.name, control.caption);
    // A bound variable, expanded as a path, replaces the design template; an empty result then
    // falls back to the Tag's default, also expanded as a path.
    if (std::optional<std::u16string> bound = read_binding(context.variables, control.hint))
        text = context.variables.expand_path(*bound);
    if (text.empty() && !edit_default(control.tag).empty()) text = context.variables.expand_path(edit_default(control.tag));
    set_window_text(control.window, text);
}

}  // namespace

// Tag 1 shows the readme, Tag 2 the license from the support folder; without one, a line
// telling the author what to add.
void show_support_text(Control& control, BindContext& context) {
    // Any Tag other than 1 reads the license; bind_multiline_text calls this only for Tags 1 and
    // 2.
    std::u16string_view stem = control.tag == 1 ? u"readme" : u"license";
    // Raises the limit to 1048576 characters so a long readme or license fits; a limit already at
    // least that large is kept.
    if (SendMessageW(control.window, EM_GETLIMITTEXT, 0, 0) < 1048576) SendMessageW(control.window, EM_SETLIMITTEXT, 1048576, 0);
    std::u16string language = context.variables.get(u"LANGUAGE");
    if (auto file = read_support_file(context, support_file_names(context, stem, {u"txt"}))) {
        // Line endings are made uniform in two passes: "a\r\nb\nc" becomes "a\nb\nc" and then
        // "a\r\nb\r\nc", so existing CRLF pairs are not doubled.
        set_window_text(control.window, replace_all(replace_all(file->text, u"\r\n", u"\n"), u"\n", u"\r\n"));
        return;
    }
    std::u16string fallback = u"Add a " + std::u16string(stem) + u"." + language + u".txt or " + std::u16string(stem) +
                              u".txt file to your project as a support file/creative to display it here.";
    std::u16string text = window_text(control.window);
    // The hint goes below any text the bind already put in the memo rather than replacing it.
    set_window_text(control.window, text.empty() ? fallback : text + u"\r\n" + fallback);
}

void bind_multiline_text(Control& control, ControlHost& host, BindContext& context) {
    // Without a binding name the design text is expanded and shaped by memo_text; with one, the
    // template is taken as is and is replaced whenever the variable is set.
    std::u16string text = control.hint.empty()
                              ? memo_text(expand_template(context, host.dialog_name(), control.name, control.caption))
                              : template_of(context, host.dialog_name(), control.name, control.caption);
    if (std::optional<std::u16string> bound = read_binding(context.variables, control.hint))
        text = memo_text(context.variables.expand_path(*bound));
    // Memos without a binding name are read-only, since their edits would have no variable to go
    // to.
    SendMessageW(control.window, EM_SETREADONLY, control.hint.empty(), 0);
    set_window_text(control.window, text);
    // Runs after the text is set, so for Tags 1 and 2 the support file, or the hint, takes over.
    if (control.tag == 1 || control.tag == 2) show_support_text(control, context);
}

namespace {

// A field with a maximum length hands the focus on once it is full (a serial number in parts).
void advance_when_full(Control& control, ControlHost& host) {
    // MaxLength is read from the properties kept for the control, not from the window; if the
    // property repeats, the last one counts.
    const forms::Property* limit = nullptr;
    for (auto const& p : control.properties)
        if (p.name == "MaxLength") limit = &p;
    if (!limit || !limit->value.is_integer() || limit->value.integer <= 0) return;
    // Moves only when the text is exactly at the limit and this field has the focus; with
    // MaxLength 5, typing the fifth character moves to the next tab stop.
    if (GetWindowTextLengthW(control.window) != limit->value.integer || GetFocus() != control.window) return;
    // GetNextDlgTabItem with FALSE searches forward and can wrap back to this same control, which
    // is ignored.
    if (HWND next = GetNextDlgTabItem(host.host_window(), control.window, FALSE); next && next != control.window) SetFocus(next);
}

void edit_command(Control& control, ControlHost& host, int code) {
    // Changes made while binding are skipped so the text the bind puts in is not written back to
    // its variable.
    if (code != EN_CHANGE || host.binding()) return;
    bool masked = control.type->name == "TMaskEdit";
    host.write_variable(control, window_text(control.window), masked ? u"MaskEdit1Change" : u"Edit1Change");
    // Masked edits never advance the focus.
    if (!masked) advance_when_full(control, host);
}

void memo_command(Control& control, ControlHost& host, int code) {
    // Line breaks are stored as a marker: "a\r\nb" is written as "a$NEWLINE$b".
    if (code == EN_CHANGE && !host.binding())
        host.write_variable(control, replace_all(window_text(control.window), u"\r\n", u"$NEWLINE$"), u"Memo1Change");
}

const ControlClass k_classes[] = {
    {.name = "TEdit", .create = create_edit, .bind = bind_edit, .command = edit_command},
    {.name = "TMaskEdit", .create = create_edit, .bind = bind_edit, .command = edit_command},
    {.name = "TMemo", .create = create_memo, .bind = bind_multiline_text, .command = memo_command},
};

}  // namespace

std::span<const ControlClass> edit_classes() { return k_classes; }

}  // namespace kv::wizard::win32
