/*
 * Tests the component statements by running small scripts through the payload round trip and the
 * interpreter, then reading the resulting variables, the component store and the in-memory files.
 * ComponentRun prepares the store the way the engine does at start, registers the component
 * statement handlers over it and runs the script in its constructor, so each test only builds a
 * script and inspects the finished run. The save and load test passes one MemoryFiles object
 * through two runs so that a file written by the first run is read by the second.
 */
#include "changes/component_statements.h"

#include "base/text.h"
#include "memory_files.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <gtest/gtest.h>

namespace kv::changes {
namespace {

using script::testing::RecordingHost;
using script::testing::ScriptFixture;
using testing::MemoryFiles;

// Translates every component name into German by a fixed table.
class GermanNames : public script::Translator {
public:
    // Always reports a chosen language; translate ignores its first two arguments, maps only the
    // two texts the translated-names test uses, and returns every other text unchanged.
    bool language_selected() const override { return true; }
    std::u16string translate(std::u16string_view, int, std::u16string_view text) const override {
        if (text == u"Help") return u"Hilfe";
        if (text == u"The help") return u"Die Hilfe";
        return std::u16string(text);
    }
};

// Runs a script through the payload writer, the reader and the interpreter, with the component
// statements registered over a store filled as the engine fills it at start.
struct ComponentRun {
    // Replaces the payload's size list with two name and size pairs, APP at 1000 and HELP at 250,
    // starts the store from them and runs the script at once, so the result is ready when
    // construction ends.
    explicit ComponentRun(const ScriptFixture& script, const script::Translator* translator = nullptr)
        : payload(script.round_trip()), vars(variable_store) {
        payload.component_sizes = {u"APP", u"1000", u"HELP", u"250"};
        store.start_fresh(payload.component_sizes);
        run(translator);
    }
    // Used for runs that share files: the caller's files are moved in, the script runs over an
    // empty size list, and the files are moved back out so the next run and the caller see what
    // was written, including the redirection log.
    ComponentRun(const ScriptFixture& script, MemoryFiles& shared_files, std::u16string start_bitness = u"Win32")
        : payload(script.round_trip()), vars(variable_store), bitness(std::move(start_bitness)) {
        // Assigned in the body because the files member is default-constructed first; the caller's
        // object must not be used again until it is moved back after the run.
        files = std::move(shared_files);
        store.start_fresh({});
        run(nullptr);
        shared_files = std::move(files);
    }
    void run(const script::Translator* translator) {
        // Each name the statements ask to remember is appended to remembered; the load test
        // expects bitness to read x64 afterwards, so changes made through these services must
        // reach this run's members.
        ComponentServices services{store, files, bitness, [this](const std::u16string& name) { remembered.push_back(name); }};
        // Handlers must be registered before the interpreter is built, because the interpreter is
        // given the handler table.
        add_component_statements(handlers, services);
        script::Interpreter interpreter(payload, vars, {host, handlers, nullptr, translator, {}, {}, {}});
        result = interpreter.run();
    }
    // Converts to UTF-8 for the comparisons; a variable the script never set reads as an empty
    // string, which the damaged-file test relies on.
    std::string get(std::u16string_view name) const { return to_utf8(variable_store.get(name)); }

    script::Payload payload;
    script::TVariableManager variable_store;
    // Must stay declared after variable_store, since member initialisation follows declaration
    // order.
    script::Variables vars;
    TComponentStore store;
    MemoryFiles files;
    std::u16string bitness = u"Win32";
    Lines remembered;
    RecordingHost host;
    script::StatementHandlers handlers;
    script::RunResult result;
};

// Covers the accepted state words: "-1" reads as TRUE and "no" as FALSE; a name given through
// $NAME$ is expanded first, and the target written as $helpstate$ is read back as HELPSTATE.
TEST(ComponentStatements, define_set_get_state) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"NAME", u"App"});
    f.add(u"Define Component", {u"$NAME$", u"-1", u"The program"});
    f.add(u"Define Component", {u"Help", u"no", u"Manuals"});
    f.add(u"Get Component State", {u"$NAME$", u"APPSTATE"});
    f.add(u"Get Component State", {u"Help", u"$helpstate$"});
    f.add(u"Set Component State", {u"Help", u"true"});
    f.add(u"Get Component State", {u"Help", u"HELPAFTER"});
    f.add(u"Get Component State", {u"Missing", u"MISSING"});
    f.add(u"Delete Component", {u"App"});
    f.add(u"Get Component State", {u"App", u"DELETED"});
    ComponentRun run(f);
    // Prints the first error the host received, so a failed run shows why it stopped.
    ASSERT_EQ(run.result.end, script::RunEnd::Finished) << (run.host.errors.empty() ? "" : to_utf8(run.host.errors[0].text));
    EXPECT_EQ(run.get(u"APPSTATE"), "TRUE");
    EXPECT_EQ(run.get(u"HELPSTATE"), "FALSE");
    EXPECT_EQ(run.get(u"HELPAFTER"), "TRUE");
    // A component that was never defined reads as FALSE rather than failing the script.
    EXPECT_EQ(run.get(u"MISSING"), "FALSE");
    EXPECT_EQ(run.get(u"DELETED"), "FALSE");
    // Looked up as "app" while defined as App, so description lookup ignores case.
    EXPECT_EQ(to_utf8(run.store.GetComponentDescription(u"app")), "The program");
    // The predefined component exists although the script never defines it, because start_fresh
    // creates it.
    EXPECT_TRUE(run.store.exists(k_predefined_component));
}

// App's 1000 comes from the payload pairs; Help's 250 is replaced by 5,000,000, and the two
// ignored Set statements change nothing.
TEST(ComponentStatements, component_space) {
    ScriptFixture f;
    f.add(u"Define Component", {u"App", u"TRUE", u""});
    f.add(u"Define Component", {u"Help", u"TRUE", u""});
    f.add(u"Get Component Space", {u"App", u"APPSIZE"});
    f.add(u"Set Component Space", {u"Help", u"5000000"});
    f.add(u"Set Component Space", {u"App", u"lots"});        // not a number: nothing
    f.add(u"Set Component Space", {u"Ghost", u"7"});         // not defined: nothing
    f.add(u"Get Component Space", {u"", u"TOTAL"});
    f.add(u"Get Component Space", {u"Ghost", u"GHOST"});
    ComponentRun run(f);
    EXPECT_EQ(run.get(u"APPSIZE"), "1000");
    // An empty name asks for the total of the selected components: 1,000 for App plus 5,000,000
    // for Help gives 5,001,000.
    EXPECT_EQ(run.get(u"TOTAL"), "5001000");
    EXPECT_EQ(run.get(u"GHOST"), "0");
    // Setting the space of an undefined name must not create the component.
    EXPECT_FALSE(run.store.exists(u"Ghost"));
}

// Choice and visibility marks keep lists of names; setting "help" back to TRUE removes Help from
// the fixed list although it was marked as Help, so matching ignores case.
TEST(ComponentStatements, choice_visibility_and_deletion_marks) {
    ScriptFixture f;
    f.add(u"Define Component", {u"App", u"TRUE", u""});
    f.add(u"Define Component", {u"Help", u"TRUE", u""});
    f.add(u"Set Component Choice", {u"App", u"FALSE"});
    f.add(u"Set Component Choice", {u"Help", u"FALSE"});
    f.add(u"Set Component Choice", {u"help", u"TRUE"});
    f.add(u"Set Component Visibility", {u"Help", u"FALSE"});
    f.add(u"Set Component Visibility", {u"Ghost", u"FALSE"});
    f.add(u"Delete Component", {u"Help"});
    ComponentRun run(f);
    EXPECT_EQ(run.store.fixed(), (Lines{u"App"}));
    // The Ghost visibility statement added nothing, so only Help is listed.
    EXPECT_EQ(run.store.hidden(), (Lines{u"Help"}));
    EXPECT_EQ(run.store.deleted(), (Lines{u"Help"}));
}

// The translator renames Help to Hilfe when it is defined, yet Hilfe still gets the 250 the
// payload lists under HELP, and later statements naming Help reach the translated component.
TEST(ComponentStatements, translated_names_inherit_the_build_size) {
    ScriptFixture f;
    f.add(u"Define Component", {u"Help", u"TRUE", u"The help"});
    f.add(u"Get Component Space", {u"Help", u"SIZE"});
    f.add(u"Get Component State", {u"Help", u"STATE"});
    GermanNames german;
    ComponentRun run(f, &german);
    EXPECT_TRUE(run.store.exists(u"Hilfe"));
    EXPECT_FALSE(run.store.exists(u"Help"));
    EXPECT_EQ(to_utf8(run.store.GetComponentDescription(u"Hilfe")), "Die Hilfe");
    EXPECT_EQ(run.get(u"SIZE"), "250");
    EXPECT_EQ(run.get(u"STATE"), "TRUE");
}

// The first run saves its selections in x64 mode and the second run, which starts in Win32, loads
// them, which restores the component states, the saved variables and the bitness.
TEST(ComponentStatements, feature_selections_saved_and_loaded_in_another_run) {
    MemoryFiles files;
    ScriptFixture first;
    first.add(u"Define Component", {u"App", u"TRUE", u""});
    first.add(u"Define Component", {u"Help", u"TRUE", u""});
    first.add(u"Set Component State", {u"Help", u"FALSE"});
    first.add(u"Set Variable", {u"TARGETDIR", u"C:\\Target\\"});
    first.add(u"Set Variable", {u"SERIAL$ZELK$ZELK$TRUE", u"AB-12"});
    first.add(u"Set Variable", {u"PICKS", u"C:\\picks.dat"});
    first.add(u"Save Feature Selections", {u"$PICKS$"});
    ComponentRun saving(first, files, u"x64");
    ASSERT_EQ(saving.result.end, script::RunEnd::Finished);
    // Saving the file records Off and then Follow in the redirection log.
    EXPECT_EQ(files.redirection_log, (std::vector<Redirection>{Redirection::Off, Redirection::Follow}));
    // Cleared so that the second run's log is checked on its own.
    files.redirection_log.clear();

    ScriptFixture second;
    second.add(u"Define Component", {u"App", u"FALSE", u""});
    second.add(u"Define Component", {u"Help", u"TRUE", u""});
    second.add(u"Load Feature Selections", {u"C:\\picks.dat"});
    second.add(u"Load Feature Selections", {u"C:\\absent.dat"});  // no file: nothing
    second.add(u"Get Component State", {u"App", u"APP"});
    second.add(u"Get Component State", {u"Help", u"HELP"});
    // App starts FALSE and Help TRUE here, so the expected values below can only come from the
    // loaded file.
    ComponentRun loading(second, files);
    ASSERT_EQ(loading.result.end, script::RunEnd::Finished);
    EXPECT_EQ(loading.get(u"APP"), "TRUE");
    EXPECT_EQ(loading.get(u"HELP"), "FALSE");
    EXPECT_EQ(loading.get(u"TARGETDIR"), "C:\\Target\\");
    // The variable saved under the longer name comes back as SERIAL, and only that name is passed
    // to the remember callback.
    EXPECT_EQ(loading.get(u"SERIAL"), "AB-12");
    EXPECT_EQ(loading.remembered, (Lines{u"SERIAL"}));
    EXPECT_EQ(to_utf8(loading.bitness), "x64");
    // The first load ran in "Win32"; the second in the "x64" mode the first one restored.
    EXPECT_EQ(files.redirection_log, (std::vector<Redirection>{Redirection::Off, Redirection::Follow}));
}

// The file lists two component names but only one state between its separators, so the load must
// fail rather than apply part of it.
TEST(ComponentStatements, damaged_selection_file_stops_the_script_with_its_name) {
    MemoryFiles files;
    files.write(u"C:\\picks.dat", "App\r\nHelp\r\n$\r\nTRUE\r\n$\r\n");
    ScriptFixture f;
    f.add(u"Define Component", {u"App", u"FALSE", u""});
    f.add(u"Load Feature Selections", {u"C:\\picks.dat"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    ComponentRun run(f, files);
    EXPECT_EQ(run.result.end, script::RunEnd::RuntimeError);
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_NE(to_utf8(run.host.errors[0].text).find("'C:\\picks.dat' is damaged: 2 component names but 1 states"),
              std::string::npos)
        << to_utf8(run.host.errors[0].text);
    // App stays FALSE, so nothing from the damaged file was applied before the error.
    EXPECT_FALSE(run.store.GetComponentState(u"App"));
    // AFTER is empty because the runtime error ended the script before the next statement.
    EXPECT_EQ(run.get(u"AFTER"), "");
}

}  // namespace
}  // namespace kv::changes
