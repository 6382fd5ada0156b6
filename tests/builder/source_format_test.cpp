/*
 * Tests read_source, which turns the indented text of a .kvs script into SourceStatement values
 * and reports faults as Diagnostic entries naming file and line. It also tests write_statement,
 * whose lines read_source must read back. Statements begin at the left margin, with numbered or
 * named parameters and '@' attributes indented below them. '|' lines continue a value, and "// "
 * marks a commented-out statement. Plugin statement names are passed in so the reader accepts them
 * alongside the statements it knows.
 */
#include "builder/source_format.h"

#include <gtest/gtest.h>

namespace kv::builder {
namespace {

// Reads the text as main.kvs and turns every diagnostic into a test failure, for input that must
// read cleanly.
std::vector<SourceStatement> read_ok(std::string_view text, const script::Lines& plugins = {}) {
    std::vector<Diagnostic> errors;
    auto statements = read_source({"main.kvs", std::string(text)}, plugins, errors);
    for (const auto& e : errors) ADD_FAILURE() << e.text();
    return statements;
}

TEST(SourceFormat, statements_parameters_and_layout) {
    auto s = read_ok(
        "# a comment\r\n"
        "If\n"
        "    variable: A\n"
        "    3: x\n"
        "\n"
        "    Set Variable\n"          // the body, indented like the parameters: a statement all the same
        "        @tag: greeting\n"
        "        variable: B\n"
        "        value: first line\n"
        "          | second line\n"
        "          |\n"
        "          |   indented\n"
        "// Set Variable\n"
        "    value:  two blanks\n"
        "End\n"
        "My Plugin\n"
        "    1: a\n"
        "    4:\n",
        {u"my plugin"});
    // Five statements result: If, Set Variable, the commented-out Set Variable, End and My Plugin.
    // Blank and '#' lines add none.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].name, u"If");
    EXPECT_EQ(s[0].line, 1);
    ASSERT_EQ(s[0].parameters.size(), 3u);
    EXPECT_EQ(*s[0].parameters[0], u"A");
    // "variable" fills index 0 and "3: x" fills index 2, which leaves index 1 unset.
    EXPECT_FALSE(s[0].parameters[1]);  // not written: reads as empty
    EXPECT_EQ(*s[0].parameters[2], u"x");

    EXPECT_EQ(s[1].tag, u"greeting");
    // Continuation lines join with $NEWLINE$. A bare '|' adds an empty line, and one blank after
    // '|' is dropped, so "|   indented" keeps two blanks.
    EXPECT_EQ(*s[1].parameters[1], u"first line$NEWLINE$second line$NEWLINE$$NEWLINE$  indented");
    EXPECT_EQ(s[1].ordinal, 1);

    // Parameters indented under a "// " statement still belong to it.
    EXPECT_TRUE(s[2].commented_out);
    EXPECT_EQ(s[2].name, u"Set Variable");
    EXPECT_EQ(*s[2].parameters[1], u" two blanks");  // one blank after the colon is layout

    // The plugin was listed as "my plugin", so plugin names match without regard to case. "4:"
    // gives four slots, and an empty value reads as an empty string rather than unset.
    EXPECT_EQ(s[4].name, u"My Plugin");
    EXPECT_EQ(s[4].parameters.size(), 4u);
    EXPECT_EQ(*s[4].parameters[3], u"");
}

// @id must be a GUID. @at is kept exactly as written, backslashes and "*7" included.
TEST(SourceFormat, attributes) {
    auto s = read_ok("End\n  @id: {B29C9A09-32EE-440F-BA21-E628EBC7F408}\n  @at: C:\\src\\x.kvs*7\n");
    EXPECT_EQ(s[0].id, u"{B29C9A09-32EE-440F-BA21-E628EBC7F408}");
    EXPECT_EQ(s[0].position, u"C:\\src\\x.kvs*7");
}

// Each case has one fault, and the message text must begin with "dir/main.kvs:" and the line.
// Unknown statements get a suggestion even when only the letter case differs.
TEST(SourceFormat, faults_name_file_and_line) {
    struct Case { std::string_view text; int line; std::string_view says; };
    constexpr Case cases[] = {
        {"Set Varible\n", 1, "unknown statement 'Set Varible' (did you mean 'Set Variable'?)"},
        {"set variable\n", 1, "did you mean 'Set Variable'"},
        {"Frobnicate The Registry Now\n", 1, "unknown statement"},
        {"Set Variable\n    colour: x\n", 2, "has no slot 'colour' (its slots: variable, value)"},
        {"Set Variable\nvariable: X\n", 2, "must be indented deeper than its statement 'Set Variable' on line 1"},
        {"    variable: X\n", 1, "before the first statement"},
        {"Set Variable\n    value: a\n    | b\n", 3, "'|' line continues"},
        {"Set Variable\n  | b\n", 2, "'|' line continues"},
        {"Set Variable\n\tvariable: X\n", 2, "tabs"},
        {"Set Variable\n    variable: X\n    1: Y\n", 3, "given twice (first on line 2)"},
        {"My Plugin\n    value: x\n", 2, "numbered parameters"},
        {"End\n    @id: not-a-guid\n", 2, "GUID"},
        {"End\n    @tag: two words\n", 2, "a tag is"},
        {"End\n    @colour: x\n", 2, "unknown attribute"},
        {"End\n    0: x\n", 2, "from 1 to 9999"},
    };
    for (const auto& c : cases) {
        std::vector<Diagnostic> errors;
        read_source({"dir/main.kvs", std::string(c.text)}, {u"My Plugin"}, errors);
        ASSERT_EQ(errors.size(), 1u) << c.text;
        // The prefix compared is the 13 characters of "dir/main.kvs:" plus the digits of the line
        // number.
        EXPECT_EQ(errors[0].text().substr(0, 13 + std::to_string(c.line).size()), "dir/main.kvs:" + std::to_string(c.line))
            << errors[0].text();
        EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].text();
    }
}

// The statement is unknown, so its slots cannot be checked. Its indented lines and the
// continuation raise no errors of their own, and both statements are still returned.
TEST(SourceFormat, one_unknown_statement_is_one_error) {
    std::vector<Diagnostic> errors;
    auto s = read_source({"m.kvs", "Set Varible\n    variable: X\n    value: a\n      | b\nEnd\n"}, {}, errors);
    EXPECT_EQ(errors.size(), 1u);  // its parameters cannot be checked, but are not faults of their own
    EXPECT_EQ(s.size(), 2u);
}

// A commented-out statement with an id, a position and four values, the first and last two empty,
// must survive a write and read.
TEST(SourceFormat, written_statement_reads_back) {
    WrittenStatement w{u"Set Variable", true, {u"", u" x ", u"", u""}, u"{B29C9A09-32EE-440F-BA21-E628EBC7F408}",
                       u"a\\b.kvs*3", 1};
    std::string text;
    for (const auto& line : write_statement(w)) text += line + "\n";
    auto s = read_ok(text);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].commented_out);
    EXPECT_EQ(s[0].id, w.id);
    EXPECT_EQ(s[0].position, w.position);
    ASSERT_EQ(s[0].parameters.size(), 4u);  // slots 3 and 4 lie past the catalogue's two
    EXPECT_FALSE(s[0].parameters[0]);        // empty within the slots: left out, padded back
    EXPECT_EQ(*s[0].parameters[1], u" x ");
    EXPECT_EQ(*s[0].parameters[3], u"");
}

}  // namespace
}  // namespace kv::builder
