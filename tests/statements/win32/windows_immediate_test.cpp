// The Windows side of the immediate statements against the real (Wine) registry, files and
// processes; the account calls through a recording double, since Wine only fakes them.
#include "base/paths.h"
#include "base/text.h"
#include "base/win32/wide.h"
#include "statements/command_line.h"
#include "statements/file_lists.h"
#include "statements/file_versions.h"
#include "statements/machine_facts.h"
#include "statements/text_files.h"
#include "statements/win32/windows_file_system.h"
#include "statements/win32/windows_machine_facts.h"
#include "statements/win32/windows_program_runner.h"
#include "statements/win32/windows_query_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kv::statements {
namespace {

namespace fs = std::filesystem;
using kv::win32::narrow16;
using kv::win32::wide;

// Runs a command line and waits for it; its exit code.
DWORD run(std::wstring command) {
    // The size field must be set before CreateProcessW will accept the structure.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // A command that cannot start returns DWORD(-1), so callers see a non-zero code.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
        return DWORD(-1);
    // Waits with no time limit; the exit code is read only after the process has ended.
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    // Both handles are closed, so repeated runs do not leak process or thread handles.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// Takes the child's directory from KV_BIN_DIR, or the current directory when it is unset. It puts
// Z: in front and turns forward slashes into backslashes to form a drive path.
std::u16string child_program() {
    const char* bin = std::getenv("KV_BIN_DIR");
    std::string path = std::string("Z:") + (bin ? bin : ".") + "/kv_argv_child.exe";
    for (char& c : path)
        if (c == '/') c = '\\';
    return from_utf8(path);
}

class TempFolder {
public:
    // The folder name carries the process id, so test processes running at the same time each get
    // their own folder.
    TempFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = fs::path(temp) / ("kv-immediate-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(m_path);
    }
    // Cleanup errors are ignored, so a file still held open cannot throw from the destructor.
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Joining an empty name gives the folder with a trailing separator. The tests rely on this for
    // root paths and for the temporary-file folder.
    std::u16string operator/(std::u16string_view name) const { return narrow16((m_path / wide(name)).wstring()); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Reads in binary mode, so the byte order mark and CR LF pairs come back exactly as written.
std::string file_text(const std::u16string& path) {
    std::ifstream in(fs::path(wide(path)), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The key is deleted first, so values left from an earlier run cannot change the name count
// checked at the end.
TEST(WindowsRegistry, every_value_type_written_by_reg_add_reads_back) {
    const wchar_t* key = L"HKCU\\Software\\KorvaneImmediateTest";
    run(std::wstring(L"reg delete ") + key + L" /f");
    struct Case {
        const wchar_t* type;
        const wchar_t* name;
        const wchar_t* data;
        std::u16string_view expected;
    };
    // The rows expect the following: a DWORD of 0xffffffff reads as signed -1, multi-string parts
    // are joined with $NEWLINE$, expandable text stays unexpanded, and a QWORD gives the
    // UNKNOWN$TYPE text.
    const Case cases[] = {
        {L"REG_SZ", L"Text", L"C:\\App", u"C:\\App"},
        {L"REG_EXPAND_SZ", L"Expandable", L"%SystemRoot%\\x", u"%SystemRoot%\\x"},  // left unexpanded
        {L"REG_DWORD", L"Minus", L"0xffffffff", u"-1"},
        {L"REG_DWORD", L"Number", L"258", u"258"},
        {L"REG_BINARY", L"Binary", L"01AB", u"01AB"},
        {L"REG_MULTI_SZ", L"Lines", L"a\\0b", u"a$NEWLINE$b"},
        {L"REG_QWORD", L"Wide", L"0x1", u"UNKNOWN$TYPE"},
    };
    for (auto const& c : cases) {
        std::wstring command = std::wstring(L"reg add ") + key + L" /v " + c.name + L" /t " + c.type + L" /d " + c.data + L" /f";
        ASSERT_EQ(run(command), 0u) << to_utf8(narrow16(command));
    }
    // Sets the unnamed default value, which names() must list as an empty name.
    ASSERT_EQ(run(std::wstring(L"reg add ") + key + L" /ve /d default /f"), 0u);
    win32::WindowsQuerySystem registry;
    RegistryKey where{u"", 1, u"Software\\KorvaneImmediateTest", RegistryView::Bits64};
    for (auto const& c : cases) {
        RegistryValue value;
        ASSERT_EQ(registry.read_value(where, narrow16(c.name), value), RegistryStatus::Read) << to_utf8(narrow16(c.name));
        EXPECT_EQ(registry_value_text(value), c.expected) << to_utf8(narrow16(c.name));
    }
    RegistryValue value;
    EXPECT_EQ(registry.read_value(where, u"Absent", value), RegistryStatus::NoValue);
    EXPECT_EQ(registry.read_value({u"", 1, u"Software\\KorvaneNoSuchKey", RegistryView::Bits64}, u"x", value), RegistryStatus::NoKey);
    // A hive number that is not known is reported as NoKey, like a missing key.
    EXPECT_EQ(registry.read_value({u"", 9, u"Software", RegistryView::Bits64}, u"x", value), RegistryStatus::NoKey);
    auto names = registry.names(where, false);
    ASSERT_TRUE(names);
    EXPECT_NE(std::find(names->begin(), names->end(), u""), names->end());  // the default value
    // One name for each row plus the default value.
    EXPECT_EQ(names->size(), std::size(cases) + 1);
    run(std::wstring(L"reg delete ") + key + L" /f");
}

// The same value name is written into both registry views with different data. Each view must read
// back only the data written into it.
TEST(WindowsRegistry, each_view_reads_its_own_values) {
    const wchar_t* key = L"HKLM\\Software\\KorvaneViewTest";
    ASSERT_EQ(run(std::wstring(L"reg add ") + key + L" /v Bits /d 64 /f /reg:64"), 0u);
    ASSERT_EQ(run(std::wstring(L"reg add ") + key + L" /v Bits /d 32 /f /reg:32"), 0u);
    win32::WindowsQuerySystem registry;
    for (auto [view, expected] : {std::pair{RegistryView::Bits64, u"64"}, std::pair{RegistryView::Bits32, u"32"}}) {
        RegistryValue value;
        ASSERT_EQ(registry.read_value({u"", 2, u"Software\\KorvaneViewTest", view}, u"Bits", value), RegistryStatus::Read);
        EXPECT_EQ(registry_value_text(value), expected);
    }
    // Each view has its own copy of the key, so each copy is deleted.
    run(std::wstring(L"reg delete ") + key + L" /f /reg:64");
    run(std::wstring(L"reg delete ") + key + L" /f /reg:32");
}

TEST(WindowsFiles, text_files_versions_and_walks) {
    TempFolder temp;
    win32::WindowsFileSystem files;
    // Text in UTF-16 with its mark, then a line inserted: the file becomes UTF-8 with a mark.
    std::u16string text_file = temp / u"t.txt";
    // A UTF-16 little-endian byte order mark, then "x", CR LF and e-acute. The explicit length of
    // 10 keeps the embedded zero bytes.
    ASSERT_TRUE(files.write(text_file, std::string("\xFF\xFEx\0\r\0\n\0\xE9\0", 10)));
    TextReader reader;
    // The read returns "x", the text before the first line break, decoded from UTF-16.
    EXPECT_EQ(reader.read(text_file, false, files).text, u"x");
    write_text_line(text_file, u"first", LinePlace::First, files);
    // After the insert, the file is UTF-8 with a byte order mark. Every line ends in CR LF,
    // including the last, and e-acute is written as C3 A9.
    EXPECT_EQ(file_text(text_file), "\xEF\xBB\xBF" "first\r\nx\r\n\xC3\xA9\r\n");

    // The child program's file version is 1.2.3.4. A plain text file has no version, and its
    // result tests as false.
    EXPECT_EQ(files.file_version(child_program()), (FileVersion{1, 2, 3, 4}));
    EXPECT_FALSE(files.file_version(text_file));

    fs::create_directories(temp.path() / "sub");
    std::ofstream(temp.path() / "sub" / "a.txt") << "a";
    std::ofstream(temp.path() / "b.txt") << "b";
    std::u16string root = temp / u"";
    // The search covers subfolders and lists folders too. The expected order puts the subfolder's
    // files first and then the subfolder itself.
    std::vector<std::u16string> found = find_files(files, root + u"*.txt", Subfolders::Search, ListFolders::Yes);
    std::vector<std::u16string> expected = {temp / u"sub\\a.txt", temp / u"sub", temp / u"b.txt", text_file};
    // Only the first two places have a fixed order. The rest are sorted on both sides, and min
    // keeps begin() + 2 in range if fewer results come back.
    std::sort(expected.begin() + 2, expected.end());
    std::sort(found.begin() + std::min<size_t>(2, found.size()), found.end());
    EXPECT_EQ(found, expected);

    // The temporary file is created in the folder, with a name that starts with "qor".
    std::u16string made = files.create_temporary_file(temp / u"");
    EXPECT_TRUE(file_name_of(made).starts_with(u"qor")) << to_utf8(made);
    EXPECT_TRUE(files.file_exists(made));
    EXPECT_TRUE(files.disk_space(root, DiskFigure::Total).value_or(0) > 0);
    // A drive that does not exist gives no figure rather than zero.
    EXPECT_FALSE(files.disk_space(u"Q:\\no\\such", DiskFigure::Total));
}

// getline drops each line break, so a trailing break does not add an empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Records every start it is given and always fails, returning a null handle with a fixed error.
// The available flag decides what it reports through is_available.
class NoAccounts : public win32::AccountCalls {
public:
    std::vector<AccountStart> logons, token_starts;
    bool available = true;
    HANDLE start_with_logon(const AccountStart& start, DWORD& error, bool& is_available) override {
        logons.push_back(start);
        is_available = available;
        error = ERROR_LOGON_FAILURE;
        return nullptr;
    }
    HANDLE start_with_token(HANDLE, const AccountStart& start, DWORD& error, bool& is_available) override {
        token_starts.push_back(start);
        is_available = available;
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
};

// The arguments include spaces, quotes, trailing backslashes, an empty argument, a tab, non-ASCII
// letters and a UNC root. Each is quoted and joined with spaces, and the child must see every one
// unchanged, one per line.
TEST(WindowsPrograms, quoted_arguments_arrive_whole_on_the_child_side) {
    TempFolder temp;
    std::u16string out = temp / u"argv.txt";
    const std::vector<std::u16string> arguments = {
        u"plain", u"two words", u"say \"hi\"", u"C:\\my dir\\", u"a\\\"b", u"", u"tab\there", u"\u00e9t\u00e9", u"\\\\server\\share\\",
    };
    std::u16string line;
    for (auto const& a : arguments) line += (line.empty() ? u"" : u" ") + quote_argument(a);
    NoAccounts accounts;
    win32::WindowsProgramRunner runner(accounts);
    AccountStart start;
    start.command_line = program_command_line(child_program(), quote_argument(out) + u" " + line);
    start.show = WindowShow::Hidden;
    // The block holds only KV_A and KV_B. The child's PATH=- line shows that the block replaces
    // the environment instead of adding to it.
    start.environment = environment_block(u"KV_A=1\r\nKV_B=two words");
    // The child exits with the number of arguments after the output path. With no user set, the
    // start succeeds even though every account call fails.
    EXPECT_EQ(runner.account_start(start, [] { return false; }), int64_t(arguments.size()));
    std::vector<std::string> expected;
    for (auto const& a : arguments) expected.push_back(to_utf8(a));
    expected.insert(expected.end(), {"KV_A=1", "KV_B=two words", "PATH=-"});  // exactly the two variables
    EXPECT_EQ(lines_of(file_text(out)), expected);
}

TEST(WindowsPrograms, shell_starts_waits_and_processes) {
    TempFolder temp;
    NoAccounts accounts;
    win32::WindowsProgramRunner runner(accounts);
    std::u16string out = temp / u"shell.txt";
    // Waits for the child, so the result is the child's exit code: 2, for "x" and "y".
    ShellStart waited{child_program(), quote_argument(out) + u" x y", folder_of(child_program()), true, Wait::Yes};
    EXPECT_EQ(runner.shell_start(waited, [] { return false; }), 2);
    EXPECT_EQ(lines_of(file_text(out))[0], "x");

    // --sleep keeps the child alive for five seconds, so a start that does not wait finds it
    // running.
    ShellStart running{child_program(), quote_argument(temp / u"slow.txt") + u" --sleep", folder_of(child_program()), true, Wait::No};
    EXPECT_EQ(runner.shell_start(running, [] { return false; }), k_still_running);
    // The process name matches in either case; the lookup uses capitals here and lower case in the
    // next calls.
    EXPECT_TRUE(runner.process_running(u"KV_ARGV_CHILD.EXE"));
    EXPECT_TRUE(runner.end_process(u"kv_argv_child.exe"));
    EXPECT_FALSE(runner.process_running(u"kv_argv_child.exe"));

    // A program file that does not exist gives k_cannot_start rather than an exit code.
    ShellStart missing{temp / u"none.exe", u"", temp / u"", true, Wait::Yes};
    EXPECT_EQ(runner.shell_start(missing, [] { return false; }), k_cannot_start);
}

// A start with a user, domain and password goes through start_with_logon exactly once and passes
// the credentials unchanged. When the call fails, the runner gives k_account_start_failed. When
// the call reports the feature as unavailable, it gives k_cannot_start.
TEST(WindowsPrograms, account_starts_go_through_the_account_calls) {
    NoAccounts accounts;
    win32::WindowsProgramRunner runner(accounts);
    AccountStart start;
    start.command_line = program_command_line(child_program(), u"");
    start.user = u"someone";
    start.domain = u"CORP";
    start.password = u"secret";
    EXPECT_EQ(runner.account_start(start, [] { return false; }), k_account_start_failed);
    ASSERT_EQ(accounts.logons.size(), 1u);
    EXPECT_EQ(accounts.logons[0].user, u"someone");
    EXPECT_EQ(accounts.logons[0].password, u"secret");
    accounts.available = false;
    EXPECT_EQ(runner.account_start(start, [] { return false; }), k_cannot_start);
}

TEST(WindowsMachine, every_fact_and_folder_answers) {
    win32::WindowsMachineFacts facts;
    // Every fact number from 0 to 94 must answer without failing. Only a few answers are checked,
    // because the others depend on the machine.
    for (int number = 0; number <= 94; ++number) system_setting(number, facts, RegistryView::Bits64, u"");
    for (int number = 0; number <= 29; ++number) {
        std::u16string folder = folder_location(number, false, facts, RegistryView::Bits64);
        // Every folder number from 0 to 29 gives either an empty text or a path that ends in a
        // backslash.
        EXPECT_TRUE(folder.empty() || folder.back() == u'\\') << number << ": " << to_utf8(folder);
    }
    EXPECT_EQ(system_setting(18, facts, RegistryView::Bits64, u""), u"TRUE");
    EXPECT_EQ(system_setting(75, facts, RegistryView::Bits64, u""), u"AMD64");
    EXPECT_EQ(system_setting(65, facts, RegistryView::Bits64, u""), u"FALSE");  // a 64-bit engine is no WOW64 process
    EXPECT_FALSE(system_setting(61, facts, RegistryView::Bits64, u"").empty());
    wchar_t windows[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    // GetWindowsDirectoryW returns the length without the terminator and without a trailing
    // backslash, so the backslash is added for the comparison.
    EXPECT_EQ(folder_location(25, false, facts, RegistryView::Bits64), narrow16(std::wstring_view(windows, length)) + u"\\");
    EXPECT_NE(os_level(true, facts), u"");
}

}  // namespace
}  // namespace kv::statements
