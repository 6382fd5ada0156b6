/*
 * Runs scripts through the interpreter against a DialogLayer over the fake platform, to check the
 * Display Dialog, Hide Dialog and Wizard Loop statements. DialogRun does what the startup does. It
 * lists the dialogs of the round-tripped payload, writes a form and an empty rules file for each,
 * and loads each one under its statement index as the key. Then it registers the dialog statements
 * and runs the interpreter. Queued answers play the user, and world.events records the lock, bind
 * and unbind steps in order. The Binding tests then check the helpers that give control texts:
 * variable reads, templates taken at first use, translations and the caption suffix.
 */
#include "wizard/dialog_statements.h"

#include "base/numbers.h"
#include "base/text.h"
#include "fake_dialogs.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "wizard/binding.h"

#include <gtest/gtest.h>

namespace kv::wizard {
namespace {

using script::testing::ScriptFixture;
using testing::FakeDialogPlatform;
using testing::FakeWorld;
using testing::bytes_of;
using testing::form_file;

// Runs a script whose dialogs are loaded as the startup loads them.
struct DialogRun {
    // The payload is set up from the fixture before anything else, because the dialogs to load are
    // read from it.
    DialogRun(const ScriptFixture& script, std::deque<std::pair<int, std::u16string>> answers, bool silent = false)
        : payload(script.round_trip()), vars(store) {
        world.answers = std::move(answers);
        vars.set_silent(silent);
        layer.InitDialogs(u"C:\\s\\");
        for (auto const& dialog : dialogs_to_load(payload)) {
            std::u16string path = dialog_file_path(u"C:\\s\\", dialog.name);
            world.files[path] = form_file(400, 300);
            world.files[rules_file_path(path)] = {};
            // The key is the statement index as text, for example index 3 gives "3". Display
            // Dialog finds its dialog by that key.
            layer.LoadDialog(to_text(static_cast<int64_t>(dialog.index)), path);
        }
        // Handlers are registered only after every dialog is loaded.
        add_dialog_statements(handlers, layer);
        script::EngineFacts engine;
        // Silence is set on the variables and on the engine facts alike, and the interpreter is
        // built with both.
        engine.silent = silent;
        script::InterpreterServices services{host, handlers};
        services.engine = engine;
        script::Interpreter interpreter(payload, vars, services);
        result = interpreter.run();
    }
    std::u16string get(std::u16string_view name) const { return store.get(name); }

    script::Payload payload;
    // Member order matters: the store comes before vars, which wraps it, and the world before the
    // platform and the layer built on it.
    script::TVariableManager store;
    script::Variables vars;
    script::testing::RecordingHost host;
    script::StatementHandlers handlers;
    FakeWorld world;
    FakeDialogPlatform platform{world};
    DialogLayer layer{platform};
    script::RunResult result;
};

// The indexes count every statement, the comment included. The commented-out dialog at index 2 is
// left out.
TEST(DialogsToLoad, lists_the_dialogs_that_can_run_by_statement_index) {
    ScriptFixture script;
    script.add(u"Comment")
        .add(u"Display Dialog", {u"welcome", u"R", u"TRUE"})
        .comment_out(u"Display Dialog", {u"old", u"R", u"TRUE"})
        .add(u"Display Dialog", {u"$PAGE$", u"R", u"FALSE"});
    std::vector<DialogToLoad> dialogs = dialogs_to_load(script.round_trip());
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].index, 1u);
    EXPECT_EQ(dialogs[0].name, u"welcome");
    EXPECT_EQ(dialogs[1].index, 3u);
    EXPECT_EQ(dialogs[1].name, u"$PAGE$");  // the name is used as written
}

TEST(DisplayDialog, stores_the_answer_of_each_modal_show) {
    ScriptFixture script;
    script.add(u"Display Dialog", {u"welcome", u"WIZARD", u"TRUE"})
        .add(u"Display Dialog", {u"folder", u"wizard2", u"TRUE"})
        .add(u"Display Dialog", {u"options", u"W3", u"TRUE"})
        .add(u"Display Dialog", {u"finish", u"W4", u"TRUE"});
    // The four answers are used in order, one for each modal show.
    DialogRun run(script, {{k_code_back, u""}, {k_code_next, u""}, {k_code_named, u"btnRepair"}, {k_code_cancel, u""}});
    EXPECT_EQ(run.result.end, script::RunEnd::Finished);
    EXPECT_EQ(run.get(u"WIZARD"), u"BACK");
    // The result variable is named "wizard2" in the script but is stored upper-cased.
    EXPECT_EQ(run.get(u"WIZARD2"), u"NEXT");  // created upper-cased
    EXPECT_EQ(run.get(u"W3"), u"BTNREPAIR");
    EXPECT_EQ(run.get(u"W4"), u"CANCEL");
    EXPECT_EQ(run.get(u"WINDOWHANDLE"), u"0");
    // The cancelled flag stays FALSE even though the last page is answered with Cancel.
    EXPECT_EQ(run.get(u"ZELK_IsCancelled"), u"FALSE");
    // Each page is unbound just before the next one is bound.
    std::vector<std::u16string> expected{u"lock none", u"bind welcome.dfm", u"unlock", u"unbind welcome.dfm",
                                         u"lock none", u"bind folder.dfm", u"unlock", u"unbind folder.dfm",
                                         u"lock none", u"bind options.dfm", u"unlock", u"unbind options.dfm",
                                         u"lock none", u"bind finish.dfm", u"unlock"};
    EXPECT_EQ(run.world.events, expected);
}

// The skip variable is the fourth parameter. It may name the variable directly or as a reference,
// and an unset variable reads as false.
TEST(DisplayDialog, skip_variable_passes_the_dialog_when_it_holds_the_skip_value) {
    struct Case { const char* what; std::u16string personalized; std::u16string skip_variable; bool shown; };
    const Case cases[] = {
        {"true: shown", u"TRUE", u"PERSONALIZED", true},
        {"false: skipped", u"FALSE", u"PERSONALIZED", false},
        {"unset reads false: skipped", u"", u"PERSONALIZED", false},
        {"written as a reference", u"-1", u"$PERSONALIZED$", true},
        {"no skip variable: shown", u"FALSE", u"", true},
    };
    for (auto const& c : cases) {
        ScriptFixture script;
        // R starts as "untouched", so a skipped dialog shows up as R keeping that value.
        script.add(u"Set Variable", {u"R", u"untouched"});
        // For the unset case no Set Variable is added at all.
        if (!c.personalized.empty()) script.add(u"Set Variable", {u"PERSONALIZED", c.personalized});
        script.add(u"Display Dialog", {u"info", u"R", u"TRUE", c.skip_variable, u"", u"FALSE"});
        DialogRun run(script, {{k_code_next, u""}});
        EXPECT_EQ(run.get(u"R"), c.shown ? u"NEXT" : u"untouched") << c.what;
    }
}

TEST(DisplayDialog, non_modal_show_leaves_its_window_and_hide_forgets_it) {
    ScriptFixture script;
    // While the first non-modal page is shown, WINDOWHANDLE holds its handle, which SEEN captures.
    script.add(u"Display Dialog", {u"progress", u"R", u"FALSE"})
        .add(u"Set Variable", {u"SEEN", u"$WINDOWHANDLE$"})
        .add(u"Display Dialog", {u"next", u"R2", u"FALSE"})
        .add(u"Hide Dialog");
    DialogRun run(script, {});
    EXPECT_EQ(run.get(u"R"), u"NOTMODAL");
    EXPECT_EQ(run.get(u"SEEN"), to_text(static_cast<int64_t>(run.layer.find(u"0")->handle())));
    EXPECT_EQ(run.get(u"WINDOWHANDLE"), u"0");
    EXPECT_EQ(run.layer.shown(), nullptr);
    // After the hide, the layer still keeps "2" as the key to unbind; that is the index of the
    // second Display Dialog.
    EXPECT_EQ(run.layer.to_unbind, u"2");
    // The second page is bound while the first one's painting is held.
    EXPECT_EQ(run.world.events[3], u"lock window");
}

TEST(DisplayDialog, silent_run_shows_nothing) {
    ScriptFixture script;
    script.add(u"Display Dialog", {u"welcome", u"R", u"TRUE"}).add(u"Display Dialog", {u"progress", u"R2", u"FALSE"});
    DialogRun run(script, {}, true);
    EXPECT_EQ(run.get(u"R"), u"NEXT");
    EXPECT_EQ(run.get(u"R2"), u"NOTMODAL");
    EXPECT_EQ(run.get(u"WINDOWHANDLE"), u"0");
    EXPECT_EQ(run.world.handled_messages, 0);
    // Both statements still lock and unlock, but nothing is bound, so only four events remain.
    EXPECT_TRUE(run.world.events.size() == 4u);  // locks only: nothing is bound
}

// The loop sits inside an If whose condition holds. That is why the script needs two Ends: one
// closes the loop and one closes the If. AFTER reaching "loop if" proves both Ends were handled
// where they stand. The comment and the commented-out dialog inside the loop are passed over in
// both directions.
TEST(WizardLoop, answers_move_between_the_dialogs_of_the_loop) {
    struct Case {
        const char* what;
        std::u16string skip_b;
        std::deque<std::pair<int, std::u16string>> answers;
        std::vector<std::u16string> shown;
        std::u16string result;
    };
    const Case cases[] = {
        {"forward through all", u"FALSE", {{k_code_next, u""}, {k_code_next, u""}, {k_code_next, u""}}, {u"a", u"b", u"c"}, u"NEXT"},
        {"back on the first leaves the loop", u"FALSE", {{k_code_next, u""}, {k_code_back, u""}, {k_code_back, u""}},
         {u"a", u"b", u"a"}, u"BACK"},
        {"cancel leaves at once", u"FALSE", {{k_code_next, u""}, {k_code_cancel, u""}}, {u"a", u"b"}, u"CANCEL"},
        {"a skipped dialog is passed both ways", u"TRUE",
         {{k_code_next, u""}, {k_code_back, u""}, {k_code_next, u""}, {k_code_next, u""}}, {u"a", u"c", u"a", u"c"}, u"NEXT"},
        {"a named control keeps the direction", u"FALSE", {{k_code_next, u""}, {k_code_named, u"Repair"}, {k_code_next, u""}},
         {u"a", u"b", u"c"}, u"NEXT"},
    };
    for (auto const& c : cases) {
        ScriptFixture script;
        script.add(u"Set Variable", {u"ONE", u"1"})
            .add(u"Set Variable", {u"SKIPB", c.skip_b})
            .add(u"If", {u"ONE", u"0", u"1"})
            .add(u"Wizard Loop")
            .add(u"Display Dialog", {u"a", u"R", u"TRUE"})
            .add(u"Comment")
            .comment_out(u"Display Dialog", {u"old", u"R", u"TRUE"})
            .add(u"Display Dialog", {u"b", u"R", u"TRUE", u"SKIPB", u"", u"TRUE"})
            .add(u"Display Dialog", {u"c", u"R", u"TRUE"})
            .add(u"End")
            .add(u"Set Variable", {u"AFTER", u"loop"})
            .add(u"End")  // closes the If: the loop's End did not
            .add(u"Set Variable", {u"AFTER", u"$AFTER$ if"});
        DialogRun run(script, c.answers);
        std::vector<std::u16string> shown;
        for (auto const& event : run.world.events)
            if (event.starts_with(u"bind ")) shown.push_back(event.substr(5, event.size() - 9));
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(run.get(u"R"), c.result) << c.what;
        EXPECT_EQ(run.get(u"AFTER"), u"loop if") << c.what;
        // Every queued answer was used, so no page was shown more or fewer times than expected.
        EXPECT_TRUE(run.world.answers.empty()) << c.what;
    }
}

TEST(Binding, texts_of_controls) {
    script::TVariableManager store;
    script::Variables vars(store);
    // The value holds doubled backslashes, and they come back unchanged.
    vars.set(u"TARGETDIR", u"C:\\\\Program Files\\\\App", u"test");
    vars.set(u"NAME", u"$TARGETDIR$", u"test");
    TextTemplates templates;
    BindContext context{vars, templates, u"C:\\s\\"};

    // NAME holds a reference to TARGETDIR, and reading it gives TARGETDIR's value. The binding can
    // be written as a bare name or as a $...$ reference. A missing or empty name answers no value
    // at all.
    EXPECT_EQ(read_binding(vars, u"NAME"), u"C:\\\\Program Files\\\\App");
    EXPECT_EQ(read_binding(vars, u"$NAME$"), u"C:\\\\Program Files\\\\App");
    EXPECT_EQ(read_binding(vars, u"MISSING"), std::nullopt);
    EXPECT_EQ(read_binding(vars, u""), std::nullopt);

    // The template is taken at first use: later texts of the control do not replace it.
    EXPECT_EQ(expand_template(context, u"a.dfm", u"Label1", u"Install to $TARGETDIR$"), u"Install to C:\\\\Program Files\\\\App");
    vars.set(u"TARGETDIR", u"D:\\", u"test");
    EXPECT_EQ(expand_template(context, u"a.dfm", u"Label1", u"Install to D:\\"), u"Install to D:\\");
    EXPECT_EQ(template_of(context, u"a.dfm", u"Edit1", u"$TARGETDIR$"), u"$TARGETDIR$");
    // Templates are kept per dialog and control, so Label1 and Edit1 are two entries.
    EXPECT_EQ(templates.size(), 2u);

    EXPECT_EQ(memo_text(u"a$NEWLINE$b"), u"a\r\nb");
    EXPECT_EQ(edit_default(2), u"$TARGETDIR$");
    EXPECT_EQ(edit_default(0), u"");
}

// German texts for some controls of a.dfm, as the language layer answers them.
struct GermanControls : script::Translator {
    bool language_selected() const override { return true; }
    std::u16string translate(std::u16string_view, int, std::u16string_view text) const override { return std::u16string(text); }
    std::optional<std::u16string> control_text(std::u16string_view dialog, std::u16string_view control) const override {
        if (dialog != u"a.dfm") return std::nullopt;
        if (control == u"Label1") return u"Installieren nach $TARGETDIR$";
        if (control == u"Empty") return u"";
        return std::nullopt;
    }
};

TEST(Binding, translations_stand_in_for_templates) {
    script::TVariableManager store;
    script::Variables vars(store);
    vars.set(u"TARGETDIR", u"D:\\", u"test");
    TextTemplates templates;
    GermanControls german;
    BindContext context{vars, templates, u"C:\\s\\", &german};
    // The translation is expanded with the variables in place of the design text.
    EXPECT_EQ(expand_template(context, u"a.dfm", u"Label1", u"Install to $TARGETDIR$"), u"Installieren nach D:\\");
    // No translation, or an empty one: the design text.
    EXPECT_EQ(expand_template(context, u"a.dfm", u"Label2", u"Next"), u"Next");
    EXPECT_EQ(expand_template(context, u"a.dfm", u"Empty", u"Back"), u"Back");
    // Without a language the template taken at first use comes back.
    context.translator = nullptr;
    EXPECT_EQ(expand_template(context, u"a.dfm", u"Label1", u"later text"), u"Install to D:\\");
}

TEST(Binding, caption_suffix_follows_the_logo_switch) {
    struct Case { std::u16string_view caption; bool logo_off; std::u16string_view expected; };
    const Case cases[] = {
        {u"Setup", false, u"Setup - Korvane Wizard"},
        {u"Setup - Korvane Wizard", false, u"Setup - Korvane Wizard"},
        {u"Setup - Korvane Wizard", true, u"Setup"},
        {u"Setup", true, u"Setup"},
        {u"A - Korvane Wizard B - Korvane Wizard", true, u"A B - Korvane Wizard"},  // the first one only
    };
    // With the logo switch off, the first occurrence of the suffix is removed. With it on, the
    // suffix is added only when the caption does not already end with it.
    for (auto const& c : cases) EXPECT_EQ(caption_with_suffix(c.caption, c.logo_off, u" Wizard"), c.expected) << to_utf8(c.caption);
}

}  // namespace
}  // namespace kv::wizard
