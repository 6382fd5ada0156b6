// Under the Windows Installer engine the change statements record nothing for the native
// engine: they switch on their package entries and leave their variable parameters as package
// properties for the run of the package.
#include "changes/package_activation.h"

#include "base/numbers.h"
#include "base/text.h"
#include "native_run.h"

#include <gtest/gtest.h>

namespace kv::changes::native {
namespace {

using script::Lines;
using script::testing::ScriptFixture;
using testing::MemoryMachine;
using testing::NativeRun;

// Zero-based index of the statement under test. `installer_script` puts its statement third, and
// `header_at(k_statement)` ties the header id 0000BEEF to that index.
constexpr size_t k_statement = 2;  // after the two assignments of `installer_script`

// With NATIVE_ENGINE set to FALSE, the statement takes the Windows Installer path. NAME = Value
// gives each `$NAME$` in the parameters something to expand to.
ScriptFixture installer_script(const std::u16string& statement, const std::vector<std::u16string>& parameters) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"FALSE"});
    f.add(u"Set Variable", {u"NAME", u"Value"});
    f.add(statement, parameters);
    return f;
}

// The header pairs of a setup whose one change statement is at `index`.
Lines header_at(size_t index) { return {u"0000BEEF", to_text(int64_t(index))}; }

// Properties are named P<id>_<slot>. The slot is fixed per statement kind, so a slot that is left
// out leaves a gap: the first Write Registry case has no P0000BEEF_2 for its plain value name. A
// doubled backslash collapses to one, except in a network prefix. Text after `|` is cut off, as
// the Create Shortcut target shows. Write Registry drops every slot that has no variable, while
// Delete Files still lists its plain folder. `$NEWLINE$` stays a token while `$NAME$` is expanded.
TEST(PackageActivation, parameters_become_the_statements_package_properties) {
    struct Case {
        std::u16string statement;
        std::vector<std::u16string> parameters;
        // Flattened name/value pairs, appended to the activation pair in the order listed.
        Lines properties;  // after "A0000BEEF" = "TRUE"
        const char* why;
    };
    const Case cases[] = {
        {u"Write Registry", {u"0", u"1", u"Software\\\\$NAME$", u"Plain", u"C:\\\\$NAME$\\\\x", u"TRUE", u"FALSE"},
         {u"P0000BEEF_1", u"Software\\Value", u"P0000BEEF_3", u"C:\\Value\\x"},
         "only parameters that refer to a variable, path-normalized; the value name has none"},
        {u"Write Registry", {u"0", u"1", u"Software\\Vendor", u"", u"1", u"FALSE", u"TRUE"}, {}, "nothing variable"},
        {u"Install Files", {u"src", u"", u"C:\\\\App\\\\$NAME$", u"FALSE", u"FALSE", u"FALSE", u"FALSE", u"", u"FALSE",
                            u"FALSE", u"FALSE", u"FALSE"},
         {u"P0000BEEF_1", u"C:\\App\\Value"}, "the target folder"},
        {u"Create Folder", {u"\\\\server\\\\share\\\\$NAME$"}, {u"P0000BEEF_1", u"\\\\server\\share\\Value"},
         "a network path keeps its prefix"},
        {u"Delete Files", {u"C:\\d", u"*.$NAME$", u"TRUE", u"FALSE"}, {u"P0000BEEF_1", u"C:\\d"}, "the mask is no property"},
        {u"Copy/Move Local Files", {u"C:\\\\s", u"*.txt", u"C:\\\\d", u"n.txt", u"TRUE", u"x|TRUE"},
         {u"P0000BEEF_1", u"C:\\s", u"P0000BEEF_2", u"C:\\d"}, "source and destination"},
        {u"Edit INI File", {u"C:\\\\dir", u"a.ini", u"0", u"S$NAME$", u"K", u"V$NAME$"},
         {u"P0000BEEF_1", u"C:\\dir", u"P0000BEEF_2", u"SValue", u"P0000BEEF_3", u"K", u"P0000BEEF_4", u"VValue"},
         "folder, section, key and value; the file name is none"},
        {u"Set Environment", {u"PATH", u"$NAME$$NEWLINE$x", u"0", u"1", u"TRUE", u"FALSE"},
         {u"P0000BEEF_1", u"Value$NEWLINE$x"}, "a line break in a value is written as its token"},
        {u"Create Shortcut", {u"C:\\\\App\\\\app.exe|TRUE", u"Application", u"C:\\Menu|TRUE", u"Desc", u"-x $NAME$",
                              u"C:\\App|TRUE", u"C:\\App\\i.ico|FALSE", u"3|Vendor.App", u"1|7X"},
         {u"P0000BEEF_1", u"C:\\Menu", u"P0000BEEF_2", u"C:\\App\\app.exe", u"P0000BEEF_3", u"-x Value", u"P0000BEEF_4",
          u"C:\\App"},
         "folder, target, arguments, working folder; options cut off"},
        {u"Create File Type", {u"$NAME$.Doc", u"C:\\\\app.exe", u"Doc", u"C:\\i.ico", u"0", u".a", u"open"},
         {u"P0000BEEF_1", u"Value.Doc", u"P0000BEEF_2", u"C:\\app.exe", u"P0000BEEF_3", u"Doc", u"P0000BEEF_4", u"C:\\i.ico",
          u"P0000BEEF_5", u"0"},
         "the first five parameters; extensions and verbs are none"},
        {u"Advertised Shortcut", {u"C:\\App\\app.exe", u"App", u"C:\\Menu", u"", u"", u"", u"", u"", u"0"}, {},
         "an advertised entry is only switched on"},
        {u"Install Service", {u"svc.exe", u"C:\\App"}, {}, "a statement without properties is only switched on"},
    };
    // Each case gets a fresh machine and run. Properties therefore never carry over between cases,
    // and the snapshot taken before the run shows whether anything touched the machine.
    for (const auto& c : cases) {
        MemoryMachine machine;
        std::string before = machine.snapshot();
        NativeRun run(machine);
        run.run(installer_script(c.statement, c.parameters), header_at(k_statement));
        Lines expected{u"A0000BEEF", u"TRUE"};
        expected.insert(expected.end(), c.properties.begin(), c.properties.end());
        EXPECT_EQ(run.package.property_list(), expected) << c.why;
        // Every case expects the same flag list, whatever the statement.
        EXPECT_EQ(run.package.flags(), (Lines{u"", u"", u"TRUE"})) << c.why;
        // An empty engine queue shows that nothing was recorded for the native engine.
        EXPECT_TRUE(run.engine.queue().empty()) << c.why;
        EXPECT_EQ(machine.snapshot(), before) << c.why << ": the native engine changed the machine";
    }
}

// Three change statements follow one assignment at index 0, so headers 00000001 to 00000003 name
// indexes 1 to 3. Short names take at most six characters with the blanks trimmed: "My
// Application" gives "My App" and " Ab" gives "Ab". The long name follows the `|`. A shortcut's
// description and a file type's name and description are expanded. The file type keeps its raw
// name alongside the expanded one. Each of the three statements counts once as activated.
TEST(PackageActivation, shortcut_and_file_type_texts_are_handed_on) {
    MemoryMachine machine;
    NativeRun run(machine);
    ScriptFixture f;
    f.add(u"Set Variable", {u"NAME", u"Value"});
    f.add(u"Create Shortcut", {u"C:\\App\\app.exe", u"My Application", u"C:\\Menu", u"Starts $NAME$", u"", u"", u"", u"", u"0"});
    f.add(u"Advertised Shortcut", {u"C:\\App\\app.exe", u" Ab", u"C:\\Menu", u"", u"", u"", u"", u"", u"0"});
    f.add(u"Advertised File Type", {u"$NAME$.Doc", u"C:\\app.exe", u"A $NAME$ document", u"", u"", u".a", u"open"});
    run.run(f, {u"00000001", u"1", u"00000002", u"2", u"00000003", u"3"});
    EXPECT_EQ(run.package.shortcut_texts(),
              (std::vector<ShortcutTexts>{{u"P00000001_1", u"My App~1|My Application", u"Starts Value"},
                                          {u"P00000002_1", u"Ab~1| Ab", u""}}));
    EXPECT_EQ(run.package.file_type_texts(),
              (std::vector<FileTypeTexts>{{u"$NAME$.Doc", u"Value.Doc", u"A Value document"}}));
    EXPECT_EQ(run.package.activated_count(), 3u);
}

// The first six characters are cut before trimming. "Tools  X" yields "Tools " and then "Tools".
// An empty name still gets "~1|".
TEST(PackageActivation, short_names_take_six_characters_trimmed) {
    struct Case { std::u16string_view name, expected; };
    const Case cases[] = {
        {u"Application", u"Applic~1|Application"},
        {u"My App Tool", u"My App~1|My App Tool"},
        {u"Tools  X", u"Tools~1|Tools  X"},  // the sixth character is a blank
        {u"  Ab", u"Ab~1|  Ab"},
        {u"", u"~1|"},
    };
    for (const auto& c : cases) EXPECT_EQ(short_and_long_name(c.name), c.expected) << to_utf8(c.name);
}

// The Create Shortcut statement at index 2 runs twice: once with NAME = first, then, after the
// jump back to the label, with NAME = second. Its four slots are overwritten rather than appended,
// and the empty arguments and working folder still hold slots 3 and 4. There is only one
// shortcut-texts entry, and the statement counts as activated once.
TEST(PackageActivation, a_statement_run_again_updates_its_properties_in_place) {
    MemoryMachine machine;
    NativeRun run(machine);
    ScriptFixture f;
    f.add(u"Set Variable", {u"NAME", u"first"});
    f.add(u"Label", {u"again"});
    f.add(u"Create Shortcut", {u"C:\\App\\app.exe", u"$NAME$", u"C:\\$NAME$", u"", u"", u"", u"", u"", u"0"});
    f.add(u"If", {u"NAME", u"0", u"first", u"FALSE"});
    f.add(u"Set Variable", {u"NAME", u"second"});
    f.add(u"GoTo Label", {u"again"});
    f.add(u"End");
    run.run(f, {u"0000BEEF", u"2"});
    EXPECT_EQ(run.package.property_list(),
              (Lines{u"A0000BEEF", u"TRUE", u"P0000BEEF_1", u"C:\\second", u"P0000BEEF_2", u"C:\\App\\app.exe",
                     u"P0000BEEF_3", u"", u"P0000BEEF_4", u""}));
    EXPECT_EQ(run.package.shortcut_texts(), (std::vector<ShortcutTexts>{{u"P0000BEEF_1", u"second~1|second", u""}}));
    EXPECT_EQ(run.package.activated_count(), 1u);
}

// The rebuild error comes only when headers are given and none matches the statement's index. With
// no headers at all, the run goes on.
TEST(PackageActivation, command_headers_must_name_every_activated_statement) {
    ScriptFixture f = installer_script(u"Create Folder", {u"C:\\App"});
    {
        // Headers exist, but none for this statement: the setup was built from another script.
        MemoryMachine machine;
        NativeRun run(machine);
        // The only header names index 7, but the statement is at index 2.
        script::RunResult result = run.run(f, {u"0000AAAA", u"7"});
        EXPECT_EQ(result.end, script::RunEnd::RuntimeError);
        ASSERT_FALSE(run.host.errors.empty());
        EXPECT_NE(run.host.errors[0].text.find(u"Unable to obtain command headers. Please rebuild your project."),
                  std::u16string::npos);
    }
    {
        // A setup built without any headers has no package entries to name: the statement
        // counts as activated, and sets no properties.
        MemoryMachine machine;
        NativeRun run(machine);
        // No header list is passed here.
        script::RunResult result = run.run(f);
        EXPECT_NE(result.end, script::RunEnd::RuntimeError);
        EXPECT_TRUE(run.package.property_list().empty());
        EXPECT_EQ(run.package.activated_count(), 1u);
    }
}

}  // namespace
}  // namespace kv::changes::native
