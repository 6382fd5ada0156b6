// Parameters in, record fields out: each recorded statement queued with
// "DELAYUNTIL_APPLYCHANGES" so that its record can be read back from the queue.
#include "base/lists.h"
#include "base/text.h"
#include "native_run.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

using script::testing::ScriptFixture;
using testing::MemoryMachine;
using testing::NativeRun;

// `fields` is the record expected in the queue for one statement and its parameters.
struct Case {
    std::u16string statement;
    std::vector<std::u16string> parameters;
    std::vector<std::u16string> fields;
    const char* why;
};

// Write Registry records option 10 as TRUE and 0 as FALSE. Root 4 becomes "2|" with ALLUSERS TRUE.
// The two flags TRUE/FALSE give STRING and FALSE/TRUE give INTEGER, while a type name passes
// unchanged. Unlike package properties, the Delete Files mask is expanded. Edit INI joins folder
// and file without doubling the backslash and moves the mode last. Shortcut fields keep only the
// value part before each `|`.
TEST(RecordFields, parameters_become_the_record_text) {
    const Case cases[] = {
        {u"Write Registry", {u"10", u"2|server", u"Software\\\\Vendor", u"$NAME$", u"C:\\\\x", u"TRUE", u"FALSE"},
         {u"TRUE", u"2|server", u"Software\\Vendor", u"Value", u"C:\\x", u"STRING"}, "option 10, remote root, collapsed backslashes"},
        {u"Write Registry", {u"0", u"4", u"K", u"N", u"7", u"FALSE", u"TRUE"}, {u"FALSE", u"2|", u"K", u"N", u"7", u"INTEGER"},
         "root 4 follows ALLUSERS"},
        {u"Write Registry", {u"0", u"1|", u"K", u"", u"x", u"FALSE", u"EXPANDSTRING"},
         {u"FALSE", u"1|", u"K", u"", u"x", u"EXPANDSTRING"}, "a type name passes unchanged"},
        {u"Create Folder", {u"\\\\server\\\\share\\\\$NAME$"}, {u"\\\\server\\share\\Value"}, "a network path keeps its prefix"},
        {u"Delete Files", {u"C:\\d", u"*.$NAME$", u"TRUE", u"FALSE"}, {u"C:\\d", u"*.Value"}, "the mask is expanded"},
        {u"Copy/Move Local Files", {u"C:\\s", u"*.txt", u"C:\\d", u"new.txt", u"TRUE", u"x|TRUE"},
         {u"C:\\s", u"*.txt", u"C:\\d", u"TRUE", u"TRUE", u"new.txt"}, "the option part of parameter 6"},
        {u"Copy/Move Local Files", {u"C:\\s", u"a.txt", u"C:\\d", u"", u"FALSE", u""},
         {u"C:\\s", u"a.txt", u"C:\\d", u"FALSE", u"FALSE", u""}, "no option part reads FALSE"},
        {u"Edit INI File", {u"C:\\dir\\", u"a.ini", u"3", u"S", u"K", u"$NAME$"}, {u"C:\\dir\\a.ini", u"S", u"K", u"Value", u"3"},
         "folder and file joined"},
        {u"Set Environment", {u"PATH", u";$NAME$", u"0", u"1", u"TRUE", u"FALSE"}, {u"PATH", u";Value", u"0", u"1", u"TRUE", u"FALSE"},
         "name and value expanded"},
        {u"Create Shortcut", {u"C:\\\\App\\\\app.exe|TRUE", u"App", u"C:\\Menu|FALSE", u"Desc", u"-x", u"C:\\App|TRUE",
                              u"C:\\App\\i.ico|FALSE", u"3|Vendor.App", u"1|7X"},
         {u"App", u"Desc", u"C:\\Menu", u"C:\\App\\app.exe", u"-x", u"C:\\App", u"C:\\App\\i.ico", u"3", u"1"},
         "split parameters keep their value parts"},
        {u"Create File Type", {u"App.Doc", u"C:\\\\app.exe", u"Doc", u"", u"", u".a,.b", u"open"},
         {u"App.Doc", u"C:\\app.exe", u"Doc", u"", u"", u".a,.b", u"open"}, "lists pass unchanged"},
    };
    for (const auto& c : cases) {
        MemoryMachine machine;
        NativeRun run(machine);
        ScriptFixture f;
        // The native engine plus the delay variable keep the statement queued, so its record can
        // be read back.
        f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
        f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
        f.add(u"Set Variable", {u"ALLUSERS", u"TRUE"});
        f.add(u"Set Variable", {u"NAME", u"Value"});
        f.add(c.statement, c.parameters);
        run.run(f);
        ASSERT_EQ(run.engine.queue().size(), 1u) << c.why;
        EXPECT_EQ(run.engine.queue()[0].fields, c.fields) << c.why;
        // Four assignments come first, so the statement under test sits at index 4.
        EXPECT_EQ(run.engine.queue()[0].statement_index, 4u) << c.why;
    }
}

// Each option list names the shortcut file built from folder and name, C:\Menu\App.lnk. The
// identifier list pairs that file with the application id. A pin joins the file, the pin value and
// the target with `|`.
TEST(RecordFields, shortcut_options_fill_the_extras_lists) {
    MemoryMachine machine;
    NativeRun run(machine);
    ScriptFixture f;
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
    f.add(u"Create Shortcut", {u"C:\\App\\app.exe|TRUE", u"App", u"C:\\Menu|TRUE", u"", u"", u"C:\\App|TRUE", u"|TRUE",
                               u"0|Vendor.App", u"0|7X"});
    run.run(f);
    const ShortcutExtras& extras = run.engine.shortcut_extras();
    std::vector<std::u16string> link{u"C:\\Menu\\App.lnk"};
    EXPECT_EQ(extras.prevent_pinning, link);
    EXPECT_EQ(extras.start_pin, link);
    EXPECT_EQ(extras.run_as, link);
    EXPECT_EQ(extras.new_install, link);
    EXPECT_EQ(extras.identifiers, (std::vector<std::u16string>{u"C:\\Menu\\App.lnk", u"Vendor.App"}));
    EXPECT_EQ(extras.pins, std::vector<std::u16string>{u"C:\\Menu\\App.lnk|7X|C:\\App\\app.exe"});
}

// The first field is the header id of the statement's index, here 2, giving 0000BEEF and not
// 0000AAAA. Then come the target folder and the later flags. The source and the two empty
// parameters are not recorded.
TEST(RecordFields, install_files_names_its_block_by_command_header) {
    MemoryMachine machine;
    ScriptFixture f;
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
    f.add(u"Install Files", {u"src", u"", u"C:\\App", u"TRUE", u"FALSE", u"FALSE", u"TRUE", u"", u"FALSE", u"TRUE", u"FALSE", u"TRUE"});
    {
        NativeRun run(machine);
        run.run(f, {u"0000AAAA", u"1", u"0000BEEF", u"2"});
        ASSERT_EQ(run.engine.queue().size(), 1u);
        EXPECT_EQ(run.engine.queue()[0].fields, (std::vector<std::u16string>{u"0000BEEF", u"C:\\App", u"TRUE", u"FALSE", u"FALSE",
                                                                            u"TRUE", u"FALSE", u"TRUE", u"FALSE", u"TRUE"}));
    }
    {
        // Headers exist, but none for this statement: the project must be rebuilt.
        NativeRun run(machine);
        // Only index 1 has a header, so the statement at index 2 is left unnamed.
        script::RunResult result = run.run(f, {u"0000AAAA", u"1"});
        EXPECT_EQ(result.end, script::RunEnd::RuntimeError);
        ASSERT_FALSE(run.host.errors.empty());
        EXPECT_NE(run.host.errors[0].text.find(u"Unable to obtain command headers. Please rebuild your project."),
                  std::u16string::npos);
    }
}

// The three flags choose the mode: the third TRUE gives x64, otherwise the second gives ia64, and
// all FALSE gives Win32. The following Create Folder record carries that bitness.
TEST(RecordFields, set_64_bit_mode_lets_the_last_true_one_win) {
    struct Mode {
        std::vector<std::u16string> parameters;
        std::u16string mode;
        Bitness recorded;
    };
    const Mode cases[] = {
        {{u"TRUE", u"TRUE", u"TRUE"}, u"x64", Bitness::X64},
        {{u"TRUE", u"TRUE", u"FALSE"}, u"ia64", Bitness::Ia64},
        {{u"FALSE", u"FALSE", u"FALSE"}, u"Win32", Bitness::Win32},
    };
    for (const auto& c : cases) {
        MemoryMachine machine;
        NativeRun run(machine);
        ScriptFixture f;
        f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
        f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
        f.add(u"Set 64 Bit Mode", c.parameters);
        f.add(u"Create Folder", {u"C:\\x"});
        run.run(f);
        EXPECT_EQ(run.bitness, c.mode);
        ASSERT_EQ(run.engine.queue().size(), 1u);
        EXPECT_EQ(run.engine.queue()[0].bitness, c.recorded);
    }
}

}  // namespace
}  // namespace kv::changes::native
