#include "builder/assemble.h"

#include "base/text.h"
#include "builder/decompile_command.h"
#include "builder/script_checks.h"
#include "script/payload.h"

#include <gtest/gtest.h>

namespace kv::builder {
namespace {

Project project_with(std::vector<std::string> sources, std::string extra = "") {
    std::string text = "title = Test\nversion = 1\n" + extra;
    for (auto& s : sources) text += "source = " + s + "\n";
    return read_project(text);
}

AssembledScript assemble_one(std::string_view text, std::string extra = "") {
    return assemble(project_with({"main.kvs"}, extra), {{"main.kvs", std::string(text)}});
}

// The first diagnostic of a project that must fail to assemble or compile.
Diagnostic fault_of(std::string_view text, std::string extra = "") {
    try {
        check_compiles(assemble_one(text, extra));
    } catch (const ProjectError& e) {
        return e.diagnostics().front();
    }
    // Reached only when nothing threw. The empty diagnostic it returns makes the caller's checks
    // fail instead of crashing.
    ADD_FAILURE() << "no fault in:\n" << text;
    return {};
}

TEST(Assemble, blocks_are_padded_to_the_slot_count) {
    auto a = assemble_one("Set Variable\n    variable: A\nEnd\nIf\n    variable: A\n    value: 1\nEnd\n");
    const auto& p = a.payload;
    EXPECT_EQ(p.names, (script::Lines{u"Set Variable", u"End", u"If", u"End"}));
    // Each block starts with the statement's identifier, followed by one entry per slot, empty
    // when unset. Here "Set Variable" fills 3 entries and "If" fills 5; the "End" statements add
    // none.
    EXPECT_EQ(p.parameters, (script::Lines{p.identifiers[0], u"A", u"", p.identifiers[2], u"A", u"", u"1", u""}));
    // Positions are the zero-based line where each statement starts, after the '*'. Set Variable
    // is at 0, End at 2, If at 3 and End at 6.
    EXPECT_EQ(p.source_positions, (script::Lines{u"main.kvs*0", u"main.kvs*2", u"main.kvs*3", u"main.kvs*6"}));
    EXPECT_EQ(p.marks, (script::Lines{u"", u"", u"", u""}));
}

TEST(Assemble, identifiers_are_stable_and_tags_survive_edits) {
    std::string before = "Set Variable\n    @tag: first\n    variable: A\nSet Variable\n    variable: B\n";
    std::string after = "Set Variable\n    variable: NEW\n" + before;
    auto a = assemble_one(before).payload;
    auto b = assemble_one(after).payload;
    // The same source always derives the same identifiers.
    EXPECT_EQ(a.identifiers, assemble_one(before).payload.identifiers);
    EXPECT_EQ(a.identifiers[0], b.identifiers[1]);  // tagged: unchanged by the inserted statement
    EXPECT_NE(a.identifiers[1], b.identifiers[2]);  // untagged: follows its ordinal
    // Another product derives other identifiers from the same source.
    auto c = assemble_one(before, "product-code = {11111111-2222-4333-8444-555555555555}\n").payload;
    EXPECT_NE(a.identifiers[0], c.identifiers[0]);
    // Identifiers are always upper case.
    for (const auto& id : b.identifiers) EXPECT_EQ(id, upper(id));
}

TEST(Assemble, values_the_payload_would_misread_are_refused) {
    std::string id = "{B29C9A09-32EE-440F-BA21-E628EBC7F408}";
    struct Case { std::string text; int line; std::string_view says; };
    const Case cases[] = {
        {"Set Variable\n    variable: A\n    value: $dollar$\n", 3, "cannot be carried"},
        {"Set Variable\n    variable: A\n    value: $WILD_DOLLAR$\n", 3, "cannot be carried"},
        {"End\n    @id: " + id + "\nSet Variable\n    variable: A\n    value: " + id + "\n", 5,
         "equal to a statement identifier (that of the statement at main.kvs:1)"},
        {"End\n    @tag: t\nEnd\n    @tag: t\n", 3, "also that of the statement at main.kvs:1"},
    };
    for (const auto& c : cases) {
        Diagnostic d = fault_of(c.text);
        EXPECT_EQ(d.file, "main.kvs");
        // Diagnostic lines are one-based, unlike the zero-based payload positions; the bad value
        // on the third source line reports 3.
        EXPECT_EQ(d.line, c.line) << d.text();
        EXPECT_NE(d.message.find(c.says), std::string::npos) << d.text();
    }
    // A lone "$" is carried (the payload writes it as "$DOLLAR$").
    auto p = script::parse_payload(
        [] {
            // Writes the payload to bytes and parses them back, so the check covers the "$"
            // encoding in both directions.
            auto s = script::write_payload(assemble_one("Set Variable\n    variable: A\n    value: $\n").payload);
            return std::vector<uint8_t>(s.begin(), s.end());
        }());
    EXPECT_EQ(p.parameters[2], u"$");
}

TEST(Assemble, compile_faults_point_at_the_statement) {
    struct Case { std::string_view text; int line; std::string_view says; };
    constexpr Case cases[] = {
        {"Set Variable\n    variable: A\nIf\n    variable: A\n    value: 1\n", 3, "this 'If' is never closed"},
        {"Set Variable\n    variable: A\nEnd\n", 3, "IF conditional closed outside of IF conditional scope"},
        {"While\n    variable: A\n", 1, "never closed"},
        {"Set Variable\n    variable: A\n\n\nIf\n    variable: UNDECLARED\nEnd\n", 5, "Variable not defined: UNDECLARED"},
        {"Next\n", 1, "FOR EACH loop closed outside"},
    };
    for (const auto& c : cases) {
        Diagnostic d = fault_of(c.text);
        EXPECT_EQ(d.line, c.line) << c.text << d.text();
        EXPECT_NE(d.message.find(c.says), std::string::npos) << d.text();
    }
    // Commented-out statements do not open blocks.
    EXPECT_NO_THROW(check_compiles(assemble_one("// If\n    variable: X\n")));
}

TEST(Assemble, faults_of_all_files_are_reported_together) {
    try {
        // Assembling keeps going past the first bad file and throws once with both faults: the
        // misspelled name in a.kvs and the unknown parameter "nope" on the second line of b.kvs.
        assemble(project_with({"a.kvs", "b.kvs"}), {{"a.kvs", "Sett Variable\n"}, {"b.kvs", "End\n    nope: 1\n"}});
        ADD_FAILURE();
    } catch (const ProjectError& e) {
        ASSERT_EQ(e.diagnostics().size(), 2u);
        EXPECT_EQ(e.diagnostics()[0].text().substr(0, 8), "a.kvs:1:");
        EXPECT_EQ(e.diagnostics()[1].text().substr(0, 8), "b.kvs:2:");
    }
}

// Source -> payload -> source -> payload gives the same bytes, whatever the source used.
TEST(RoundTrip, source_payload_source) {
    // Exercises comment and blank lines, a tag, a value continued with "|", and a commented-out
    // statement with nested parameters. It also has numbered parameters with an empty one, a
    // plugin statement allowed by the "plugin =" line, and an explicit "@at:" position.
    std::string main =
        "# comments and blank lines are layout\n\n"
        "Set Variable\n    @tag: hello\n    variable: A\n    value: one\n      | two\n"
        "If\n    variable: A\n    operator: 1\n    value: two\n"
        "    // MessageBox\n        caption: old\n        text: $\n"
        "    Comment\n        1: kept text\n        2:\n"
        "End\n"
        "My Plugin\n    1: a\n    2: b\n"
        "Terminate Install\n    @at: C:\\elsewhere\\x.kvs*99\n";
    std::string extra = "plugin = My Plugin\ndefine X = 1\n";
    Project project = project_with({"main.kvs", "sub/second.kvs"}, extra);
    auto first = assemble(project, {{"main.kvs", main}, {"sub/second.kvs", "\n\nEnd\nEnd\n"}});
    // The unbalanced "End"s do not matter here: this is about the payload, not compiling it.
    auto decompiled = decompile_payload(first.payload, u"setup");
    auto again = assemble(read_project(write_project(decompiled.project)), decompiled.sources);
    EXPECT_EQ(script::write_payload(again.payload), script::write_payload(first.payload));
    // The statement placed elsewhere by "@at:" stands in a file of its own between the two.
    ASSERT_EQ(decompiled.sources.size(), 3u);
    EXPECT_EQ(decompiled.sources[0].path, "main.kvs");
    EXPECT_EQ(decompiled.sources[2].path, "sub/second.kvs");
}

// A payload from elsewhere: identifiers and positions the derivation cannot give.
TEST(RoundTrip, foreign_identifiers_and_positions_are_kept_explicitly) {
    script::Payload p;
    // The per-statement lists run in parallel, one entry per statement. The parameters are the
    // blocks laid end to end, each starting with its identifier.
    p.names = {u"Set Variable", u"End", u"Set Variable"};
    p.identifiers = {u"{00000000-0000-4000-8000-000000000001}", u"{00000000-0000-4000-8000-000000000002}",
                     u"{00000000-0000-4000-8000-000000000003}"};
    p.parameters = {p.identifiers[0], u"A", u"x", p.identifiers[2], u"B", u"$"};
    p.marks = {u"", u"", u"C"};
    p.media_folders = {u"", u"", u""};
    p.source_positions = {u"C:\\work\\main.kvs*0", u"C:\\work\\main.kvs*1", u"inc.kvs*0"};
    p.product_code = u"{00000000-0000-4000-8000-0000000000AA}";
    p.revision_code = u"{00000000-0000-4000-8000-0000000000BB}";
    p.product_title = u"Foreign";
    auto d = decompile_payload(p, u"foreign");
    auto again = assemble(read_project(write_project(d.project)), d.sources).payload;
    EXPECT_EQ(script::write_payload(again), script::write_payload(p));
    EXPECT_NE(d.sources[0].text.find("@at: C:\\work\\main.kvs*1"), std::string::npos) << d.sources[0].text;
}

TEST(RoundTrip, lists_the_format_cannot_carry_are_refused) {
    script::Payload p;
    p.header_files = {u"1A2B3C4D", u"NEWHEADER"};  // a file block that no Install Files statement owns
    EXPECT_THROW(decompile_payload(p, u"x"), std::invalid_argument);
    script::Payload passwords;
    passwords.media_passwords = {u"secret"};
    EXPECT_THROW(decompile_payload(passwords, u"x"), std::invalid_argument);
}

}  // namespace
}  // namespace kv::builder

namespace kv::builder {
namespace {

// Choices are written by name, carried as numbers, and decompiled back to their names.
TEST(RoundTrip, choices_by_name_and_number) {
    std::string main =
        "Write Registry\n    root: hklm|SERVER\n    key: k\n    type: string\n"
        "Edit XML File\n    file: f.xml\n    operation: add\n"
        "If\n    variable: A\n    operator: =\n    value: 1\nEnd\n";
    auto first = assemble_one(main);
    const auto& p = first.payload.parameters;
    // Finds the start of a statement's block by its identifier; the offsets added to it are slot
    // positions within the block.
    auto block = [&](size_t statement) { return std::find(p.begin(), p.end(), first.payload.identifiers[statement]); };
    // The root name is carried as a number before "|SERVER", and the type as its upper-case name.
    // "add" and "=" are carried as numbers.
    EXPECT_EQ(block(0)[2], u"2|SERVER");
    EXPECT_EQ(block(0)[7], u"STRING");
    EXPECT_EQ(block(1)[7], u"2");
    EXPECT_EQ(block(2)[2], u"0");

    auto decompiled = decompile_payload(first.payload, u"setup");
    const std::string& text = decompiled.sources.at(0).text;
    for (const char* written : {"root: HKLM|SERVER", "type: STRING", "operation: add", "operator: equals"})
        EXPECT_NE(text.find(written), std::string::npos) << written << " in\n" << text;
    auto again = assemble(read_project(write_project(decompiled.project)), decompiled.sources);
    EXPECT_EQ(script::write_payload(again.payload), script::write_payload(first.payload));

    // A payload from elsewhere may carry a name where a number belongs: it comes back as it was.
    script::Payload foreign = first.payload;
    foreign.parameters[size_t(block(2) - p.begin()) + 2] = u"=";
    auto foreign_source = decompile_payload(foreign, u"setup");
    EXPECT_NE(foreign_source.sources.at(0).text.find("2: ="), std::string::npos) << foreign_source.sources.at(0).text;
    auto rebuilt = assemble(read_project(write_project(foreign_source.project)), foreign_source.sources);
    EXPECT_EQ(script::write_payload(rebuilt.payload), script::write_payload(foreign));
}

TEST(Assemble, defines_are_replaced_in_parameters_when_built) {
    auto p = assemble_one("Set Variable\n    variable: DIR\n    value: #DefaultDir#\\#UNDEFINED#\n",
                          "define DEFAULTDIR = C:\\Apps\n").payload;
    // "#DefaultDir#" matches DEFAULTDIR without regard to case. "#UNDEFINED#" names no define and
    // stays as written.
    EXPECT_EQ(p.parameters[2], u"C:\\Apps\\#UNDEFINED#");
}

}  // namespace
}  // namespace kv::builder
