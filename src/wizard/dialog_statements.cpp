/*
 * Registers the handlers of the "Display Dialog" and "Hide Dialog" script statements, and finds
 * the dialogs a script can show. Each dialog is keyed by the decimal index of its "Display Dialog"
 * statement, so dialogs_to_load and display_dialog agree on keys. State shared between calls lives
 * in the DialogLayer: to_unbind holds a key waiting to be unbound at the next display,
 * last_displayed the latest key, and current_non_modal the window of a dialog shown without
 * waiting. A modal display queues its own key for unbinding, while Hide Dialog queues the last
 * displayed one.
 */
#include "wizard/dialog_statements.h"

#include "base/numbers.h"
#include "base/text.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

namespace kv::wizard {

namespace {

// Script variable that both statements set: the non-modal window's number, or "0" when no such
// window is current.
constexpr std::u16string_view k_window_handle = u"WINDOWHANDLE";

// Slot numbers of the "Display Dialog" parameters, looked up by name.
struct DisplaySlots {
    int result = script::slot_number(u"Display Dialog", u"result");
    int modal = script::slot_number(u"Display Dialog", u"modal");
    int skip_variable = script::slot_number(u"Display Dialog", u"skip-variable");
    int skip_value = script::slot_number(u"Display Dialog", u"skip-value");
};
// The function-local static fills the slot numbers once, on the first call, and later calls reuse
// them.
const DisplaySlots& slots() {
    static const DisplaySlots numbers;
    return numbers;
}

// The skip test: a dialog is passed over when its skip variable holds the skip value's truth.
bool skipped(script::StatementContext& context) {
    // Raw slot text, not evaluated: the name of the variable. An empty name means the dialog is
    // never skipped.
    std::u16string variable = context.raw(slots().skip_variable);
    if (variable.empty()) return false;
    std::u16string stripped = script::strip_reference(variable);
    // When stripping yields nothing, the name is used as written.
    if (!stripped.empty()) variable = stripped;
    // Only truth is compared. A skip value that is not true skips the dialog while the variable is
    // also not true.
    return is_true(context.variables().get(variable)) == is_true(context.text(slots().skip_value));
}

// Inside a wizard loop the answer decides where the loop goes next; other answers (a named
// control, a page shown without waiting) leave the direction of travel as it was.
void tell_wizard_loop(script::StatementContext& context, int code) {
    using Move = script::Interpreter::WizardMove;
    // Any code other than these three leaves the wizard loop's direction unchanged.
    if (code == k_code_next) context.interpreter().wizard_move(Move::Forward);
    else if (code == k_code_back) context.interpreter().wizard_move(Move::Backward);
    else if (code == k_code_cancel) context.interpreter().wizard_move(Move::Cancel);
}

// Variables and language are attached before the skip test, so they are set even for a skipped
// dialog. A key queued earlier is unbound before the new one is bound.
void display_dialog(script::StatementContext& context, DialogLayer& dialogs) {
    script::Variables& variables = context.variables();
    dialogs.attach(&variables);
    dialogs.set_language(context.interpreter().translator(), &context.interpreter().text());
    if (skipped(context)) return;
    if (!dialogs.to_unbind.empty()) {
        dialogs.UnbindDialog(dialogs.to_unbind);
        dialogs.to_unbind.clear();
    }
    // Statement 7 gets the key "7", the same number dialogs_to_load reports as its index.
    std::u16string key = to_text(static_cast<int64_t>(context.index()));
    dialogs.last_displayed = key;
    dialogs.bind_behind_current(key);

    bool silent = variables.silent();
    ShowResult shown;
    if (is_true(context.text(slots().modal))) {
        shown = dialogs.ShowDialog(key, ShowMode::Modal, silent);
        // After a modal show, no window is current, and the key waits in to_unbind until the next
        // display.
        variables.set(k_window_handle, u"0", u"Display Dialog");
        dialogs.to_unbind = key;
    } else {
        shown = dialogs.ShowDialog(key, ShowMode::NonModal, silent);
        // A silent run has no window to name.
        variables.set(k_window_handle, to_text(static_cast<int64_t>(shown.window)), u"Display Dialog");
        dialogs.current_non_modal = shown.window;
        // Forcing this code keeps tell_wizard_loop from moving the loop, and the result reports a
        // non-modal show.
        shown.code = k_code_not_modal;
    }
    tell_wizard_loop(context, shown.code);
    // The raw slot holds the name of the result variable. When it is empty, nothing is stored.
    std::u16string result = context.raw(slots().result);
    if (!result.empty()) context.set_result(result, result_text(shown.code, shown.name));
}

// Hiding queues the last displayed key for unbinding at the next display, and clears the current
// non-modal window and its handle.
void hide_dialog(script::StatementContext& context, DialogLayer& dialogs) {
    dialogs.attach(&context.variables());
    dialogs.HideCurrentDialog();
    dialogs.to_unbind = dialogs.last_displayed;
    dialogs.current_non_modal = 0;
    context.variables().set(k_window_handle, u"0", u"Hide Dialog");
}

}  // namespace

std::vector<DialogToLoad> dialogs_to_load(const script::Payload& payload) {
    script::ParameterSource parameters(payload.parameters);
    std::vector<DialogToLoad> dialogs;
    std::vector<script::Flow> flows = script::statement_flows(payload.names);
    for (size_t i = 0; i < payload.statement_count(); ++i) {
        // marks may be shorter than the statement list, and a statement with no mark counts as
        // runnable.
        bool commented_out = i < payload.marks.size() && payload.marks[i] == u"C";
        if (flows[i] != script::Flow::Dialog || commented_out) continue;
        // Parameter 1 of the statement's identifier, or empty text when it has none.
        dialogs.push_back({i, parameters.get_or_empty(payload.identifiers[i], 1)});
    }
    return dialogs;
}

void add_dialog_statements(script::StatementHandlers& handlers, DialogLayer& dialogs) {
    // The lambdas capture dialogs by reference, so the DialogLayer must outlive the handlers.
    handlers.add(u"Display Dialog", [&dialogs](script::StatementContext& context) { display_dialog(context, dialogs); });
    handlers.add(u"Hide Dialog", [&dialogs](script::StatementContext& context) { hide_dialog(context, dialogs); });
}

}  // namespace kv::wizard
