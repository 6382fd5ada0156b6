// The statements that talk to the user outside the wizard's pages: "MessageBox" asks and stores
// the button pressed, "MessageBalloon" shows a balloon at the tray icon, "System Tray" moves the
// current progress window into the notification area and back. The windows themselves are
// behind UserSurface, so that the rules here are tested without a screen.
#pragma once

#include "script/statement_context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::wizard {

enum class MessageIcon { Information, Question, Warning, Error };
enum class MessageButtons { AbortRetryIgnore, Ok, OkCancel, RetryCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Abort, Retry, Ignore, Yes, No, None };
enum class BalloonIcon { Information, Warning, Error };

// Icon numbers 0 to 3 and button numbers 0 to 5 as a script writes them; other icon numbers
// give the information icon, other button numbers the OK button alone.
MessageIcon message_icon(int number);
MessageButtons message_buttons(int number);
// Balloon icons 0 to 2; other numbers give the information icon.
BalloonIcon balloon_icon(int number);
// The text a pressed button leaves in the answer variable ("OK", "CANCEL" ...); empty for None.
std::u16string_view answer_text(MessageAnswer answer);
// A balloon stays between 10 and 30 seconds.
int balloon_seconds(int requested);

// Whether the wizard lives in the tray: set when its window went there, cleared when it came
// back (by "System Tray" or a click on the tray icon).
struct TrayState {
    bool minimized_to_tray = false;
};

class UserSurface {
public:
    virtual ~UserSurface() = default;
    // A standard message box owned by `owner` (0: none), with the task bar button paused (red
    // for an error box with OK alone) while it is open.
    virtual MessageAnswer message_box(uintptr_t owner, std::u16string_view caption, std::u16string_view text,
                                      MessageIcon icon, MessageButtons buttons) = 0;
    // Shows the tray icon with the tooltip and a balloon at it.
    virtual void show_balloon(std::u16string_view title, std::u16string_view text, BalloonIcon icon, int seconds,
                              std::u16string_view tooltip) = 0;
    // The tray icon with its tooltip, and the window's task bar overlay that says the wizard is
    // in the tray.
    virtual void show_tray_icon(uintptr_t window, std::u16string_view tooltip) = 0;
    virtual void remove_tray_icon() = 0;
    virtual void hide_window(uintptr_t window) = 0;
    // Shows, raises, restores and activates the window.
    virtual void restore_window(uintptr_t window) = 0;
};

// Registers "MessageBox", "MessageBalloon" and "System Tray"; the surface and the tray state
// must outlive the handlers.
void add_message_statements(script::StatementHandlers& handlers, UserSurface& surface, TrayState& tray);

}  // namespace kv::wizard
