// Push buttons, check boxes and radio buttons.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/text.h"
#include "wizard/binding.h"

#include <commctrl.h>

namespace kv::wizard::win32 {

namespace {

// The Default property picks the default-button style. The host is told about the default button
// only when the window was actually created.
void create_push_button(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_BUTTONW);
    bool is_default = bool_of(c, "Default", false);
    plan.style |= WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (bool_of(c, "WordWrap", false)) plan.style |= BS_MULTILINE;
    plan.text = text_of(c, "Caption");
    if (create_control_window(control, args, plan) && is_default) args.host.set_default_button(control.window);
}

// Check boxes and radio buttons share this code; kind is BS_AUTOCHECKBOX or BS_AUTORADIOBUTTON.
void create_toggle(Control& control, const CreateArgs& args, DWORD kind) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_BUTTONW);
    plan.style |= WS_TABSTOP | kind;
    // Left justification in either AlignmentX or Alignment places the text to the left of the box.
    if (ident_of(c, "AlignmentX") == "taLeftJustify" || ident_of(c, "Alignment") == "taLeftJustify") plan.style |= BS_LEFTTEXT;
    if (bool_of(c, "WordWrap", false)) plan.style |= BS_MULTILINE;
    plan.text = text_of(c, "Caption");
    if (!create_control_window(control, args, plan)) return;
    // The check is sent after creation because BM_SETCHECK needs the window. Either a true Checked
    // or a State of cbChecked checks it.
    if (bool_of(c, "Checked", false) || ident_of(c, "State") == "cbChecked")
        SendMessageW(control.window, BM_SETCHECK, BST_CHECKED, 0);
}

void create_check_box(Control& control, const CreateArgs& args) { create_toggle(control, args, BS_AUTOCHECKBOX); }
void create_radio_button(Control& control, const CreateArgs& args) { create_toggle(control, args, BS_AUTORADIOBUTTON); }

bool is_checked(HWND window) { return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The caption is bound first. When no bound value exists, the check state is left as it is;
// otherwise is_true of the value decides it.
void bind_toggle(Control& control, ControlHost& host, BindContext& context) {
    bind_caption(control, host, context);
    if (std::optional<std::u16string> bound = read_binding(context.variables, control.hint))
        SendMessageW(control.window, BM_SETCHECK, is_true(*bound) ? BST_CHECKED : BST_UNCHECKED, 0);
}

void check_box_command(Control& control, ControlHost& host, int code) {
    // Nothing is written while the host is binding, so values pushed into controls during binding
    // are not written back. The state is written as "True" or "False".
    if (code == BN_CLICKED && !host.binding()) host.write_variable(control, bool_text(is_checked(control.window)), u"CheckBox1Click");
}

// A click on one radio button unchecks its group: every radio button writes its state.
void radio_button_command(Control& control, ControlHost& host, int code) {
    if (code != BN_CLICKED || host.binding()) return;
    // Every radio button of the same type that has a window writes its current state, whether or
    // not it shares a group with the clicked one.
    for (auto const& radio : host.all_controls())
        if (radio.type == control.type && radio.window)
            host.write_variable(radio, bool_text(is_checked(radio.window)), u"RadioButton1Click");
}

// Maps form class names to their handlers; TButton and TBitBtn share the same push-button
// handlers.
const ControlClass k_classes[] = {
    {.name = "TButton", .create = create_push_button, .bind = bind_caption, .command = click_on_command},
    {.name = "TBitBtn", .create = create_push_button, .bind = bind_caption, .command = click_on_command},
    {.name = "TRzCheckBox", .create = create_check_box, .bind = bind_toggle, .command = check_box_command},
    {.name = "TRzRadioButton", .create = create_radio_button, .bind = bind_toggle, .command = radio_button_command},
};

}  // namespace

std::span<const ControlClass> button_classes() { return k_classes; }

}  // namespace kv::wizard::win32
