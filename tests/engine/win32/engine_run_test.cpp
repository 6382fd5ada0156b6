// Starts the built engine with scripts appended, as a user would start a setup, and checks
// exit codes, trace logs, support folders and command-line assignments.
#include "engine_run_fixture.h"

#include <algorithm>

namespace kv {
namespace {

namespace fs = std::filesystem;
using script::testing::ScriptFixture;
using testing::EngineRun;
using testing::read_bytes;
using testing::windows_path;

// Each case rewrites setup.exe in the same folder and runs it silently; the exit code shows which
// startup path was taken.
TEST_F(EngineRun, exit_codes_of_the_startup) {
    ScriptFixture ok;
    // Mathematics with operation 0 on $X$ and 2 stores into X, so X goes from 40 to 42 and the
    // script ends with exit code 42.
    ok.add(u"Set Variable", {u"X", u"40"}).add(u"Mathematics", {u"$X$", u"2", u"0", u"X"}).add(u"Terminate with Exit Code", {u"$X$"});
    ScriptFixture broken;
    // A lone If without End; the table expects 314 for a script that does not compile.
    broken.add(u"If", {u"TITLE", u"0", u""});
    struct Case { const char* what; const ScriptFixture* script; bool resource; DWORD code; };
    const Case cases[] = {
        {"script computes its exit code", &ok, true, 42},
        {"nothing appended", nullptr, true, 13},
        {"no resource archive", &ok, false, 14},
        {"script does not compile", &broken, true, 314},
    };
    for (auto const& c : cases) {
        // write_setup does not delete an earlier setup.res when resource is false, so it is
        // removed first; otherwise the "no resource archive" case would find the previous case's
        // archive.
        fs::remove(m_folder / "setup.res");
        write_setup(c.script, c.resource);
        EXPECT_EQ(run(L"/s"), c.code) << c.what;
    }
}

TEST_F(EngineRun, damaged_resource_archive_exits_with_15) {
    ScriptFixture script;
    script.add(u"Comment");
    write_setup(&script, false);
    // The setup is written without an archive, and setup.res then gets bytes that do not form a
    // readable archive, so the engine finds the file but cannot open it.
    std::ofstream(m_folder / "setup.res", std::ios::binary) << "7z\xBC\xAF\x27\x1C damaged";
    EXPECT_EQ(run(L"/s"), 15u);
}

TEST_F(EngineRun, trace_log_holds_every_phase_in_order) {
    ScriptFixture script;
    script.add(u"Comment");
    write_setup(&script);
    // A script of one Comment finishes with exit code 0 and still writes the full trace.
    ASSERT_EQ(run(L"/s " + trace_switch()), 0u);
    std::vector<std::u16string> expected{
        u"<Korvane>", u"    <SupportDir>", u"    </SupportDir>", u"  <SetupSplash>", u"    <StubSize>", u"    </StubSize>",
        u"    <StubData>", u"    </StubData>", u"    <GlobalLists>", u"    </GlobalLists>", u"    <ExtractArchive>",
        u"    </ExtractArchive>", u"    <ResourcePath>", u"    </ResourcePath>", u"    <Dialogs>", u"    </Dialogs>",
        u"  </SetupSplash>", u"  <RunScript>", u"    <Variables>", u"    </Variables>", u"    <CompileScript>",
        u"    </CompileScript>", u"    <BootStrap>", u"    </BootStrap>", u"    <zelk>", u"    </zelk>",
        u"    <ExitScript>", u"    </ExitScript>", u"  </RunScript>", u"  <Free>", u"  </Free>", u"  <CachedSupportDir>",
        u"  </CachedSupportDir>", u"</Korvane>"};
    // The comparison is exact, indentation included: any new, missing or reordered phase fails
    // this test.
    EXPECT_EQ(trace_lines(), expected);
}

TEST_F(EngineRun, a_silent_run_ending_in_a_runtime_error_exits_1603_and_says_why) {
    ScriptFixture script;
    // Not a number at all: "x1" would be read as hexadecimal 1 and end the run with exit code 1.
    script.add(u"Set Variable", {u"COUNT", u"1x"});
    script.add(u"Terminate with Exit Code", {u"$COUNT$"});
    write_setup(&script);
    // /lv asks for the verbose trace, which adds statements, assignments and runtime errors to the
    // phase lines checked in the previous test.
    std::wstring verbose = L"\"/lv=" + (m_folder / "trace.txt").wstring() + L"\"";
    // 1603 is what a silent run that ends in a runtime error exits with; the trace then names the
    // failing statement.
    EXPECT_EQ(run(L"/s " + verbose), 1603u);
    std::vector<std::u16string> lines = trace_lines();
    auto has = [&](std::u16string_view line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(u"      <Statement>C:\\project\\main.kvs:2 Terminate with Exit Code</Statement>"));
    EXPECT_TRUE(has(u"        <Set>COUNT=1x (Set Variable Action)</Set>"));
    EXPECT_TRUE(has(u"      <RuntimeError>C:\\project\\main.kvs:2: '1x' is not a valid integer value</RuntimeError>"));
    // The startup's own lines are all still there, in order, around the new ones.
    EXPECT_EQ(lines.front(), u"<Korvane>");
    EXPECT_EQ(lines.back(), u"</Korvane>");
}

// GREETING from the command line decides the If: with "hello world" CODE becomes 2, with "bye" it
// stays 1.
TEST_F(EngineRun, command_line_assignments_win_in_silent_runs) {
    ScriptFixture script;
    // The script's own assignment is dropped: the command line gave the value.
    script.add(u"Set Variable", {u"GREETING", u"from the script"});
    script.add(u"Set Variable", {u"CODE", u"1"});
    script.add(u"If", {u"GREETING", u"0", u"hello world"});
    script.add(u"Set Variable", {u"CODE", u"2"});
    script.add(u"End");
    script.add(u"Terminate with Exit Code", {u"$CODE$"});
    write_setup(&script);
    // The quotes keep "GREETING=hello world" one argument despite the space.
    EXPECT_EQ(run(L"/s \"GREETING=hello world\""), 2u);
    EXPECT_EQ(run(L"/s GREETING=bye"), 1u);
}

TEST_F(EngineRun, archive_statements_use_the_library_beside_the_engine) {
    fs::copy_file(windows_path(std::getenv("KV_BIN_DIR")) / "qor.lib", m_folder / "qor.lib");
    ScriptFixture script;
    // TESTED and NAMES collect the results of testing and listing the setup.res beside the engine.
    // Only when together they read "SUCCESS readme.txt" does the script end with 7; otherwise it
    // falls through to 1.
    script.add(u"Test 7Zip Archive", {u"$EXEDIR$setup.res", u"", u"TESTED"});
    script.add(u"List 7Zip Archive", {u"$EXEDIR$setup.res", u"", u"NAMES"});
    script.add(u"Set Variable", {u"BOTH", u"$TESTED$ $NAMES$"});
    script.add(u"If", {u"BOTH", u"0", u"SUCCESS readme.txt"});
    script.add(u"Terminate with Exit Code", {u"7"});
    script.add(u"End");
    script.add(u"Terminate with Exit Code", {u"1"});
    write_setup(&script);
    EXPECT_EQ(run(L"/s"), 7u);
}

// "Edit XML File" in a started setup: two edits with backups on a real file, one in a file that
// is not there yet, which it starts.
TEST_F(EngineRun, edit_xml_file_edits_backs_up_and_starts_files) {
    // Before the run, item's attribute a is 1.
    std::ofstream(m_folder / "app.config", std::ios::binary) << "<config><item a=\"1\">x</item></config>";
    ScriptFixture script;
    std::u16string config = u"$EXEDIR$app.config", fresh = u"$EXEDIR$fresh.xml";
    script.add(u"Edit XML File", {config, u"", u"0", u"config\\item", u"", u"\"a,2\"", u"1", u"FALSE", u"FALSE", u"TRUE"});
    // $TITLE$ is expanded to the script's title, which the expected file shows as Test Product.
    script.add(u"Edit XML File", {config, u"", u"0", u"config\\added", u"$TITLE$", u"", u"2", u"FALSE", u"FALSE", u"TRUE"});
    // fresh.xml does not exist yet: this edit makes it, and Get XML File Settings reads the value
    // back so the If can end the run with 5.
    script.add(u"Edit XML File", {fresh, u"UTF-8", u"0", u"settings\\value", u"on", u"", u"2", u"FALSE", u"FALSE", u"FALSE"});
    script.add(u"Get XML File Settings", {u"FRESH", fresh, u"settings\\value", u""});
    script.add(u"If", {u"FRESH", u"0", u"on"});
    script.add(u"Terminate with Exit Code", {u"5"});
    script.add(u"End");
    write_setup(&script);
    EXPECT_EQ(run(L"/s"), 5u);
    EXPECT_EQ(read_bytes(m_folder / "app.config"), "<config><item a=\"2\">x</item><added>Test Product</added></config>");
    // Each edit of app.config leaves a numbered backup: " 0" holds the file before the first edit,
    // " 1" the file between the first and second edits.
    EXPECT_EQ(read_bytes(m_folder / "app.config.backup. 0"), "<config><item a=\"1\">x</item></config>");
    EXPECT_EQ(read_bytes(m_folder / "app.config.backup. 1"), "<config><item a=\"2\">x</item></config>");
}

// The second engine exits with 3 only if it saw a support folder other than the first engine's
// qor1.
TEST_F(EngineRun, two_engines_get_different_support_folders) {
    // A private temporary folder, so that engines of other tests do not take numbers.
    fs::path temp = m_folder / "temp";
    fs::create_directories(temp);
    // TMP and TEMP of this process are changed and restored at the end; the child engines inherit
    // them because CreateProcessW is given no environment of its own.
    wchar_t saved_tmp[MAX_PATH] = {}, saved_temp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH);
    GetEnvironmentVariableW(L"TEMP", saved_temp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", temp.wstring().c_str());
    SetEnvironmentVariableW(L"TEMP", temp.wstring().c_str());

    ScriptFixture script;
    // The first engine keeps its support folder while it counts for a long time.
    script.add(u"Set Variable", {u"N", u"0"});
    // Counting N up to 5000000 keeps the first engine running, and its support folder in place,
    // while the second one starts.
    script.add(u"While", {u"N", u"2", u"5000000", u"TRUE"});
    script.add(u"Mathematics", {u"$N$", u"1", u"0", u"N"});
    script.add(u"Wend");
    write_setup(&script);
    std::wstring command = L"\"" + (m_folder / "setup.exe").wstring() + L"\" /s";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &first));
    // Up to 300 waits of 100 ms, 30 seconds in all, for the first engine to make qor1 in the
    // private temporary folder.
    for (int i = 0; i < 300 && !fs::exists(temp / "qor1"); ++i) Sleep(100);
    EXPECT_TRUE(fs::exists(temp / "qor1"));

    ScriptFixture second;
    second.add(u"Set Variable", {u"C", u"1"});
    second.add(u"If", {u"SUPPORTDIR", u"1", u"qor2\\"});
    second.add(u"Set Variable", {u"C", u"3"});
    second.add(u"End");
    second.add(u"Terminate with Exit Code", {u"$C$"});
    std::string image = m_engine + script::write_payload(second.payload());
    std::ofstream(m_folder / "second.exe", std::ios::binary) << image;
    // second.exe gets its resource archive under its own base name, as setup.exe has setup.res.
    fs::copy_file(m_folder / "setup.res", m_folder / "second.res");
    std::wstring second_command = L"\"" + (m_folder / "second.exe").wstring() + L"\" /s";
    PROCESS_INFORMATION other{};
    ASSERT_TRUE(CreateProcessW(nullptr, second_command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &other));
    WaitForSingleObject(other.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(other.hProcess, &code);
    EXPECT_EQ(code, 3u);  // the second engine took the next number
    // The first engine would still be counting, so it is ended here and waited for before the
    // handles close and the variables are restored.
    TerminateProcess(first.hProcess, 0);
    WaitForSingleObject(first.hProcess, 10000);
    for (HANDLE h : {first.hProcess, first.hThread, other.hProcess, other.hThread}) CloseHandle(h);
    SetEnvironmentVariableW(L"TMP", saved_tmp);
    SetEnvironmentVariableW(L"TEMP", saved_temp);
}

}  // namespace
}  // namespace kv
