/*
 * Exercises the text form reader and writer. It covers which value kind each literal reads as, how
 * strings and numbers are assembled, how nesting and keywords parse, and which errors are reported
 * with their position. It also checks that writing a form read from text reproduces the designer's
 * layout exactly. Most cases read one property through read_value. The writer tests either
 * round-trip a whole form or hand-build components the reader would refuse.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/text.h"
#include "forms/text_reader.h"
#include "forms/text_writer.h"

namespace kv::forms {
namespace {

// Wraps a literal as property P of a minimal form. When parsing fails, it records the failure and
// returns a default Value, so the caller's check still runs and names the text.
Value read_value(const std::string& text) {
    auto form = read_text_form("object F: TF\n  P = " + text + "\nend\n");
    EXPECT_TRUE(form) << text << ": " << form.error();
    if (!form || form->properties.empty()) return {};
    return form->properties[0].value;
}

TEST(TextForm, values_take_the_kind_a_designer_stores) {
    struct Case { std::string text; ValueKind kind; };
    // Integers take the smallest signed width that holds them. 127 and -128 fit int8, 128 needs
    // int16, -32769 needs int32 and 2147483648 needs int64. $FF is 255, so it needs int16 too. The
    // suffixes s, c and d pick single, currency and date over extended. A 256-character literal
    // becomes long_string. A character above 127, whether given as a code or as UTF-8, makes the
    // string wide.
    const Case cases[] = {
        {"127", ValueKind::int8},
        {"-128", ValueKind::int8},
        {"128", ValueKind::int16},
        {"-32769", ValueKind::int32},
        {"2147483648", ValueKind::int64},
        {"$FF", ValueKind::int16},
        {"1.5", ValueKind::extended},
        {"2E3", ValueKind::extended},
        {"1.5s", ValueKind::single},
        {"12.34c", ValueKind::currency},
        {"2.5d", ValueKind::date},
        {"'abc'", ValueKind::string},
        {"'" + std::string(256, 'x') + "'", ValueKind::long_string},
        {"#65#66", ValueKind::string},
        {"#233", ValueKind::wide_string},
        {"'caf\xC3\xA9'", ValueKind::wide_string},  // UTF-8 in the text
        {"True", ValueKind::true_value},
        {"false", ValueKind::false_value},
        {"nil", ValueKind::nil},
        {"Null", ValueKind::null},
        {"clBtnFace", ValueKind::ident},
        {"[]", ValueKind::set},
        {"()", ValueKind::list},
        {"<>", ValueKind::collection},
        {"{}", ValueKind::binary},
    };
    for (const Case& c : cases) EXPECT_EQ(read_value(c.text).kind, c.kind) << c.text;
}

TEST(TextForm, strings_join_quotes_codes_and_continuations) {
    struct Case { std::string text; std::u16string expected; };
    // Doubled quotes stand for one quote. Character codes and '+' continuations across lines join
    // into one string, and #$ gives a hex code. A code above U+FFFF, such as 128512, becomes a
    // surrogate pair in the UTF-16 result.
    const Case cases[] = {
        {"'It''s'", u"It's"},
        {"'a'#13#10'b'", u"a\r\nb"},
        {"'x' + 'y' +\n    'z'", u"xyz"},
        {"#$41#$20AC", u"A\u20ac"},
        {"#128512", u"\U0001F600"},  // above the BMP: a surrogate pair
        {"'\xE2\x82\xAC'", u"\u20ac"},
        {"''", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(read_value(c.text).text(), c.expected) << c.text;
}

TEST(TextForm, numbers_keep_their_exact_values) {
    // Integers cover the whole int64 range. Currency keeps four decimal places as an integer
    // scaled by 10000, so 922337203685477.5807c is the int64 maximum and -0.0001c is -1. A single
    // literal is rounded to float precision before it is widened.
    EXPECT_EQ(read_value("-9223372036854775808").integer, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(read_value("$7FFFFFFFFFFFFFFF").integer, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(read_value("922337203685477.5807c").integer, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(read_value("-0.0001c").integer, -1);
    EXPECT_EQ(read_value("0.1").number, 0.1);
    EXPECT_EQ(read_value("0.1s").number, double(0.1f));
}

TEST(TextForm, reads_structure_dotted_names_and_keyword_named_properties) {
    // The text starts with a UTF-8 byte order mark, which the reader skips. Object and End serve
    // as property names, and Form2.Button1 is kept as one dotted identifier. The upper-case OBJECT
    // with no name still parses as a child.
    auto form = read_text_form(
        "\xEF\xBB\xBF"
        "inherited Main: TMain [2]\n"
        "  Font.Style = [fsBold, fsItalic]\n"
        "  Object = 1\n"
        "  End = Form2.Button1\n"
        "  Rows = <\n"
        "    item [4]\n"
        "      Item = 1\n"
        "    end\n"
        "    item\n"
        "    end>\n"
        "  inline Frame: TFrame1\n"
        "  end\n"
        "  OBJECT TLabel\n"
        "  END\n"
        "end\n");
    ASSERT_TRUE(form) << form.error();
    EXPECT_TRUE(form->inherited);
    EXPECT_EQ(form->child_position, 2);
    // The four properties are Font.Style, Object, End and Rows; the collection's items are not
    // counted among them.
    ASSERT_EQ(form->properties.size(), 4u);
    EXPECT_EQ(form->properties[0].name, "Font.Style");
    EXPECT_EQ(form->properties[0].value.set, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_EQ(form->properties[1].name, "Object");
    EXPECT_EQ(form->properties[2].value.bytes, "Form2.Button1");
    const auto& items = form->properties[3].value.items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].order, 4);
    EXPECT_EQ(items[0].properties[0].name, "Item");
    ASSERT_EQ(form->children.size(), 2u);
    EXPECT_TRUE(form->children[0].is_inline);
    EXPECT_EQ(form->children[1].name, "");
    EXPECT_EQ(form->children[1].class_name, "TLabel");
}

TEST(TextForm, windows_line_ends_read_like_unix_ones) {
    auto unix_form = read_text_form("object F: TF\n  Caption = 'a' +\n    'b'\n  Data = {\n    0A0B}\nend\n");
    auto windows_form = read_text_form("object F: TF\r\n  Caption = 'a' +\r\n    'b'\r\n  Data = {\r\n    0A0B}\r\nend\r\n");
    ASSERT_TRUE(unix_form) << unix_form.error();
    ASSERT_TRUE(windows_form) << windows_form.error();
    // The whole component trees must compare equal, so carriage returns leave no trace in strings,
    // continuations or binary data.
    EXPECT_EQ(*windows_form, *unix_form);
}

TEST(TextForm, bad_text_is_rejected_with_line_and_column) {
    struct Case { std::string text; std::string message; };
    // Columns count from 1. In "  P = 'open" the quote is column 7, in "  P = {0G}" the G is
    // column 9, and in "  P = 'a' + 1" the 1 is column 13.
    const Case cases[] = {
        {"object F: TF\n  P = 'open\nend\n", "line 2, column 7: string not closed on its line"},
        {"object F: TF\n  P = 1\n", "line 3, column 1: expected a property, a component or 'end', found the end of the text"},
        {"object F: TF\n  P = {0A1}\nend\n", "binary data with an odd number of hexadecimal digits"},
        {"object F: TF\n  P = {0G}\nend\n", "line 2, column 9: 'G' in binary data"},
        {"object F: TF\n  P = {00\n", "binary data not closed with '}'"},
        {"object F: TF\n  P = 'a' + 1\nend\n", "line 2, column 13: expected a string after '+', found the number 1"},
        {"object F: TF\n  P = 9223372036854775808\nend\n", "the integer 9223372036854775808 is out of range"},
        {"object F: TF\n  P = $10000000000000000\nend\n", "hexadecimal number out of range"},
        {"object F: TF\n  P = 1e5000\nend\n", "the number 1e5000 is out of range"},
        {"object F: TF\n  P = #1114112\nend\n", "character code above U+10FFFF"},
        {"object F: TF\n  P = [a b]\nend\n", "expected ',' or ']' in a set, found 'b'"},
        {"object F: TF\n  P = -$10\nend\n", "unexpected character '-'"},
        {"object F: TF\n  P = 12px\nend\n", "unexpected character after the number 12"},
        {"object F: TF\n  P = <\n    Width = 1\n  >\nend\n", "expected 'item' or '>' in a collection, found 'Width'"},
        {"object F: TF\n  P = (1 Null)\nend\n", "a list cannot hold Null"},
        {"object F: TF\n  P 1\nend\n", "expected '=' after the property name P"},
        {"object F: TF.X\nend\n", "expected a class name, found 'TF.X'"},
        {"object F: TF\nend\nobject G: TG\nend\n", "line 3, column 1: 'object' after the end of the form"},
        {"form F: TF\nend\n", "a form starts with 'object', 'inherited' or 'inline'"},
        {"\xFF\xFEo\0b\0", "the form text is UTF-16; it must be UTF-8"},
    };
    for (const Case& c : cases) {
        auto form = read_text_form(c.text);
        ASSERT_FALSE(form) << c.text;
        EXPECT_NE(form.error().find(c.message), std::string::npos) << c.text << "\n" << form.error();
    }
}

TEST(TextForm, runaway_nesting_is_rejected) {
    // 500 nested lists go past the 200-level limit named in the error.
    std::string text = "object F: TF\n  P = " + std::string(500, '(') + std::string(500, ')') + "\nend\n";
    auto form = read_text_form(text);
    ASSERT_FALSE(form);
    EXPECT_NE(form.error().find("nesting deeper than 200 levels"), std::string::npos) << form.error();
}

// The writer's layout, in one picture: what the designer shows for the same form.
TEST(TextForm, writes_the_designer_layout) {
    // The text is both the input and the expected output, so it pins the designer's choices. Tab
    // and é are written as #9 and #233 outside quotes, and a long string is broken onto '+' lines.
    // Extended values are written as 1.5E+10, binary data runs 32 bytes per line, and nested lists
    // are indented one level deeper.
    const std::string text =
        "inherited Main: TMain [2]\n"
        "  Caption = 'Tab'#9'and caf'#233\n"
        "  Long =\n"
        "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +\n"
        "    'bb'\n"
        "  Ratio = 1.5E+10\n"
        "  Small = 0.25s\n"
        "  Price = 12.3c\n"
        "  When = 45000.5d\n"
        "  Anchors = [akLeft, akTop]\n"
        "  Lines.Strings = (\n"
        "    'one'\n"
        "    (\n"
        "      2\n"
        "      3))\n"
        "  Data = {\n"
        "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
        "    FF}\n"
        "  Rows = <\n"
        "    item [7]\n"
        "      Width = 5\n"
        "    end\n"
        "    item\n"
        "    end>\n"
        "  Empty = <>\n"
        "  object Label1: TLabel\n"
        "  end\n"
        "  inline Frame: TFrame\n"
        "  end\n"
        "end\n";
    auto form = read_text_form(text);
    ASSERT_TRUE(form) << form.error();
    auto written = write_text_form(*form);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, text);
}

TEST(TextForm, writer_refuses_what_the_text_cannot_hold) {
    struct Case { const char* what; Property property; const char* message; };
    const Case cases[] = {
        {"infinite extended", {"Ratio", Value::of_extended(std::numeric_limits<long double>::infinity())},
         "the value of 'Ratio' is infinite or not a number"},
        {"property name with a blank", {"Bad Name", Value::of_integer(1)}, "property name 'Bad Name' is not a name"},
        {"identifier that is no name", {"Color", Value::of_ident("1abc")}, "identifier '1abc' is not a name"},
    };
    for (const Case& c : cases) {
        // Each form is built by hand because the reader would refuse these names and values before
        // the writer saw them.
        Component form;
        form.class_name = "TF";
        form.properties.push_back(c.property);
        auto written = write_text_form(form);
        ASSERT_FALSE(written) << c.what;
        EXPECT_NE(written.error().find(c.message), std::string::npos) << c.what << ": " << written.error();
    }
}

}  // namespace
}  // namespace kv::forms
