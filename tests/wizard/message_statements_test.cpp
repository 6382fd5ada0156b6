/*
 * Runs the message statements through the script interpreter and checks what they leave behind.
 * Each MessageRun builds a payload from a ScriptFixture, registers the statements against a
 * RecordingSurface and a TrayState, and runs the script at once. The surface takes its modal
 * answers from a queue and records each call as a line of text. The tests compare those lines, the
 * variables and the tray state.
 */
#include "wizard/message_statements.h"
#include "wizard/recording_surface.h"

#include "base/numbers.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace kv::wizard {
namespace {
using testing::RecordingSurface;

using script::testing::ScriptFixture;


// All the work happens in the constructor, so tests only read the members afterwards. store is
// declared before vars, so it is built before vars is bound to it. The silent flag is set both on
// the variables and on the engine services.
struct MessageRun {
    MessageRun(ScriptFixture& script, std::deque<MessageAnswer> answers, bool silent = false) : payload(script.round_trip()), vars(store) {
        surface.answers = std::move(answers);
        vars.set_silent(silent);
        add_message_statements(handlers, surface, tray);
        script::InterpreterServices services{host, handlers};
        services.engine.silent = silent;
        script::Interpreter interpreter(payload, vars, services);
        result = interpreter.run();
    }
    script::Payload payload;
    script::TVariableManager store;
    script::Variables vars;
    script::testing::RecordingHost host;
    script::StatementHandlers handlers;
    RecordingSurface surface;
    TrayState tray;
    script::RunResult result;
};

// The fifth argument names the target as $answer$, and the result is read back from ANSWER. $WHO$
// is expanded in the text before it reaches the surface, as the recorded call shows.
TEST(MessageBox, stores_the_button_pressed) {
    struct Case { std::u16string buttons; MessageAnswer answer; std::u16string_view stored; };
    const Case cases[] = {
        {u"4", MessageAnswer::No, u"NO"},     {u"4", MessageAnswer::Yes, u"YES"}, {u"1", MessageAnswer::Ok, u"OK"},
        {u"0", MessageAnswer::Ignore, u"IGNORE"}, {u"5", MessageAnswer::Cancel, u"CANCEL"},
        {u"2", MessageAnswer::None, u""},  // the box could not be shown: the variable stays as created
    };
    for (auto const& c : cases) {
        ScriptFixture script;
        script.add(u"Set Variable", {u"WHO", u"World"}).add(u"MessageBox", {u"Hi", u"Hello $WHO$", u"1", c.buttons, u"$answer$"});
        MessageRun run(script, {c.answer});
        EXPECT_EQ(run.store.get(u"ANSWER"), c.stored) << to_utf8(c.buttons);
        ASSERT_EQ(run.surface.calls.size(), 1u);
        EXPECT_TRUE(run.surface.calls[0].starts_with(u"box 0 Hi/Hello World icon 1")) << to_utf8(run.surface.calls[0]);
    }
}

// Numbers outside the known ranges fall back to a default: icon 9 and balloon 7 become
// Information, and buttons 6 and -1 become Ok.
TEST(MessageBox, icons_and_buttons_by_number) {
    EXPECT_EQ(message_icon(0), MessageIcon::Information);
    EXPECT_EQ(message_icon(3), MessageIcon::Error);
    EXPECT_EQ(message_icon(9), MessageIcon::Information);
    EXPECT_EQ(message_buttons(3), MessageButtons::RetryCancel);
    EXPECT_EQ(message_buttons(6), MessageButtons::Ok);
    EXPECT_EQ(message_buttons(-1), MessageButtons::Ok);
    EXPECT_EQ(balloon_icon(2), BalloonIcon::Error);
    EXPECT_EQ(balloon_icon(7), BalloonIcon::Information);
}

// In a silent run the surface sees no call, and ANSWER keeps the value it had before.
TEST(MessageBox, silent_runs_and_bad_numbers) {
    ScriptFixture quiet;
    quiet.add(u"Set Variable", {u"ANSWER", u"before"}).add(u"MessageBox", {u"Hi", u"Hello", u"0", u"4", u"ANSWER"});
    MessageRun silent(quiet, {}, true);
    EXPECT_TRUE(silent.surface.calls.empty());
    EXPECT_EQ(silent.store.get(u"ANSWER"), u"before");

    // A button number that is no number fails the statement, and with it the script.
    ScriptFixture bad;
    bad.add(u"MessageBox", {u"Hi", u"Hello", u"0", u"many", u"ANSWER"}).add(u"Set Variable", {u"AFTER", u"ran"});
    MessageRun failed(bad, {});
    EXPECT_TRUE(failed.surface.calls.empty());
    EXPECT_FALSE(failed.vars.exists(u"AFTER"));
}

// A timeout below 10, negative ones included, becomes 10, and one above 30 becomes 30. The
// recorded call ends with tip followed by the value of TITLE.
TEST(MessageBalloon, timeout_is_kept_between_ten_and_thirty_seconds) {
    struct Case { std::u16string timeout; int seconds; };
    const Case cases[] = {{u"5", 10}, {u"10", 10}, {u"20", 20}, {u"30", 30}, {u"60", 30}, {u"-4", 10}};
    for (auto const& c : cases) {
        ScriptFixture script;
        script.add(u"Set Variable", {u"TITLE", u"Hello"}).add(u"MessageBalloon", {u"Done", u"All $TITLE$ files", u"1", c.timeout});
        MessageRun run(script, {});
        std::u16string expected = u"balloon Done/All Hello files icon 1 " + to_text(int64_t(c.seconds)) + u"s tip Hello";
        ASSERT_EQ(run.surface.calls.size(), 1u);
        EXPECT_EQ(run.surface.calls[0], expected) << to_utf8(c.timeout);
    }
}

// Only the exact text TRUE acts. The first slot hides the window given by WINDOWHANDLE and, unless
// the run is silent, adds an icon titled from TITLE. The second slot adds the icon only, and the
// third restores the window. The fourth removes the icon and restores the window. A restore leaves
// minimized_to_tray false.
TEST(SystemTray, acts_on_exactly_true_in_slot_order) {
    struct Case {
        const char* what;
        std::vector<std::u16string> slots;
        bool silent;
        std::vector<std::u16string> calls;
        bool in_tray;
    };
    const Case cases[] = {
        {"hide", {u"TRUE", u"", u"", u""}, false, {u"icon Demo", u"hide 42"}, true},
        {"lower case does nothing", {u"true", u"", u"", u""}, false, {}, false},
        {"silent hide still hides", {u"TRUE", u"", u"", u""}, true, {u"hide 42"}, true},
        {"icon only", {u"", u"TRUE", u"", u""}, false, {u"icon Demo"}, false},
        {"hide then restore", {u"TRUE", u"", u"TRUE", u""}, false, {u"icon Demo", u"hide 42", u"restore 42"}, false},
        {"remove restores", {u"", u"", u"", u"TRUE"}, false, {u"no icon", u"restore 42"}, false},
    };
    for (auto const& c : cases) {
        ScriptFixture script;
        script.add(u"Set Variable", {u"TITLE", u"Demo"}).add(u"Set Variable", {u"WINDOWHANDLE", u"42"}).add(u"System Tray", c.slots);
        MessageRun run(script, {}, c.silent);
        EXPECT_EQ(run.surface.calls, c.calls) << c.what;
        EXPECT_EQ(run.tray.minimized_to_tray, c.in_tray) << c.what;
    }
}

}  // namespace
}  // namespace kv::wizard
