// The trace lines beyond the startup's phase lines: the runtime-error line of every run, and
// the verbose trace of statements and assignments, with secrets masked.
#include "script/interpreter.h"

#include "base/text.h"
#include "recording_host.h"
#include "script/trace_mask.h"
#include "script_fixture.h"
#include "statements/string_statements.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using testing::RecordingHost;
using testing::ScriptFixture;

// Expands no environment text, keeps each path as given and reports nothing as existing, so string
// statements run without touching the disk.
class NoPaths : public statements::PathSystem {
public:
    std::u16string expand_environment(std::u16string_view) const override { return {}; }
    std::u16string absolute_path(std::u16string_view path) const override { return std::u16string(path); }
    bool exists(std::u16string_view) const override { return false; }
    std::u16string path_form(std::u16string_view path, statements::PathForm) const override { return std::u16string(path); }
};

// The whole run happens in the constructor. Members are built in declaration order, so payload and
// store exist before vars is built over store. The host, handlers and path objects are ready
// before the body uses them, and result receives the interpreter's outcome.
struct TracedRun {
    TracedRun(const ScriptFixture& script, bool verbose, bool silent, Lines compiler_variables = {})
        : payload(script.round_trip()), vars(store) {
        // The given compiler variables replace those from the round trip and are handed to vars
        // before the run, so a test can supply a SECRETS entry.
        payload.compiler_variables = std::move(compiler_variables);
        vars.set_compiler_variables(payload.compiler_variables);
        // hunter2 appears both as the DBPASS command-line value and in the command line text, so
        // the secrets test can check that it never reaches the trace.
        vars.set_command_line({{u"DBPASS", u"hunter2"}});
        statements::add_string_statements(handlers, {case_mapping, paths});
        EngineFacts engine;
        engine.engine_file = u"C:\\media\\setup.exe";
        engine.engine_folder = u"C:\\media\\";
        engine.silent = silent;
        engine.verbose_trace = verbose;
        engine.command_line_text = u"/s /lv=c:\\t.log DBPASS=hunter2 MODE=\"a b\"";
        Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, engine, {}, {}});
        result = interpreter.run();
    }
    // The trace lines that hold `part`.
    std::vector<std::string> lines_with(std::u16string_view part) const {
        // Matching lines are converted to UTF-8 so that they compare against narrow literals and
        // print readably on failure.
        std::vector<std::string> found;
        for (const auto& line : host.trace_lines)
            if (line.find(part) != std::u16string::npos) found.push_back(to_utf8(line));
        return found;
    }

    Payload payload;
    TVariableManager store;
    Variables vars;
    RecordingHost host;
    StatementHandlers handlers;
    statements::PortableCaseMapping case_mapping;
    NoPaths paths;
    RunResult result;
};

ScriptFixture failing_script() {
    ScriptFixture f;
    f.add(u"Set Variable", {u"A", u"1"});
    f.add(u"Terminate with Exit Code", {u"$A$x"});
    return f;
}

TEST(Trace, a_runtime_error_leaves_its_text_and_place_in_every_trace) {
    // Both trace modes must hold the error line exactly once.
    for (bool verbose : {false, true}) {
        TracedRun run(failing_script(), verbose, true);
        EXPECT_EQ(run.lines_with(u"<RuntimeError>"),
                  std::vector<std::string>{"      <RuntimeError>C:\\project\\main.kvs:2: '1x' is not a valid integer value</RuntimeError>"});
    }
}

TEST(Trace, a_silent_run_ending_in_a_runtime_error_does_not_exit_with_0) {
    struct Case { const char* what; ScriptFixture script; bool silent; int exit_code; };
    // Only the silent run with a runtime error gets k_exit_silent_runtime_error. The interactive
    // run with the same error ends with 0, and the script's own exit code passes through.
    const Case cases[] = {
        {"silent runtime error", failing_script(), true, k_exit_silent_runtime_error},
        {"interactive: the user saw the report", failing_script(), false, 0},
        {"silent, no error", ScriptFixture().add(u"Terminate Install"), true, 0},
        {"silent, the script's own code", ScriptFixture().add(u"Terminate with Exit Code", {u"5"}), true, 5},
    };
    for (const Case& c : cases) {
        TracedRun run(c.script, false, c.silent);
        EXPECT_EQ(run.result.exit_code, c.exit_code) << c.what;
    }
}

TEST(Trace, verbose_trace_follows_statements_and_assignments) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"GREETING", u"hello"});
    // Mathematics adds 2 and 3 under operation 0 and writes the result through the $SUM$ slot.
    f.add(u"Mathematics", {u"2", u"3", u"0", u"$SUM$"});
    TracedRun quiet(f, false, true);
    EXPECT_EQ(quiet.lines_with(u"<Statement>"), std::vector<std::string>{});
    EXPECT_EQ(quiet.lines_with(u"<Set>"), std::vector<std::string>{});

    TracedRun run(f, true, true);
    EXPECT_EQ(run.lines_with(u"<Statement>"),
              (std::vector<std::string>{"      <Statement>C:\\project\\main.kvs:1 Set Variable</Statement>",
                                        "      <Statement>C:\\project\\main.kvs:2 Mathematics</Statement>"}));
    // GREETING gets two <Set> lines, the empty text first and then the value.
    EXPECT_EQ(run.lines_with(u"<Set>GREETING="),
              (std::vector<std::string>{"        <Set>GREETING= (Set Variable Action)</Set>",
                                        "        <Set>GREETING=hello (Set Variable Action)</Set>"}));
    // The result slot's reference names the variable SUM, as for every statement.
    EXPECT_EQ(run.lines_with(u"<Set>SUM=5"), std::vector<std::string>{"        <Set>SUM=5 (Mathematics Action)</Set>"});
    EXPECT_EQ(run.store.get(u"SUM"), u"5");
    EXPECT_FALSE(run.store.contains(u"$SUM$"));
}

TEST(Trace, secrets_are_masked) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"ADMIN_PASSWORD", u"s3cret"});
    f.add(u"Set Variable", {u"APIKEY", u"k-123"});
    f.add(u"Set Variable", {u"PLAIN", u"visible"});
    // SECRETS lists names separated by "|". "ApiKey" masks APIKEY although the letter case
    // differs, and DBPASS covers the command-line value.
    TracedRun run(f, true, true, {u"SECRETS", u"ApiKey|DBPASS"});
    // ADMIN_PASSWORD is masked without being listed.
    EXPECT_EQ(run.lines_with(u"<Set>ADMIN_PASSWORD=s3cret"), std::vector<std::string>{});
    EXPECT_EQ(run.lines_with(u"<Set>ADMIN_PASSWORD=***"), std::vector<std::string>{"        <Set>ADMIN_PASSWORD=*** (Set Variable Action)</Set>"});
    EXPECT_EQ(run.lines_with(u"<Set>APIKEY=***").size(), 1u);
    EXPECT_EQ(run.lines_with(u"<Set>PLAIN=visible").size(), 1u);
    EXPECT_EQ(run.lines_with(u"hunter2"), std::vector<std::string>{});
    // In the command line text only the value after DBPASS= is masked, while the other switches
    // and the quoted MODE value stay as given.
    EXPECT_EQ(run.lines_with(u"<Set>CMDLINE=/s"),
              std::vector<std::string>{"        <Set>CMDLINE=/s /lv=c:\\t.log DBPASS=*** MODE=\"a b\" (Initialization)</Set>"});
}

TEST(TraceMask, what_counts_as_a_secret) {
    // The mask built from "#SECRETS#" lists no names, yet SERVICE_PASSWORD and ftp_passwd are
    // still masked while TOKEN is not.
    TraceMask none(u"#SECRETS#");
    TraceMask listed(u"Token||db_pass");
    struct Case { const TraceMask& mask; std::u16string_view name, value, shown; };
    // PASSWORDLESS_USER with an empty value shows the empty text. In CMDLINE the quoted value
    // after token= is replaced whole, quotes included, while "token=2" inside the /x switch is
    // left.
    const Case cases[] = {
        {none, u"SERVICE_PASSWORD", u"x", u"***"}, {none, u"ftp_passwd", u"x", u"***"},
        {none, u"TOKEN", u"x", u"x"},              {listed, u"token", u"x", u"***"},
        {listed, u"DB_PASS", u"x", u"***"},        {listed, u"PASSWORDLESS_USER", u"", u""},
        {listed, u"CMDLINE", u"token=\"a b\" OTHER=1 /x=token=2", u"token=*** OTHER=1 /x=token=2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mask.shown(c.name, c.value), c.shown) << to_utf8(c.name);
}

}  // namespace
}  // namespace kv::script
