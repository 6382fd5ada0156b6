// The file and text-file statements over a file system in memory.
#include "statements/file_statements.h"

#include "base/errors.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "statements/file_lists.h"
#include "statements/memory_file_system.h"
#include "statements/text_files.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv::statements {
namespace {

using script::testing::RecordingHost;
using script::testing::ScriptFixture;
using testing::MemoryFileSystem;

// Each run serialises the script, builds a fresh handler table over files and bitness and runs it,
// so files and bitness must be set before calling run.
struct FileRun {
    script::RunResult run(const ScriptFixture& script) {
        payload = script.round_trip();
        script::StatementHandlers handlers;
        add_file_statements(handlers, {files, bitness});
        script::Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
        return interpreter.run();
    }
    std::u16string get(std::u16string_view name) const { return store.get(name); }

    script::Payload payload;
    script::TVariableManager store;
    // Built over store, which is declared just above it and so is constructed first.
    script::Variables vars{store};
    RecordingHost host;
    MemoryFileSystem files;
    std::u16string bitness = u"Win32";
};

TEST(TextFiles, lines_in_every_encoding_and_line_ending) {
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    // Breaks are LF or CRLF; a trailing break adds no empty last line, yet "a\r\n\r\n" keeps the
    // empty line between its two breaks, and empty input gives no lines at all.
    const Case cases[] = {
        {"a\r\nb\r\n", {u"a", u"b"}},
        {"a\nb", {u"a", u"b"}},
        {"a\rb\r\n", {u"ab"}},  // a lone carriage return is dropped, not a break
        {"a\r\n\r\n", {u"a", u""}},
        {"", {}},
        {"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n", {u"\u00e9t\u00e9"}},
        {"\xC3\xA9", {u"\u00e9"}},                                         // UTF-8 without a mark
        {"\xE9t\xE9", {u"\u00e9t\u00e9"}},                                 // no UTF-8: the ANSI code page
        {std::string("\xFF\xFEx\0\r\0\n\0y\0", 10), {u"x", u"y"}},          // UTF-16 little-endian
        {std::string("\xFE\xFF\0x\0\n\0y", 8), {u"x", u"y"}},               // UTF-16 big-endian
    };
    MemoryFileSystem files;
    for (auto const& c : cases) EXPECT_EQ(text_lines(c.bytes, files), c.lines) << c.bytes;
}

TEST(ReadFromTextFile, successive_reads_walk_the_file_and_start_again_after_its_end) {
    ScriptFixture f;
    for (int i = 0; i < 3; ++i) {
        // Three reads of a two-line file: the first gives "one" with END FALSE, the second "two"
        // with END TRUE because it took the last line, the third starts over at "one".
        f.add(u"Read from Text File", {u"C:\\two.txt", u"LINE", u"END"});
        f.add(u"Set Variable", {u"SEEN" + from_utf8(std::to_string(i)), u"$LINE$/$END$"});
    }
    f.add(u"Read from Text File", {u"#READALL\\C:\\three.txt", u"ALL", u"ALLEND"});
    // An empty end variable name is accepted; the read still fills BOM, without the mark.
    f.add(u"Read from Text File", {u"C:\\bom.txt", u"BOM", u""});
    FileRun run;
    run.files.add_file(u"C:\\two.txt", "one\r\ntwo\r\n");
    run.files.add_file(u"C:\\three.txt", "1\r\n2\r\n3");
    run.files.add_file(u"C:\\bom.txt", "\xEF\xBB\xBF" "first\r\nsecond");
    run.run(f);
    EXPECT_EQ(run.get(u"SEEN0"), u"one/FALSE");
    EXPECT_EQ(run.get(u"SEEN1"), u"two/TRUE");
    EXPECT_EQ(run.get(u"SEEN2"), u"one/FALSE");
    EXPECT_EQ(run.get(u"ALL"), u"1$NEWLINE$2$NEWLINE$3");
    EXPECT_EQ(run.get(u"ALLEND"), u"TRUE");
    EXPECT_EQ(run.get(u"BOM"), u"first");
}

// The line variable never keeps a value from an earlier read when nothing could be read.
TEST(ReadFromTextFile, missing_or_empty_file_gives_an_empty_line_and_the_end) {
    for (const char16_t* file : {u"C:\\missing.txt", u"C:\\empty.txt"}) {
        ScriptFixture f;
        f.add(u"Set Variable", {u"LINE", u"stale"});
        f.add(u"Read from Text File", {file, u"LINE", u"END"});
        FileRun run;
        // The empty file is added in both passes, so missing.txt is the only case where the file
        // truly does not exist.
        run.files.add_file(u"C:\\empty.txt", "");
        run.run(f);
        EXPECT_EQ(run.get(u"LINE"), u"") << to_utf8(file);
        EXPECT_EQ(run.get(u"END"), u"TRUE") << to_utf8(file);
    }
}

TEST(WriteToTextFile, inserts_or_appends_and_closes_the_reader_on_that_file) {
    ScriptFixture f;
    f.add(u"Read from Text File", {u"C:\\t.txt", u"LINE", u"END"});
    // Differs only in letter case from the path the reader opened, yet is expected to reach the
    // same file and close that reader; TRUE puts the line at the top.
    f.add(u"Write to Text File", {u"c:\\T.TXT", u"new", u"TRUE"});
    f.add(u"Write to Text File", {u"C:\\t.txt", u"last", u"FALSE"});
    f.add(u"Read from Text File", {u"C:\\t.txt", u"AGAIN", u"END"});
    f.add(u"Write to Text File", {u"C:\\fresh.txt", u"only", u"FALSE"});
    FileRun run;
    run.files.add_file(u"C:\\t.txt", "a\nb");
    run.run(f);
    // The whole file is rewritten: a UTF-8 mark, then every line, the old LF one and the
    // unterminated one included, ending in CRLF.
    EXPECT_EQ(run.files.find(u"C:\\t.txt")->bytes, "\xEF\xBB\xBFnew\r\na\r\nb\r\nlast\r\n");
    EXPECT_EQ(run.get(u"AGAIN"), u"new");  // the write closed the reader: reading starts again
    EXPECT_EQ(run.files.find(u"C:\\fresh.txt")->bytes, "\xEF\xBB\xBFonly\r\n");
}

TEST(FileStatements, existence_disk_space_temporary_files) {
    ScriptFixture f;
    // The third argument TRUE asks for a file and FALSE for a folder, as F1 to F4 show.
    f.add(u"Does File/Folder Exist", {u"F1", u"C:\\dir\\f.txt", u"TRUE"});
    f.add(u"Does File/Folder Exist", {u"F2", u"C:\\dir", u"TRUE"});  // a folder is no file
    f.add(u"Does File/Folder Exist", {u"F3", u"C:\\dir", u"FALSE"});
    f.add(u"Does File/Folder Exist", {u"F4", u"C:\\dir\\f.txt", u"FALSE"});
    f.add(u"Does File/Folder Exist", {u"F5", u"C:\\none", u"FALSE"});
    // A variable named with dollar signs is written without them, so $FREE$ fills FREE; TRUE asks
    // for free space, FALSE for the total, and an absent drive gives 0.
    f.add(u"Check Disk Space", {u"$FREE$", u"C:\\dir", u"TRUE"});
    f.add(u"Check Disk Space", {u"TOTAL", u"C:\\dir", u"FALSE"});
    f.add(u"Check Disk Space", {u"NOWHERE", u"Q:\\", u"TRUE"});
    f.add(u"Get Temporary File", {u"$T1$"});
    f.add(u"Get Temporary File", {u"T2"});
    FileRun run;
    run.files.add_folder(u"C:\\dir");
    run.files.add_file(u"C:\\dir\\f.txt");
    run.run(f);
    EXPECT_EQ(run.get(u"F1"), u"TRUE");
    EXPECT_EQ(run.get(u"F2"), u"FALSE");
    EXPECT_EQ(run.get(u"F3"), u"TRUE");
    EXPECT_EQ(run.get(u"F4"), u"FALSE");
    EXPECT_EQ(run.get(u"F5"), u"FALSE");
    EXPECT_EQ(run.get(u"FREE"), u"1000");
    EXPECT_EQ(run.get(u"TOTAL"), u"5000");
    EXPECT_EQ(run.get(u"NOWHERE"), u"0");
    // Two requests give two distinct names, and each name already exists as a file.
    EXPECT_NE(run.get(u"T1"), run.get(u"T2"));
    EXPECT_TRUE(run.files.file_exists(run.get(u"T1")));
    EXPECT_TRUE(run.files.file_exists(run.get(u"T2")));
}

TEST(FileVersions, get_and_check) {
    struct Case {
        std::u16string_view file, reference;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"C:\\two.dll", u"2.0", u"FALSE"},  // equal is not newer
        {u"C:\\two.dll", u"1.9.9.9", u"TRUE"},
        {u"C:\\two.dll", u"1.99999", u"TRUE"},
        {u"C:\\two.dll", u"2.0.0.0.5", u"FALSE"},  // numbers after the fourth are ignored
        {u"C:\\two.dll", u"2.0.0.x", u"FALSE"},    // a last number that is none reads as 0
        {u"C:\\two.dll", u"", u"TRUE"},
        {u"C:\\plain.txt", u"0", u"FALSE"},        // no version information is 0.0.0.0
        {u"C:\\missing.dll", u"", u"FALSE"},
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(u"Check File Version", {u"R", std::u16string(c.file), u"FALSE", u"", std::u16string(c.reference)});
        f.add(u"Get File Version", {std::u16string(c.file), u"$V$"});
        FileRun run;
        // Both files are added in every case and missing.dll never is, so every file but two.dll
        // reads as 0.0.0.0.
        run.files.add_file(u"C:\\two.dll", "", FileVersion{2, 0, 0, 0});
        run.files.add_file(u"C:\\plain.txt");
        run.run(f);
        EXPECT_EQ(run.get(u"R"), c.expected) << to_utf8(c.file) << " against " << to_utf8(c.reference);
        EXPECT_EQ(run.get(u"V"), c.file == u"C:\\two.dll" ? u"2.0.0.0" : u"0.0.0.0");
    }
}

TEST(FileVersions, compare_with_another_file_and_refuse_a_bad_number) {
    ScriptFixture f;
    f.add(u"Check File Version", {u"NEWER", u"C:\\new.dll", u"TRUE", u"C:\\old.dll"});
    f.add(u"Check File Version", {u"OLDER", u"C:\\old.dll", u"TRUE", u"C:\\new.dll"});
    // Unlike "2.0.0.x", where only the last number is not one, "1.x.3" is refused, which stops the
    // script before AFTER.
    f.add(u"Check File Version", {u"BAD", u"C:\\new.dll", u"FALSE", u"", u"1.x.3"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    FileRun run;
    run.files.add_file(u"C:\\new.dll", "", FileVersion{5, 1, 0, 0});
    // The second number decides, 1 against 0, so the larger third and fourth numbers of old.dll do
    // not matter.
    run.files.add_file(u"C:\\old.dll", "", FileVersion{5, 0, 65535, 9});
    run.run(f);
    EXPECT_EQ(run.get(u"NEWER"), u"TRUE");
    EXPECT_EQ(run.get(u"OLDER"), u"FALSE");
    EXPECT_FALSE(run.store.contains(u"AFTER"));  // the bad number ended the script with its report
}

// The layout of Find All Files: a folder follows its contents, files follow the subfolders.
TEST(FindAllFiles, lists_in_walk_order_with_quoting) {
    ScriptFixture f;
    // Recursive with folders listed under *.txt: the folders sub and link are listed although they
    // do not match, while c.log is left out.
    f.add(u"Find All Files", {u"C:\\root\\*.txt", u"TRUE", u"TRUE", u"$ALL$"});
    f.add(u"Find All Files", {u"C:\\root\\*.txt", u"FALSE", u"FALSE", u"FLAT"});
    f.add(u"Find All Files", {u"C:\\my files\\*", u"FALSE", u"FALSE", u"BLANKS"});
    FileRun run;
    run.files.add_folder(u"C:\\root");
    run.files.add_folder(u"C:\\root\\sub");
    run.files.add_file(u"C:\\root\\sub\\a.txt");
    run.files.add_file(u"C:\\root\\b.txt");
    run.files.add_file(u"C:\\root\\c.log");
    run.files.add_folder(u"C:\\root\\link", true);  // listed, never entered
    run.files.add_folder(u"C:\\my files");
    run.files.add_file(u"C:\\my files\\x y.txt");
    run.files.add_file(u"C:\\my files\\z.txt");
    std::vector<std::u16string> entered;
    // Records every folder the walk lists, so the test can show that the link was never entered.
    run.files.on_list = [&](std::u16string_view folder) { entered.emplace_back(folder); };
    run.run(f);
    EXPECT_EQ(run.get(u"ALL"), u"C:\\root\\sub\\a.txt|C:\\root\\sub|C:\\root\\link|C:\\root\\b.txt");
    EXPECT_EQ(run.get(u"FLAT"), u"C:\\root\\b.txt");
    // Each path containing a blank is quoted; z.txt's path has one through its folder name.
    EXPECT_EQ(run.get(u"BLANKS"), u"\"C:\\my files\\x y.txt\"|\"C:\\my files\\z.txt\"");
    EXPECT_EQ(std::count(entered.begin(), entered.end(), u"C:\\root\\link"), 0);
}

TEST(FindAllFiles, a_stop_request_ends_the_walk_after_the_entry_in_hand) {
    MemoryFileSystem files;
    files.add_folder(u"C:\\r");
    files.add_folder(u"C:\\r\\s");
    files.add_file(u"C:\\r\\s\\1");
    files.add_file(u"C:\\r\\s\\2");
    files.add_file(u"C:\\r\\3");
    for (int allowed = 0; allowed < 4; ++allowed) {
        int checks = 0;
        WalkEvents events;
        // stop_requested turns true from check allowed + 1 on; e.g. allowed 1 yields the first two
        // entries of the walk order, C:\r\s\1 and C:\r\s\2, and allowed 3 lets all four through.
        events.stop_requested = [&] { return ++checks > allowed; };
        std::vector<std::u16string> found = find_files(files, u"C:\\r\\*", Subfolders::Search, ListFolders::Yes, events);
        const std::vector<std::u16string> all = {u"C:\\r\\s\\1", u"C:\\r\\s\\2", u"C:\\r\\s", u"C:\\r\\3"};
        EXPECT_EQ(found, std::vector<std::u16string>(all.begin(), all.begin() + std::min(allowed + 1, 4))) << allowed;
    }
}

TEST(FindAllFiles, cancel_keeps_what_was_found_and_runs_the_cancel_handling) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"ABORTONERROR", u"FALSE"});
    f.add(u"Find All Files", {u"C:\\root\\*", u"TRUE", u"FALSE", u"FOUND"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    FileRun run;
    run.files.add_folder(u"C:\\root");
    for (int i = 0; i < 50; ++i) run.files.add_file(u"C:\\root\\f" + from_utf8(std::to_string(i)));
    // The user cancels as the walk starts; the main thread passes the cancel on.
    run.files.on_list = [&](std::u16string_view) {
        run.store.add(u"ZELK_IsCancelled", u"TRUE");
        while (run.store.get(u"ZELK_LastActiveTick").empty()) std::this_thread::yield();
    };
    run.run(f);
    // Only the start is checked, since how many files were found before the stop took hold may
    // vary.
    EXPECT_TRUE(run.get(u"FOUND").starts_with(u"C:\\root\\f0")) << to_utf8(run.get(u"FOUND"));
    EXPECT_EQ(run.get(u"ABORTEDONERROR"), u"TRUE");
    EXPECT_EQ(run.get(u"AFTER"), u"ran");
    EXPECT_EQ(run.host.errors.size(), 1u);  // "Setup cancelled"
}

TEST(DeleteFilesRecursive, removes_matches_and_emptied_folders_but_never_follows_links) {
    ScriptFixture f;
    // With this set, each deletion is expected to go through the override call, which the memory
    // file system logs as "override <path>".
    f.add(u"Set Variable", {u"NATIVE_OVERRIDE_PERMISSIONS", u"TRUE"});
    f.add(u"Delete Files Recursive", {u"C:\\app\\*"});
    FileRun run;
    run.files.add_folder(u"C:\\app");
    run.files.add_folder(u"C:\\app\\sub");
    run.files.add_file(u"C:\\app\\sub\\a.dat");
    run.files.add_file(u"C:\\app\\b.dat");
    run.files.add_folder(u"C:\\app\\data", true);  // a junction to C:\data
    run.files.add_folder(u"C:\\data");
    run.files.add_file(u"C:\\data\\keep.dat");
    run.run(f);
    // Only the matches go, plus sub once emptied and the link entry itself; C:\app stays, and the
    // link's target keeps its file.
    EXPECT_EQ(run.files.paths(), (std::vector<std::u16string>{u"C:\\app", u"C:\\data", u"C:\\data\\keep.dat"}));
    EXPECT_NE(std::find(run.files.calls.begin(), run.files.calls.end(), u"override C:\\app\\b.dat"), run.files.calls.end());
}

TEST(DeleteFilesRecursive, refuses_roots_and_the_windows_folder) {
    struct Case {
        std::u16string_view folder;
        bool refused;
    };
    // A refused folder gets non-empty text: drive and share roots, the Windows folder in any case
    // or with a trailing backslash, the empty path and "C:\app\..\", which leads to the root;
    // "C:\Win" is only a prefix and passes.
    const Case cases[] = {
        {u"C:\\", true},           {u"C:", true},
        {u"\\\\server\\share", true}, {u"\\\\server\\share\\dir", false},
        {u"C:\\Windows", true},    {u"c:\\windows\\", true},
        {u"C:\\Windows\\Temp\\x", false}, {u"C:\\Win", false},
        {u"", true},               {u"C:\\app\\..\\", true},
        {u"C:\\app", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(!refused_deletion_folder(c.folder, u"C:\\Windows").empty(), c.refused) << to_utf8(c.folder);

    MemoryFileSystem files;
    files.add_file(u"C:\\Windows\\win.ini");
    // The statement refuses as well: it returns false and win.ini stays.
    EXPECT_FALSE(delete_files_recursive(files, u"C:\\Windows\\*", OverridePermissions::No));
    EXPECT_TRUE(files.file_exists(u"C:\\Windows\\win.ini"));
}

// In a 64-bit mode every statement runs with redirection off, and it comes back on even when
// the statement fails.
TEST(FileStatements, redirection_is_suspended_in_64_bit_mode_and_always_restored) {
    for (const char16_t* mode : {u"Win32", u"x64"}) {
        ScriptFixture f;
        f.add(u"Does File/Folder Exist", {u"E", u"C:\\x", u"TRUE"});
        f.add(u"Check File Version", {u"BAD", u"C:\\x", u"FALSE", u"", u"x.1"});
        FileRun run;
        run.bitness = mode;
        run.run(f);
        std::vector<std::u16string> expected;
        // Each of the two statements gets its own suspend and restore, and the second pair comes
        // although the bad number fails that statement; Win32 mode logs nothing.
        if (std::u16string_view(mode) == u"x64") expected = {u"suspend", u"restore", u"suspend", u"restore"};
        EXPECT_EQ(run.files.calls, expected) << to_utf8(mode);
    }
}

}  // namespace
}  // namespace kv::statements
