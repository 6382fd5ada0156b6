// The program statements over a recording runner.
#include "statements/program_statements.h"

#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "statements/command_line.h"
#include "statements/memory_file_system.h"

#include <gtest/gtest.h>

namespace kv::statements {
namespace {

using script::testing::RecordingHost;
using script::testing::ScriptFixture;
using testing::MemoryFileSystem;

// Records each start and answers with code. folders_seen captures the current folder at the moment
// of a shell or account start, so a test can tell the folder used during the start from the one
// restored afterwards.
class RecordingRunner : public ProgramRunner {
public:
    std::vector<ShellStart> shell_starts;
    std::vector<AccountStart> account_starts, desktop_starts;
    std::vector<std::u16string> folders_seen;  // the current folder during each start
    std::vector<std::u16string> closes;
    // Starts with one running process, notepad.exe, which the process tests look for.
    std::vector<std::u16string> running{u"notepad.exe"};
    // When set, end_process still reports success but leaves the process listed, as if it outlived
    // the request.
    bool survives = false;
    int64_t code = 0;
    std::u16string folder = u"C:\\start";

    // The wait callback is ignored; every start returns at once with code.
    int64_t shell_start(const ShellStart& start, const std::function<bool()>&) override {
        shell_starts.push_back(start);
        folders_seen.push_back(folder);
        return code;
    }
    int64_t account_start(const AccountStart& start, const std::function<bool()>&) override {
        account_starts.push_back(start);
        folders_seen.push_back(folder);
        return code;
    }
    // No folder is recorded here, so folders_seen counts only shell and account starts.
    int64_t desktop_user_start(const AccountStart& start, const std::function<bool()>&) override {
        desktop_starts.push_back(start);
        return code;
    }
    std::u16string current_folder() override { return folder; }
    void set_current_folder(std::u16string_view f) override { folder = f; }
    bool process_running(std::u16string_view name) override {
        for (auto const& r : running)
            if (equals_ignore_case(r, name)) return true;
        return false;
    }
    bool end_process(std::u16string_view name) override {
        // Removes every running name equal to name ignoring case.
        if (!survives) std::erase_if(running, [&](const std::u16string& r) { return equals_ignore_case(r, name); });
        return true;
    }
    void close_first_window(std::u16string_view title, std::u16string_view window_class) override {
        closes.push_back(std::u16string(title) + u"|" + std::u16string(window_class));
    }
};

struct ProgramRun {
    // Each run registers the program statements afresh over the members below, with
    // C:\setup\korvane.exe as the engine path that the light-mode tests put into files.
    script::RunResult run(const ScriptFixture& script) {
        payload = script.round_trip();
        script::StatementHandlers handlers;
        add_program_statements(handlers, {runner, files, bitness, u"C:\\setup\\korvane.exe"});
        script::Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
        return interpreter.run();
    }
    std::u16string get(std::u16string_view name) const { return store.get(name); }

    script::Payload payload;
    script::TVariableManager store;
    // vars is built from store, so store must be declared first: members are constructed in
    // declaration order.
    script::Variables vars{store};
    RecordingHost host;
    RecordingRunner runner;
    MemoryFileSystem files;
    std::u16string bitness = u"Win32";
};

TEST(CommandLines, arguments_are_quoted_so_they_read_back_whole) {
    struct Case {
        std::u16string_view argument, quoted;
    };
    const Case cases[] = {
        {u"plain", u"plain"},
        {u"", u"\"\""},
        {u"two words", u"\"two words\""},
        {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
        {u"C:\\dir\\", u"C:\\dir\\"},                   // nothing to quote: backslashes stay as they are
        {u"C:\\my dir\\", u"\"C:\\my dir\\\\\""},        // before the closing quote they are doubled
        {u"a\\\"b", u"\"a\\\\\\\"b\""},                  // a backslash before a quote: both escaped
        {u"tab\there", u"\"tab\there\""},
    };
    // The argument is streamed after a failure so the message names the case.
    for (auto const& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted) << to_utf8(c.argument);
    // The program path is quoted because of its space; the argument text follows unchanged, quotes
    // and all.
    EXPECT_EQ(program_command_line(u"C:\\Program Files\\a.exe", u"/x \"y z\""), u"\"C:\\Program Files\\a.exe\" /x \"y z\"");
    // Lines ending in CR LF become NUL-ended strings plus one closing NUL: "A=1" and NUL is 4,
    // "B=two words" and NUL is 12, plus 1 gives 17 code units. Empty text gives an empty block,
    // not a lone NUL.
    EXPECT_EQ(environment_block(u"A=1\r\nB=two words\r\n"), std::u16string(u"A=1\0B=two words\0\0", 17));
    EXPECT_EQ(environment_block(u""), u"");
}

TEST(RunProgram, starts_in_the_programs_folder_and_stores_the_exit_code) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"APP", u"C:\\Program Files\\App"});
    // The doubled backslash after $APP$ comes out single in start.file; TRUE becomes hidden, FALSE
    // becomes Wait::No, and CODE names the variable that takes the exit code.
    f.add(u"Run Program", {u"$APP$\\\\tool.exe", u"TRUE", u"/s \"$APP$\"", u"FALSE", u"CODE"});
    ProgramRun run;
    run.runner.code = 259;
    run.run(f);
    ASSERT_EQ(run.runner.shell_starts.size(), 1u);
    const ShellStart& start = run.runner.shell_starts[0];
    EXPECT_EQ(start.file, u"C:\\Program Files\\App\\tool.exe");
    EXPECT_EQ(start.arguments, u"/s \"C:\\Program Files\\App\"");  // the author's text as written
    EXPECT_TRUE(start.hidden);
    EXPECT_EQ(start.wait, Wait::No);
    // During the start the current folder was the program's own folder, with a trailing backslash.
    EXPECT_EQ(run.runner.folders_seen[0], u"C:\\Program Files\\App\\");
    EXPECT_EQ(run.runner.folder, u"C:\\start");  // restored
    EXPECT_EQ(run.get(u"CODE"), u"259");
}

TEST(RunProgramAs, builds_its_command_line_environment_and_never_shows_the_password) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"PW", u"s3cret \"pass\""});
    // Fields in order: program, folder, arguments, show code, user, password, domain, the variable
    // for the code, a flag this test does not check, and the environment as lines.
    f.add(u"Run Program As", {u"C:\\a b\\tool.exe", u"C:\\work", u"-x", u"3", u"admin", u"$PW$", u"CORP", u"CODE", u"TRUE",
                              u"A=1$NEWLINE$B=2"});
    // With $ZELK_UAC$ as the user the start goes to desktop_user_start instead, which records an
    // empty user.
    f.add(u"Run Program As", {u"C:\\tool.exe", u"", u"", u"9", u"$ZELK_UAC$", u"", u"", u"DESKTOP", u"FALSE", u""});
    ProgramRun run;
    run.runner.code = -11;
    run.run(f);
    ASSERT_EQ(run.runner.account_starts.size(), 1u);
    const AccountStart& start = run.runner.account_starts[0];
    // Only the path is quoted; the arguments follow as written.
    EXPECT_EQ(start.command_line, u"\"C:\\a b\\tool.exe\" -x");
    EXPECT_EQ(start.user, u"admin");
    EXPECT_EQ(start.domain, u"CORP");
    EXPECT_EQ(start.password, u"s3cret \"pass\"");
    EXPECT_EQ(start.show, WindowShow::Minimized);
    // Two lines become "A=1" and "B=2", each with a NUL, plus a closing NUL: 4 + 4 + 1 = 9 code
    // units.
    EXPECT_EQ(start.environment, std::u16string(u"A=1\0B=2\0\0", 9));
    EXPECT_EQ(run.runner.folders_seen[0], u"C:\\work");
    EXPECT_EQ(run.runner.folder, u"C:\\start");
    // A negative exit code is stored with its sign.
    EXPECT_EQ(run.get(u"CODE"), u"-11");
    ASSERT_EQ(run.runner.desktop_starts.size(), 1u);
    EXPECT_EQ(run.runner.desktop_starts[0].user, u"");
    EXPECT_EQ(run.runner.desktop_starts[0].show, WindowShow::MinimizedInactive);  // out of range: the nearest
    // The password must appear in neither the trace nor LASTERROR.
    for (auto const& line : run.host.trace_lines) EXPECT_EQ(line.find(u"s3cret"), std::u16string::npos) << to_utf8(line);
    EXPECT_EQ(run.get(u"LASTERROR").find(u"s3cret"), std::u16string::npos);
}

TEST(Processes, check_terminate_and_close) {
    struct Case {
        std::u16string_view program;
        bool survives;
        std::u16string_view checked, terminated;
    };
    const Case cases[] = {
        {u"NOTEPAD.EXE", false, u"TRUE", u"TRUE"},
        {u"notepad.exe", true, u"TRUE", u"FALSE"},  // still there afterwards
        {u"other.exe", false, u"FALSE", u"TRUE"},   // nothing to end
    };
    // Check Process ignores case, so NOTEPAD.EXE is found. With survives set, the process is still
    // there after the request and ENDED is FALSE. A process that was not running gives TRUE, there
    // being nothing to end.
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(u"Check Process", {std::u16string(c.program), u"CHECKED"});
        f.add(u"Terminate Process", {std::u16string(c.program), u"ENDED"});
        ProgramRun run;
        run.runner.survives = c.survives;
        run.run(f);
        EXPECT_EQ(run.get(u"CHECKED"), c.checked) << to_utf8(c.program);
        EXPECT_EQ(run.get(u"ENDED"), c.terminated) << to_utf8(c.program);
    }
    ScriptFixture f;
    f.add(u"Terminate Program", {u"", u""});
    f.add(u"Terminate Program", {u"Notepad", u""});
    ProgramRun run;
    run.run(f);
    // The empty title closes nothing, while "Notepad" with an empty class closes the first window
    // ten times, each call recorded as "Notepad|".
    EXPECT_EQ(run.runner.closes, std::vector<std::u16string>(10, u"Notepad|"));
}

// Builds a minimal image: "MZ" at the start, byte 60 holding 0x80 where "PE" is written, and a
// section table at 0x80 + 4 + 20 + 240 = 0x188, 240 being the value also written at 0x94.
std::string fake_engine() {
    std::string image(0x400, '\0');
    image[0] = 'M', image[1] = 'Z', image[60] = char(0x80);
    image[0x80] = 'P', image[0x81] = 'E', image[0x86] = 1, image[0x94] = char(240);
    size_t table = 0x80 + 4 + 20 + 240;
    image[table + 16] = 0x00, image[table + 17] = 0x01;  // raw size 0x100
    image[table + 20] = 0x00, image[table + 21] = 0x02;  // raw offset 0x200
    // The section's raw offset 0x200 plus its raw size 0x100 ends the image at 0x300, so the
    // trailing text lies past the image and build_light_setup leaves it out.
    return image.substr(0, 0x300) + "SCRIPT-OF-THE-ENGINE";
}

TEST(RunLightModeSetup, builds_runs_and_puts_everything_back) {
    ScriptFixture f;
    f.add(u"Run Light Mode Setup", {u"C:\\light\\setup.kvl", u"CODE", u"/s", u"TRUE"});
    ProgramRun run;
    // The engine and library sit in the setup folder named in ProgramRun::run; the payload sits in
    // its own folder.
    run.files.add_file(u"C:\\setup\\korvane.exe", fake_engine());
    run.files.add_file(u"C:\\setup\\qor.lib", "library");
    run.files.add_file(u"C:\\light\\setup.kvl", "light payload");
    std::string built;
    run.runner.code = 3;
    run.run(f);
    ASSERT_EQ(run.runner.shell_starts.size(), 1u);
    EXPECT_EQ(run.runner.shell_starts[0].file, u"C:\\light\\setup.kvl");
    EXPECT_EQ(run.runner.shell_starts[0].arguments, u"/s");
    EXPECT_FALSE(run.runner.shell_starts[0].hidden);
    EXPECT_EQ(run.get(u"CODE"), u"3");
    // After the run the payload file has its original bytes back, and no library, .nox or .to file
    // is left beside it.
    EXPECT_EQ(run.files.find(u"C:\\light\\setup.kvl")->bytes, "light payload");
    EXPECT_FALSE(run.files.file_exists(u"C:\\light\\qor.lib"));
    EXPECT_FALSE(run.files.file_exists(u"C:\\light\\setup.kvl.nox"));
    EXPECT_FALSE(run.files.file_exists(u"C:\\light\\setup.kvl.to"));
}

TEST(RunLightModeSetup, built_file_is_the_engine_image_then_the_payload) {
    MemoryFileSystem files;
    files.add_file(u"C:\\setup\\korvane.exe", fake_engine());
    files.add_file(u"C:\\light\\setup.kvl", "light payload");
    ASSERT_TRUE(build_light_setup(files, u"C:\\setup\\korvane.exe", u"C:\\light\\setup.kvl"));
    // The built payload file is the first 0x300 bytes of the engine followed by the payload, and
    // the payload's original bytes are kept in a .nox file next to it.
    EXPECT_EQ(files.find(u"C:\\light\\setup.kvl")->bytes, fake_engine().substr(0, 0x300) + "light payload");
    EXPECT_EQ(files.find(u"C:\\light\\setup.kvl.nox")->bytes, "light payload");
    remove_light_setup(files, u"C:\\light\\setup.kvl");
    // After removal only the two original files remain, in their original order.
    EXPECT_EQ(files.paths(), (std::vector<std::u16string>{u"C:\\setup\\korvane.exe", u"C:\\light\\setup.kvl"}));

    // An engine that is no image, or a missing payload: nothing changes and -1 is reported.
    MemoryFileSystem broken;
    broken.add_file(u"C:\\setup\\korvane.exe", "not an image");
    broken.add_file(u"C:\\light\\setup.kvl", "light payload");
    // An engine without the image markers fails and adds no files; a payload path that does not
    // exist fails as well.
    EXPECT_FALSE(build_light_setup(broken, u"C:\\setup\\korvane.exe", u"C:\\light\\setup.kvl"));
    EXPECT_EQ(broken.paths(), (std::vector<std::u16string>{u"C:\\setup\\korvane.exe", u"C:\\light\\setup.kvl"}));
    EXPECT_FALSE(build_light_setup(broken, u"C:\\setup\\korvane.exe", u"C:\\light\\none.kvl"));
}

}  // namespace
}  // namespace kv::statements
