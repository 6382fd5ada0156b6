// The settings-file, registry and environment queries over doubles of the machine.
#include "statements/query_statements.h"
#include "statements/fake_query_system.h"

#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "statements/memory_file_system.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::statements {
namespace {
using testing::FakeQuerySystem;

using script::testing::RecordingHost;
using script::testing::ScriptFixture;
using testing::MemoryFileSystem;

// Each code unit goes out low byte first: u'A' becomes "\x41\x00", so text of n units gives 2n
// bytes.
std::string utf16le(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}


// Runs a fixture through the query statements over the fake system and in-memory files, with Win32
// as the bitness unless a test sets another before run.
struct QueryRun {
    script::RunResult run(const ScriptFixture& script) {
        payload = script.round_trip();
        script::StatementHandlers handlers;
        add_query_statements(handlers, {system, files, bitness});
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
    FakeQuerySystem system;
    MemoryFileSystem files;
    std::u16string bitness = u"Win32";
};

TEST(RegistryQueries, every_value_type_and_marker) {
    struct Case {
        std::u16string_view value_name;
        std::u16string_view checked, read;
    };
    const Case cases[] = {
        {u"Text", u"C:\\App", u"C:\\App"},
        {u"Expandable", u"%ProgramFiles%\\App", u"%ProgramFiles%\\App"},  // left unexpanded
        {u"Number", u"-1", u"-1"},
        {u"Small", u"258", u"258"},
        {u"Binary", u"01AB", u"01AB"},
        {u"Lines", u"a$NEWLINE$b", u"a$NEWLINE$b"},
        {u"NoLines", u"", u""},
        {u"Wide", u"UNKNOWN$TYPE", u""},
        {u"Absent", u"NO$VALUE", u""},
    };
    for (auto const& c : cases) {
        ScriptFixture f;
        // The Check key has a doubled backslash and still finds the values stored under
        // Software\App with root 2.
        f.add(u"Check Registry", {u"CHECKED", u"2", u"Software\\\\App", std::u16string(c.value_name)});
        f.add(u"Read Registry", {u"READ", u"2", u"Software\\App", std::u16string(c.value_name)});
        QueryRun run;
        auto& v = run.system.values;
        // Values are keyed as "key|name". Reading a string stops at its first NUL, so the 11 units
        // give "C:\App" without "junk".
        v[u"Software\\App|Text"] = {k_reg_sz, utf16le(std::u16string(u"C:\\App\0junk", 11))};
        v[u"Software\\App|Expandable"] = {k_reg_expand_sz, utf16le(u"%ProgramFiles%\\App")};
        // Four 0xFF bytes read as a signed 32-bit number, -1.
        v[u"Software\\App|Number"] = {k_reg_dword, std::string("\xFF\xFF\xFF\xFF", 4)};
        // Little-endian: 0x02 + 0x01 × 256 = 258.
        v[u"Software\\App|Small"] = {k_reg_dword, std::string("\x02\x01\0\0", 4)};
        v[u"Software\\App|Binary"] = {k_reg_binary, std::string("\x01\xAB", 2)};
        // The strings of a multi-string value are joined with $NEWLINE$; a value holding only one
        // NUL gives empty text.
        v[u"Software\\App|Lines"] = {k_reg_multi_sz, utf16le(std::u16string(u"a\0b\0\0", 5))};
        v[u"Software\\App|NoLines"] = {k_reg_multi_sz, utf16le(std::u16string(u"\0", 1))};
        // This 8-byte type is not read: Check gives UNKNOWN$TYPE and Read gives empty text, as for
        // an absent value.
        v[u"Software\\App|Wide"] = {k_reg_qword, std::string(8, '\x01')};
        run.run(f);
        EXPECT_EQ(run.get(u"CHECKED"), c.checked) << to_utf8(c.value_name);
        EXPECT_EQ(run.get(u"READ"), c.read) << to_utf8(c.value_name);
    }
}

TEST(RegistryQueries, view_remote_computer_and_failures) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"HOST", u"build01"});
    // A computer name follows the variable name after "|"; with root 1 it is not used, so the
    // first key opens with an empty computer.
    f.add(u"Check Registry", {u"LOCAL|server", u"1", u"Software\\App", u"x"});      // a user root reads locally
    f.add(u"Check Registry", {u"REMOTE|$HOST$", u"2", u"Software\\App", u"x"});
    f.add(u"Check Registry", {u"SLASHED|\\\\other", u"3", u"Software\\App", u"x"});
    // Each name here, bare or already led by two backslashes, reaches the system with two leading
    // backslashes.
    f.add(u"Check Registry", {u"OFF|offline", u"2", u"Software\\App", u"x"});
    f.add(u"Check Registry", {u"NOKEY", u"2", u"Software\\Missing", u"x"});
    f.add(u"Read Registry", {u"READNOKEY", u"2", u"Software\\Missing", u"x"});
    f.add(u"Find All Registry", {u"SUBKEYS", u"2", u"Software\\App", u"TRUE"});
    f.add(u"Find All Registry", {u"VALUES", u"2", u"Software\\App", u"FALSE"});
    f.add(u"Find All Registry", {u"NONE", u"2", u"Software\\Missing", u"FALSE"});
    QueryRun run;
    // x64 bitness makes every key open in the 64-bit view.
    run.bitness = u"x64";
    run.run(f);
    ASSERT_GE(run.system.opened.size(), 4u);
    EXPECT_EQ(run.system.opened[0].computer, u"");
    EXPECT_EQ(run.system.opened[1].computer, u"\\\\build01");
    EXPECT_EQ(run.system.opened[2].computer, u"\\\\other");
    for (auto const& key : run.system.opened) EXPECT_EQ(key.view, RegistryView::Bits64);
    EXPECT_EQ(run.get(u"LOCAL"), u"NO$VALUE");
    EXPECT_EQ(run.get(u"OFF"), u"NO$COMPUTER");
    EXPECT_EQ(run.get(u"NOKEY"), u"NO$KEY");
    EXPECT_EQ(run.get(u"READNOKEY"), u"");
    // TRUE lists subkey names and FALSE value names, each joined with $NEWLINE$; a missing key
    // gives empty text.
    EXPECT_EQ(run.get(u"SUBKEYS"), u"One$NEWLINE$Two");
    EXPECT_EQ(run.get(u"VALUES"), u"(Default)$NEWLINE$Size");
    EXPECT_EQ(run.get(u"NONE"), u"");
}

TEST(RegistryQueries, a_root_that_is_no_number_fails_the_statement) {
    ScriptFixture f;
    // HKLM is not a number, so the statement fails and the script stops before Set Variable runs.
    f.add(u"Read Registry", {u"R", u"HKLM", u"Software", u"x"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    QueryRun run;
    run.run(f);
    EXPECT_FALSE(run.store.contains(u"AFTER"));
}

TEST(SettingsQueries, ini_and_environment) {
    ScriptFixture f;
    // The doubled backslash in the path arrives single, as the expected "C:\a.ini/Main/Key" shows;
    // an empty key gives empty text.
    f.add(u"Get INI File Settings", {u"INI", u"C:\\\\a.ini", u"Main", u"Key"});
    f.add(u"Get INI File Settings", {u"NOKEY", u"C:\\a.ini", u"Main", u""});
    // The target may be written in dollar signs and still lands in P; an undefined name comes back
    // as %NAME%, and an empty name gives every variable joined with $NEWLINE$.
    f.add(u"Get Environment", {u"PATH", u"$P$"});
    f.add(u"Get Environment", {u"UNDEFINED_NAME", u"U"});
    f.add(u"Get Environment", {u"", u"ALL"});
    QueryRun run;
    run.run(f);
    EXPECT_EQ(run.get(u"INI"), u"C:\\a.ini/Main/Key");
    EXPECT_EQ(run.get(u"NOKEY"), u"");
    EXPECT_EQ(run.get(u"P"), u"C:\\bin");
    EXPECT_EQ(run.get(u"U"), u"%UNDEFINED_NAME%");
    EXPECT_EQ(run.get(u"ALL"), u"A=1$NEWLINE$B=2");
}

TEST(XmlQueries, element_paths_and_xpath) {
    struct Case {
        std::u16string statement;
        std::vector<std::u16string> parameters;
        std::u16string_view expected;
    };
    // Get XML File Settings takes variable, file, element path and attribute. Several matches are
    // joined last first, so the items give "2$NEWLINE$1". An empty attribute takes the element
    // text, and for root that is all the text beneath it run together. Names compare with case.
    const std::u16string file = u"C:\\c.xml";
    const Case cases[] = {
        {u"Get XML File Settings", {u"R", file, u"root\\item", u"a"}, u"2$NEWLINE$1"},
        {u"Get XML File Settings", {u"R", file, u"root\\item", u""}, u"y$NEWLINE$x"},
        {u"Get XML File Settings", {u"R", file, u"Root\\item", u"a"}, u""},  // names compare with case
        {u"Get XML File Settings", {u"R", file, u"root\\\\group\\v", u"k"}, u"first"},  // the first group is walked
        {u"Get XML File Settings", {u"R", file, u"root\\item", u"none"}, u""},
        {u"Get XML File Settings", {u"R", file, u"root", u""}, u"xyfirstsecond"},
        {u"Get XML File Settings", {u"R", u"C:\\missing.xml", u"root", u""}, u""},
        {u"Evaluate XPath Query", {file, u"item", u"R", u"1"}, u"item$NEWLINE$item"},
        {u"Evaluate XPath Query", {file, u"item/@a", u"R", u"2"}, u"1$NEWLINE$2"},
        {u"Evaluate XPath Query", {file, u"item[2]", u"R", u"0"}, u"<item a=\"2\">y</item>"},
        {u"Evaluate XPath Query", {file, u"group[2] + v", u"R", u"3"}, u"second"},
        {u"Evaluate XPath Query", {file, u"none + v", u"R", u"3"}, u""},
        {u"Evaluate XPath Query", {file, u"item", u"R", u"7"}, u"$NEWLINE$"},
        {u"Evaluate XPath Query", {file, u"item[", u"R", u"1"}, u""},   // malformed: traced, empty
        {u"Evaluate XPath Query", {u"C:\\broken.xml", u"item", u"R", u"1"}, u""},
    };
    // Evaluate XPath Query takes file, query, variable and mode: 1 gives element names, 2
    // attribute values in document order, 0 the element's markup, and 7 over two items gives two
    // empty strings joined. A malformed query or a file that does not parse leaves empty text.
    for (auto const& c : cases) {
        ScriptFixture f;
        f.add(c.statement, c.parameters);
        QueryRun run;
        // Both documents are made fresh for each case; C:\broken.xml is never closed.
        run.files.add_file(file, "<root><item a=\"1\">x</item><item a=\"2\">y</item>"
                                 "<group><v k=\"first\">first</v></group><group><v k=\"second\">second</v></group></root>");
        run.files.add_file(u"C:\\broken.xml", "<root>");
        run.run(f);
        EXPECT_EQ(run.get(u"R"), c.expected) << to_utf8(c.statement) << " " << to_utf8(c.parameters[2]);
    }
}

TEST(XmlQueries, an_xpath_mode_that_is_no_number_fails_only_with_a_selection) {
    // A mode that is no number fails the statement only when the query selects something; with
    // "none" nothing is selected and the script goes on to set AFTER.
    for (bool selects : {false, true}) {
        ScriptFixture f;
        f.add(u"Evaluate XPath Query", {u"C:\\c.xml", selects ? u"item" : u"none", u"R", u"name"});
        f.add(u"Set Variable", {u"AFTER", u"ran"});
        QueryRun run;
        run.files.add_file(u"C:\\c.xml", "<root><item/></root>");
        run.run(f);
        EXPECT_EQ(run.store.contains(u"AFTER"), !selects);
    }
}

// The statement's wiring: expanded text and attribute pairs taken from the comma text, the
// codes of layout and operation. The edits themselves are the XML library's.
TEST(EditXmlFileStatement, parameters_reach_the_edit) {
    struct Case {
        std::vector<std::u16string> parameters;  // from the element path on
        std::string expected;
    };
    const std::string original = "<root><item a=\"1\">x</item></root>";
    const Case cases[] = {
        {{u"root\\item", u"$V$ items", u"\"$N$,$V$\"", u"1", u"FALSE", u"FALSE", u"FALSE"},
         "<root><item a=\"2\">2 items</item></root>"},
        // "Add" appends a new element that takes both pairs; the existing one stays as it was.
        {{u"root\\item", u"", u"\"a,9\" \"b,$V$\"", u"2", u"FALSE", u"FALSE", u"FALSE"},
         "<root><item a=\"1\">x</item><item a=\"9\" b=\"2\"/></root>"},
        {{u"root\\item", u"x", u"\"$N$,1\"", u"3", u"TRUE", u"FALSE", u"FALSE"}, "<root/>"},  // it matches
        {{u"root\\item", u"", u"", u"4", u"FALSE", u"FALSE", u"FALSE"}, "<root><item>x</item></root>"},
        {{u"root\\$N$", u"", u"", u"1", u"FALSE", u"FALSE", u"TRUE"}, original},  // no such leaf: saved as it was
    };
    for (const Case& c : cases) {
        ScriptFixture f;
        f.add(u"Set Variable", {u"V", u"2"});
        f.add(u"Set Variable", {u"N", u"a"});
        // The file, its encoding and layout code 0 lead; each case adds element path, text,
        // attribute pairs, operation code and three flags, the last of which asks for the backup
        // file "C:\c.xml.backup. 0".
        std::vector<std::u16string> parameters{u"C:\\c.xml", u"UTF-8", u"0"};
        parameters.insert(parameters.end(), c.parameters.begin(), c.parameters.end());
        f.add(u"Edit XML File", parameters);
        QueryRun run;
        run.files.add_file(u"C:\\c.xml", original);
        run.run(f);
        // Code 1 sets the text "$V$ items", expanded to "2 items", and the pair "$N$,$V$" as
        // a="2". Code 3 with the first flag TRUE removes the matching item, leaving "<root/>".
        // Code 4 with no pairs leaves the item without its attribute.
        EXPECT_EQ(run.files.read(u"C:\\c.xml"), c.expected) << to_utf8(c.parameters[3]);
        // The backup exists exactly when the third flag is TRUE.
        EXPECT_EQ(run.files.file_exists(u"C:\\c.xml.backup. 0"), c.parameters[6] == u"TRUE");
    }
}

TEST(EditXmlFileStatement, a_damaged_file_is_kept_and_a_bad_code_stops_the_script) {
    // A file that does not parse is left as it is and the script goes on to set AFTER; operation
    // code 9 stops the script before LAST and leaves c.xml untouched.
    ScriptFixture f;
    f.add(u"Edit XML File", {u"C:\\broken.xml", u"", u"0", u"root", u"t", u"", u"1", u"FALSE", u"FALSE", u"FALSE"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    f.add(u"Edit XML File", {u"C:\\c.xml", u"", u"0", u"root", u"t", u"", u"9", u"FALSE", u"FALSE", u"FALSE"});
    f.add(u"Set Variable", {u"LAST", u"ran"});
    QueryRun run;
    run.files.add_file(u"C:\\broken.xml", "<root>");
    run.files.add_file(u"C:\\c.xml", "<root/>");
    run.run(f);
    EXPECT_EQ(run.files.read(u"C:\\broken.xml"), "<root>");
    EXPECT_EQ(run.get(u"AFTER"), u"ran");
    EXPECT_FALSE(run.store.contains(u"LAST"));
    EXPECT_EQ(run.files.read(u"C:\\c.xml"), "<root/>");
}

}  // namespace
}  // namespace kv::statements
