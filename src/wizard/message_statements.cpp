/*
 * Runs the three user-facing script statements: each handler reads its slots from the statement
 * context, maps the script's numbers to enum values and then, unless the variables say the setup
 * is silent, calls the UserSurface. The owner window comes from the WINDOWHANDLE variable and the
 * tooltip from TITLE, and TrayState records whether the window was sent to the tray.
 */
#include "wizard/message_statements.h"

#include "base/numbers.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

#include <algorithm>

namespace kv::wizard {

namespace {

using script::slot_number;
using script::StatementContext;

// The current non-modal window, which owns the boxes and goes to the tray.
uintptr_t current_window(StatementContext& context) {
    // A missing or unparsable WINDOWHANDLE gives 0, which the surface takes as no owner.
    return static_cast<uintptr_t>(parse_int64(context.variables().get(u"WINDOWHANDLE")).value_or(0));
}

void message_box(StatementContext& context, UserSurface& surface) {
    // Slot numbers are looked up once, on the first call, and kept for the rest of the process.
    static const int caption = slot_number(u"MessageBox", u"caption"), text = slot_number(u"MessageBox", u"text"),
                     icon = slot_number(u"MessageBox", u"icon"), buttons = slot_number(u"MessageBox", u"buttons"),
                     result = slot_number(u"MessageBox", u"result");
    std::u16string shown_caption = context.translated_text(caption), shown_text = context.translated_text(text);
    MessageIcon shown_icon = message_icon(to_int32(context.text(icon)));
    MessageButtons shown_buttons = message_buttons(to_int32(context.text(buttons)));
    // A silent setup returns after reading the slots, so no box is shown and the result variable
    // keeps its old value.
    if (context.variables().silent()) return;
    MessageAnswer answer = surface.message_box(current_window(context), shown_caption, shown_text, shown_icon, shown_buttons);
    std::u16string variable = context.variable(result);
    // Nothing is stored when the script named no result variable or the surface reported no
    // answer.
    if (!variable.empty() && answer != MessageAnswer::None) context.set_result(variable, answer_text(answer));
}

void message_balloon(StatementContext& context, UserSurface& surface) {
    static const int title = slot_number(u"MessageBalloon", u"title"), text = slot_number(u"MessageBalloon", u"text"),
                     icon = slot_number(u"MessageBalloon", u"icon"), timeout = slot_number(u"MessageBalloon", u"timeout");
    std::u16string shown_title = context.translated_text(title), shown_text = context.translated_text(text);
    BalloonIcon shown_icon = balloon_icon(to_int32(context.text(icon)));
    int seconds = balloon_seconds(to_int32(context.text(timeout)));
    if (context.variables().silent()) return;
    // The balloon's tooltip is the TITLE variable, the same tooltip System Tray uses.
    surface.show_balloon(shown_title, shown_text, shown_icon, seconds, context.variables().get(u"TITLE"));
}

// Each slot acts only when it is exactly "TRUE"; the steps run in slot order.
void system_tray(StatementContext& context, UserSurface& surface, TrayState& tray) {
    static const int hide = slot_number(u"System Tray", u"hide-to-tray"), show_icon = slot_number(u"System Tray", u"show-icon"),
                     restore = slot_number(u"System Tray", u"restore"), remove = slot_number(u"System Tray", u"remove-icon");
    bool silent = context.variables().silent();
    uintptr_t window = current_window(context);
    std::u16string tooltip = context.variables().get(u"TITLE");
    // In silent mode the window is still hidden and marked as being in the tray; only the icon is
    // left out.
    if (context.raw(hide) == u"TRUE") {
        if (!silent) surface.show_tray_icon(window, tooltip);
        surface.hide_window(window);
        tray.minimized_to_tray = true;
    }
    if (context.raw(show_icon) == u"TRUE" && !silent) surface.show_tray_icon(window, tooltip);
    bool restore_now = context.raw(restore) == u"TRUE";
    // Removing the icon also brings the window back, so the window does not stay hidden once its
    // icon is gone.
    if (context.raw(remove) == u"TRUE") {
        surface.remove_tray_icon();
        restore_now = true;
    }
    if (restore_now) {
        surface.restore_window(window);
        tray.minimized_to_tray = false;
    }
}

}  // namespace

MessageIcon message_icon(int number) {
    switch (number) {
    case 1: return MessageIcon::Question;
    case 2: return MessageIcon::Warning;
    case 3: return MessageIcon::Error;
    default: return MessageIcon::Information;
    }
}

// Number 1 falls into the default case, so it gives OK alone, like any unknown number.
MessageButtons message_buttons(int number) {
    switch (number) {
    case 0: return MessageButtons::AbortRetryIgnore;
    case 2: return MessageButtons::OkCancel;
    case 3: return MessageButtons::RetryCancel;
    case 4: return MessageButtons::YesNo;
    case 5: return MessageButtons::YesNoCancel;
    default: return MessageButtons::Ok;
    }
}

BalloonIcon balloon_icon(int number) {
    if (number == 1) return BalloonIcon::Warning;
    if (number == 2) return BalloonIcon::Error;
    return BalloonIcon::Information;
}

// None and any value outside the listed cases yield an empty view, which message_box never stores.
std::u16string_view answer_text(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Ok: return u"OK";
    case MessageAnswer::Cancel: return u"CANCEL";
    case MessageAnswer::Abort: return u"ABORT";
    case MessageAnswer::Retry: return u"RETRY";
    case MessageAnswer::Ignore: return u"IGNORE";
    case MessageAnswer::Yes: return u"YES";
    case MessageAnswer::No: return u"NO";
    case MessageAnswer::None: break;
    }
    return {};
}

// For example 5 gives 10, 20 stays 20 and 45 gives 30.
int balloon_seconds(int requested) { return std::clamp(requested, 10, 30); }

void add_message_statements(script::StatementHandlers& handlers, UserSurface& surface, TrayState& tray) {
    // The lambdas hold references to the surface and the tray, not copies.
    handlers.add(u"MessageBox", [&surface](StatementContext& context) { message_box(context, surface); });
    handlers.add(u"MessageBalloon", [&surface](StatementContext& context) { message_balloon(context, surface); });
    handlers.add(u"System Tray", [&surface, &tray](StatementContext& context) { system_tray(context, surface, tray); });
}

}  // namespace kv::wizard
