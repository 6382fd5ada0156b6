/*
 * Runs small scripts end to end and checks what they leave behind: the variable store, the
 * RecordingHost's records of errors, trace lines, reboots and files, and the RunResult's ending
 * and exit code. ScriptRun round-trips a fixture through the payload writer and reader, hands
 * Variables the compiler variables and command-line assignments, registers the string statement
 * handlers and runs an Interpreter with fixed engine and system facts. Most tests record control
 * flow by appending to TRACE with mark, so one string shows which statements ran and in what
 * order. A few tests build the Interpreter by hand to control the host clock or the payload.
 */
#include "script/interpreter.h"

#include "base/text.h"
#include "recording_host.h"
#include "script_fixture.h"
#include "statements/string_statements.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using testing::RecordingHost;
using testing::ScriptFixture;

// Gives every path question a fixed answer: environment expansion yields nothing, paths come back
// unchanged and nothing exists. The string statement handlers therefore get the same answers on
// any machine.
class NoPaths : public statements::PathSystem {
public:
    std::u16string expand_environment(std::u16string_view) const override { return {}; }
    std::u16string absolute_path(std::u16string_view path) const override { return std::u16string(path); }
    bool exists(std::u16string_view) const override { return false; }
    std::u16string path_form(std::u16string_view path, statements::PathForm) const override { return std::u16string(path); }
};

// Runs a script through the writer, the reader and the interpreter, like the engine.
struct ScriptRun {
    // The whole run happens in the constructor, and tests only inspect members afterwards. vars is
    // bound to store in the initializer list, which relies on store being declared before vars.
    // Compiler variables and command-line assignments are handed to Variables before the
    // interpreter is built.
    explicit ScriptRun(const ScriptFixture& script, std::vector<Assignment> command_line = {}, bool silent = false)
        : payload(script.round_trip()), vars(store) {
        vars.set_compiler_variables(payload.compiler_variables);
        vars.set_command_line(command_line);
        // Only the string statements get handlers, and they use this object's portable case
        // mapping and NoPaths.
        statements::add_string_statements(handlers, {case_mapping, paths});
        // These facts feed predefined values. The engine folder becomes SETUPPATH, the command
        // line text becomes CMDLINE, and engine_file joined with command_line_text forms the data
        // of a reboot's resume entry.
        EngineFacts engine;
        engine.engine_file = u"C:\\media\\setup.exe";
        engine.engine_folder = u"C:\\media\\";
        engine.temp_folder = u"C:\\temp\\";
        engine.silent = silent;
        engine.command_line_text = u"/s X=1";
        SystemFacts system;
        system.administrator = true;
        system.program_files_folder = u"C:\\Program Files\\";
        Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, engine, system, {}});
        result = interpreter.run();
    }
    // Converts to UTF-8 so expectations are plain narrow strings that print readably on failure.
    std::string get(std::u16string_view name) const { return to_utf8(store.get(name)); }
    bool has(std::u16string_view name) const { return store.contains(name); }

    Payload payload;
    TVariableManager store;
    Variables vars;
    RecordingHost host;
    StatementHandlers handlers;
    statements::PortableCaseMapping case_mapping;
    NoPaths paths;
    RunResult result;
};

ScriptFixture& set(ScriptFixture& f, std::u16string name, std::u16string value) {
    return f.add(u"Set Variable", {std::move(name), std::move(value)});
}

// Appends the value of TRACE to itself: a record of which statements ran.
ScriptFixture& mark(ScriptFixture& f, std::u16string what) {
    // Every reference in the value is expanded when the statement runs, $TRACE$ and any in what
    // such as $N$, so the mark records values as they stand at that moment.
    return f.add(u"Set Variable", {u"TRACE", u"$TRACE$" + what});
}

TEST(Interpreter, conditional_branches) {
    struct Case { const char* what; std::u16string first, second; const char* expected; };
    const Case cases[] = {
        {"if false, else-if true", u"0", u"1", "B"},
        {"if true, else-if true: only the first", u"1", u"1", "A"},
        {"both false: else", u"0", u"0", "C"},
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        set(f, u"TRACE", u"");
        set(f, u"ONE", c.first);
        set(f, u"TWO", c.second);
        // ONE and TWO are each compared with 1. With first 0 and second 1 the If is skipped, the
        // Else If runs and B is appended. Once a branch has run, a later true Else If is not
        // taken, so both true gives A alone.
        f.add(u"If", {u"ONE", u"0", u"1"});
        mark(f, u"A");
        f.add(u"Else If", {u"TWO", u"0", u"1"});
        mark(f, u"B");
        f.add(u"Else");
        mark(f, u"C");
        f.add(u"End");
        mark(f, u"-end");
        ScriptRun run(f);
        EXPECT_EQ(run.get(u"TRACE"), std::string(c.expected) + "-end") << c.what;
    }
}

TEST(Interpreter, skipped_block_steps_over_nested_blocks_and_commented_out_ends) {
    ScriptFixture f;
    set(f, u"TRACE", u"");
    // TRACE is empty, so this If is false and execution skips to the Else at its own depth. The
    // nested If raises the depth, its Else and End stay inside it, and the commented-out End
    // lowers nothing.
    f.add(u"If", {u"TRACE", u"0", u"never"});
    f.add(u"If", {u"TRACE", u"0", u""});
    mark(f, u"inner");
    f.add(u"Else");          // belongs to the nested block: does not stop the skip
    mark(f, u"inner-else");
    f.add(u"End");
    f.comment_out(u"End");   // not counted
    mark(f, u"skipped");
    f.add(u"Else");
    mark(f, u"outer-else");
    f.add(u"End");
    mark(f, u"-after");
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"TRACE"), "outer-else-after");
}

TEST(Interpreter, else_if_nested_in_a_taken_branch_is_evaluated) {
    ScriptFixture f;
    set(f, u"TRACE", u"");
    // The Else If sits inside a taken branch, so it must be evaluated: the outer If is true, the
    // inner If false, and the Else If at depth 2 is tested and runs.
    f.add(u"If", {u"TRACE", u"0", u""});       // true: depth 1
    f.add(u"If", {u"TRACE", u"0", u"x"});      // false
    mark(f, u"no");
    f.add(u"Else If", {u"TRACE", u"0", u""});  // true: runs
    mark(f, u"yes");
    f.add(u"End");
    f.add(u"End");
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"TRACE"), "yes");
}

TEST(Interpreter, loops) {
    ScriptFixture f;
    set(f, u"TRACE", u"");
    set(f, u"N", u"0");
    // A fourth parameter of TRUE inverts the condition. Trace: operation 0 with 1 takes N from 0
    // to 1, 2 and 3, and the While stops at 3. Operation 1 then takes N down to 2, 1 and 0, where
    // Until ends the loop, giving w1w2w3r2r1r0.
    f.add(u"While", {u"N", u"2", u"2", u"TRUE"});  // while not N > 2
    f.add(u"Mathematics", {u"$N$", u"1", u"0", u"N"});
    mark(f, u"w$N$");
    f.add(u"Wend");
    f.add(u"Repeat");
    f.add(u"Mathematics", {u"$N$", u"1", u"1", u"N"});
    mark(f, u"r$N$");
    f.add(u"Until", {u"N", u"0", u"0"});
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"TRACE"), "w1w2w3r2r1r0");
}

TEST(Interpreter, for_each_lists) {
    struct Case { const char* what; std::u16string list, separator; const char* expected; };
    const Case cases[] = {
        {"empty items are skipped", u"a;;b", u";", "[a][b]"},
        {"leading and trailing separators", u";a;", u";", "[a]"},
        {"empty list runs nothing", u"", u";", ""},
        {"empty separator: one item", u"a;b", u"", "[a;b]"},
        {"separator of two characters", u"x, y, z", u", ", "[x][y][z]"},
    };
    // Empty pieces before, between or after separators are dropped, an empty separator keeps the
    // list as one item, and a two-character separator is matched whole.
    for (auto const& c : cases) {
        ScriptFixture f;
        set(f, u"TRACE", u"");
        f.add(u"For Each", {u"ITEM", c.separator, c.list});
        mark(f, u"[$ITEM$]");
        f.add(u"Next");
        ScriptRun run(f);
        EXPECT_EQ(run.get(u"TRACE"), c.expected) << c.what;
        EXPECT_FALSE(run.has(u"ITEM")) << c.what;  // the loop variable is known only inside
    }
}

TEST(Interpreter, break_and_continue_across_nesting) {
    ScriptFixture f;
    set(f, u"TRACE", u"");
    // Trace: OUTER 1 repeats three times for 1.1 1.2 1.3, then the inner loop marks a and breaks
    // at b before marking it, then /. OUTER 2 hits Continue and skips the rest. OUTER 3 repeats
    // again, and its Break leaves the outer loop before the inner one, so done follows 3.3.
    f.add(u"For Each", {u"OUTER", u",", u"1,2,3"});
    f.add(u"If", {u"OUTER", u"0", u"2"});
    f.add(u"Continue");
    f.add(u"End");
    set(f, u"K", u"0");
    f.add(u"Repeat");                                      // three rounds, then the outer Break
    f.add(u"Mathematics", {u"$K$", u"1", u"0", u"K"});
    mark(f, u"$OUTER$.$K$ ");
    f.add(u"Until", {u"K", u"0", u"3"});
    f.add(u"If", {u"OUTER", u"0", u"3"});
    f.add(u"Break");
    f.add(u"End");
    f.add(u"For Each", {u"INNER", u"|", u"a|b|c"});
    f.add(u"If", {u"INNER", u"0", u"b"});
    f.add(u"Break");                                       // leaves the inner loop only
    f.add(u"End");
    mark(f, u"$INNER$ ");
    f.add(u"Next");
    mark(f, u"/ ");
    f.add(u"Next");
    mark(f, u"done");
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"TRACE"), "1.1 1.2 1.3 a / 3.1 3.2 3.3 done");
    EXPECT_FALSE(run.has(u"INNER"));
    EXPECT_FALSE(run.has(u"OUTER"));  // Break removes the loop variable
}

TEST(Interpreter, goto_out_of_a_block_keeps_else_handling_right) {
    ScriptFixture f;
    set(f, u"TRACE", u"");
    // The GoTo names start in lower case yet reaches Label Start, so the never mark is skipped.
    f.add(u"GoTo Label", {u"start"});
    mark(f, u"never");
    f.add(u"Label", {u"Start"});
    f.add(u"If", {u"TRACE", u"0", u""});
    mark(f, u"in");
    // Jumping out of the If without its End must not leave the block counted as open. The next If
    // is false and still finds its own Else, so the trace reads in-else.
    f.add(u"GoTo Label", {u"next"});
    f.add(u"End");
    f.add(u"Label", {u"NEXT"});
    f.add(u"If", {u"TRACE", u"0", u"x"});
    mark(f, u"wrong");
    f.add(u"Else");
    mark(f, u"-else");
    f.add(u"End");
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"TRACE"), "in-else");
}

TEST(Interpreter, exit_codes_and_endings) {
    struct Case { const char* what; ScriptFixture script; RunEnd end; int exit_code; };
    const Case cases[] = {
        {"terminate with exit code", ScriptFixture().add(u"Terminate with Exit Code", {u"3010"}).add(u"Terminate with Exit Code", {u"1"}),
         RunEnd::Finished, 3010},
        {"terminate install", ScriptFixture().add(u"Terminate Install").add(u"Terminate with Exit Code", {u"1"}), RunEnd::Finished, 0},
        {"non-numeric exit code is a runtime error", ScriptFixture().add(u"Terminate with Exit Code", {u"abc"}),
         RunEnd::RuntimeError, 0},
        {"compile failure", ScriptFixture().add(u"End"), RunEnd::CompileFailed, 314},
        {"unknown statement passes silently", ScriptFixture().add(u"Code Folding Region", {u"x"}), RunEnd::Finished, 0},
        {"last statement Ignore", ScriptFixture().add(u"Ignore"), RunEnd::Finished, 0},
    };
    // Terminate with Exit Code stops the run at once, so the second one never replaces 3010. A
    // compile failure ends with exit code 314. An unknown statement and a trailing Ignore finish
    // normally.
    for (auto const& c : cases) {
        ScriptRun run(c.script);
        EXPECT_EQ(run.result.end, c.end) << c.what;
        EXPECT_EQ(run.result.exit_code, c.exit_code) << c.what;
    }
}

TEST(Interpreter, runtime_error_report_names_source_and_line) {
    ScriptFixture f;
    set(f, u"A", u"1");
    // $A$x expands to 1x before conversion, so the report quotes the expanded text. The report
    // gives this second statement as Line Number 2, and AFTER stays unset because the error ends
    // the run.
    f.add(u"Terminate with Exit Code", {u"$A$x"});
    set(f, u"AFTER", u"ran");
    ScriptRun run(f);
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_EQ(run.host.errors[0].caption, u"Test Product - Korvane Wizard");
    EXPECT_EQ(run.host.errors[0].text,
              u"Runtime error in setup script:\r\rSource File: C:\\project\\main.kvs\rLine Number: 2\r\r"
              u"'1x' is not a valid integer value");
    EXPECT_FALSE(run.has(u"AFTER"));
}

TEST(Interpreter, silent_runs_show_no_report) {
    // A silent run still ends with RuntimeError, but the host is shown no report.
    ScriptRun run(ScriptFixture().add(u"Terminate with Exit Code", {u"x"}), {}, true);
    EXPECT_TRUE(run.host.errors.empty());
    EXPECT_EQ(run.result.end, RunEnd::RuntimeError);
}

TEST(Interpreter, command_line_assignments_win_in_silent_runs) {
    ScriptFixture f;
    set(f, u"X", u"2");
    set(f, u"TITLE", u"$TITLE$!");
    // In a silent run the command-line value replaces the script's assignment, even for TITLE,
    // whose script value refers to itself. An interactive run keeps the script's 2.
    ScriptRun silent(f, {{u"X", u"1"}, {u"TITLE", u"Demo"}}, true);
    EXPECT_EQ(silent.get(u"X"), "1");
    EXPECT_EQ(silent.get(u"TITLE"), "Demo");
    ScriptRun interactive(f, {{u"X", u"1"}}, false);
    EXPECT_EQ(interactive.get(u"X"), "2");
}

TEST(Interpreter, predefined_variables) {
    // NEWLINE expands to a carriage return and a line feed. SETUPPATH comes from the engine
    // folder, and TARGETDIR joins the program files folder from SystemFacts with the product name.
    ScriptRun run(ScriptFixture().add(u"Set Variable", {u"NL", u"a$NEWLINE$b"}));
    EXPECT_EQ(run.get(u"NL"), "a\r\nb");
    EXPECT_EQ(run.vars.expand(u"$SETUPPATH$"), u"C:\\media\\");
    EXPECT_EQ(run.get(u"TARGETDIR"), "C:\\Program Files\\Test Product\\");
    EXPECT_EQ(run.get(u"ALLUSERS"), "TRUE");
    EXPECT_EQ(run.get(u"SILENT"), "FALSE");
    EXPECT_EQ(run.get(u"CMDLINE"), "/s X=1");
    EXPECT_EQ(run.get(u"ZELK_thMax"), "100");
    EXPECT_EQ(run.get(u"DATE"), "12/12/2026");
    EXPECT_EQ(run.get(u"ABORT"), "FALSE");
}

TEST(Interpreter, set_variable_side_effects_and_persistence) {
    ScriptFixture f;
    // The persist marker is stripped from the stored name. A name given as a reference sets the
    // variable it names, and assigning ABORT also sets ZELK_IsCancelled.
    f.add(u"Set Variable", {u"Keep$ZELK$ZELK$TRUE", u"1"});
    f.add(u"Set Variable", {u"$REF$", u"by reference"});
    f.add(u"Set Variable", {u"ABORT", u"TRUE"});
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"KEEP"), "1");
    EXPECT_EQ(run.get(u"REF"), "by reference");
    EXPECT_EQ(run.get(u"ZELK_IsCancelled"), "TRUE");
}

// Assignments and conditions reach their variables through names fixed when the script is
// loaded, before any variable exists: later a handler creates them, other letter cases name
// them, and a loop removes its variable.
TEST(Interpreter, fixed_names_reach_variables_in_any_letter_case) {
    ScriptFixture f;
    set(f, u"TRACE", u"");
    // Parse String creates Left and right only at run time. The If reads $left$ and the mark
    // prints $LEFT$, so both spellings must reach the same variable, giving [k].
    f.add(u"Parse String", {u"k=v", u"=", u"Left", u"right", u"1", u"FALSE", u"FALSE"});
    f.add(u"If", {u"$left$", u"0", u"k"});
    mark(f, u"[$LEFT$]");
    f.add(u"End");
    f.add(u"For Each", {u"Item", u";", u"a;b"});
    // Operator 5 holds for Item spelled ITEM inside the loop, giving [a][b], and fails for item
    // after Next because the loop removed its variable.
    f.add(u"If", {u"ITEM", u"5", u""});
    mark(f, u"[$item$]");
    f.add(u"End");
    f.add(u"Next");
    f.add(u"If", {u"item", u"5", u""});
    mark(f, u"[left over]");
    f.add(u"End");
    set(f, u"$abort$", u"TRUE");
    // The final $abort$ assignment reaches ABORT by reference in lower case, which in turn sets
    // ZELK_IsCancelled.
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"TRACE"), "[k][a][b]");
    EXPECT_EQ(run.get(u"ZELK_IsCancelled"), "TRUE");
}

// Between statements the engine follows the title, the cancel state and the date; the step
// is skipped while nothing it reads has changed, so a clock standing still must not hide a
// change made by the statement before.
TEST(Interpreter, refresh_follows_changes_made_on_the_same_clock_tick) {
    ScriptFixture f;
    set(f, u"TITLE", u"New title");
    set(f, u"DATE", u"stale");
    set(f, u"ZELK_IsCancelled", u"TRUE");
    set(f, u"SEEN", u"$ABORT$|$DATE$");
    set(f, u"LAST", u"x");
    Payload payload = f.round_trip();
    TVariableManager store;
    Variables vars(store);
    RecordingHost host;
    // A tick step of zero keeps the host clock still, so any refresh seen here comes from the
    // variables the statements changed. SEEN shows ABORT already following the cancel state set
    // just before, and DATE refreshed over the script's stale value.
    host.tick_step = 0;
    StatementHandlers handlers;
    // Set Variable needs no registered handler, so an empty handler set and empty facts are enough
    // here.
    Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
    ASSERT_EQ(interpreter.run().end, RunEnd::Finished);
    EXPECT_EQ(host.window_title, u"New title");
    EXPECT_EQ(store.get(u"SEEN"), u"TRUE|12/12/2026");
}

TEST(Interpreter, silent_flag_follows_the_variable) {
    ScriptFixture f;
    set(f, u"SILENT", u"FALSE");
    // The script turns SILENT off before failing, so the report is shown although the run began
    // silent.
    f.add(u"Terminate with Exit Code", {u"bad"});
    ScriptRun run(f, {}, true);
    EXPECT_EQ(run.host.errors.size(), 1u);  // the script made the run interactive
}

TEST(Interpreter, reboot_statements_write_resume_entries) {
    // Reboot and Resume writes one resume entry whose data is the engine file, a space and the
    // command line text, and has the host reboot once. The AFTER assignment never runs, and the
    // host records the entry being removed again.
    ScriptRun run(ScriptFixture().add(u"Reboot and Resume").add(u"Set Variable", {u"AFTER", u"x"}));
    EXPECT_EQ(run.host.reboots, 1);
    ASSERT_EQ(run.host.resume_entries.size(), 1u);
    auto const& entry = run.host.resume_entries[0];
    EXPECT_EQ(entry.kind, ResumeKind::Resume);
    EXPECT_TRUE(entry.all_users);
    EXPECT_EQ(entry.name, u"11111111");
    EXPECT_EQ(entry.data, u"C:\\media\\setup.exe /s X=1");
    EXPECT_FALSE(run.has(u"AFTER"));
    EXPECT_EQ(run.host.removed_resume_entries, (std::vector<std::u16string>{u"11111111"}));
}

TEST(Interpreter, trace_tags_in_order) {
    ScriptRun run(ScriptFixture().add(u"Comment"));
    // Each phase of the run is bracketed by an opening and a closing tag, indented four spaces, in
    // this fixed order.
    std::vector<std::u16string> expected{u"    <Variables>", u"    </Variables>", u"    <CompileScript>", u"    </CompileScript>",
                                         u"    <BootStrap>", u"    </BootStrap>", u"    <zelk>", u"    </zelk>",
                                         u"    <ExitScript>", u"    </ExitScript>"};
    EXPECT_EQ(run.host.trace_lines, expected);
}

TEST(Interpreter, statements_without_a_handler_are_traced_as_not_implemented) {
    ScriptRun run(ScriptFixture().add(u"Create Folder", {u"C:\\x"}));
    // No handler is registered for Create Folder, so the trace must report it as not implemented.
    bool traced = false;
    for (auto const& line : run.host.trace_lines) traced = traced || line.find(u"<NotImplemented>Create Folder") != std::u16string::npos;
    EXPECT_TRUE(traced);
}

TEST(Interpreter, string_statements_run_through_their_handlers) {
    ScriptFixture f;
    set(f, u"P", u"C:\\a\\b\\file.tar.gz");
    // With these parameters Extract Path keeps the file name without its last extension, and Parse
    // String splits at the last separator. Replace String replaces every match, and Convert Case
    // with FALSE lowers the text.
    f.add(u"Extract Path", {u"P", u"1"});
    f.add(u"Parse String", {u"key=value=x", u"=", u"LEFT", u"RIGHT", u"1", u"FALSE", u"FALSE"});
    set(f, u"R", u"one two two");
    f.add(u"Replace String", {u"$R$", u"two", u"2", u"FALSE", u"TRUE"});
    set(f, u"C", u"MiXeD");
    f.add(u"Convert Case", {u"C", u"FALSE"});
    f.add(u"Mathematics", {u"-1", u"60", u"9", u"M"});
    // $M$ is replaced by the quoted value of M, so the expression compares "15" with "15" as
    // integers.
    f.add(u"Evaluate Expression", {u"$M$ = \"15\" and \"a\" < \"b\"", u"E"});
    ScriptRun run(f);
    EXPECT_EQ(run.get(u"P"), "file.tar");
    EXPECT_EQ(run.get(u"LEFT"), "key=value");
    EXPECT_EQ(run.get(u"RIGHT"), "x");
    EXPECT_EQ(run.get(u"R"), "one 2 2");
    EXPECT_EQ(run.get(u"C"), "mixed");
    EXPECT_EQ(run.get(u"M"), "15");
    EXPECT_EQ(run.get(u"E"), "TRUE");
}

TEST(Interpreter, single_instance_marker) {
    ScriptFixture f;
    f.add(u"Comment");
    Payload payload = f.round_trip();
    // The compiler variables are a list of names and values; SINGLEINSTANCE set here turns on the
    // marker check.
    payload.compiler_variables = {u"SINGLEINSTANCE", u"true"};
    TVariableManager store;
    Variables vars(store);
    vars.set_compiler_variables(payload.compiler_variables);
    RecordingHost host;
    StatementHandlers handlers;
    EngineFacts engine;
    engine.temp_folder = u"C:\\temp\\";
    // The marker sits in the temp folder, named by the payload's revision code with a .qor
    // extension.
    std::u16string marker = u"C:\\temp\\" + payload.revision_code + u".qor";

    host.files.insert(marker);  // another instance runs
    RunResult blocked = Interpreter(payload, vars, {host, handlers, nullptr, nullptr, engine, {}, {}}).run();
    EXPECT_EQ(blocked.end, RunEnd::AnotherInstance);
    EXPECT_TRUE(host.file_exists(marker));  // the other instance's marker is left alone

    host.files.clear();
    // Both runs share one store and Variables. With no marker present, the run creates its own and
    // deletes it when finished.
    RunResult own = Interpreter(payload, vars, {host, handlers, nullptr, nullptr, engine, {}, {}}).run();
    EXPECT_EQ(own.end, RunEnd::Finished);
    EXPECT_FALSE(host.file_exists(marker));  // created for the run, deleted at its end
}

}  // namespace
}  // namespace kv::script
