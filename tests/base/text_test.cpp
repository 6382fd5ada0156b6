#include "base/text.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Text, utf8_round_trip_keeps_every_plane) {
    std::u16string text = u"a\u00e9\u4e2d\U0001F600z";
    EXPECT_EQ(from_utf8(to_utf8(text)), text);
    EXPECT_EQ(to_utf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
}

TEST(Text, invalid_utf8_becomes_replacement_characters) {
    struct Case { std::string_view bytes; std::u16string_view expected; };
    const Case cases[] = {
        {"a\xFFz", u"a\uFFFDz"},
        {"\xC3", u"\uFFFD"},               // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // surrogate encoded in UTF-8
        {"\xE4\xB8", u"\uFFFD\uFFFD"},
    };
    for (auto const& c : cases) EXPECT_EQ(from_utf8(c.bytes), c.expected) << c.bytes;
}

TEST(Text, lone_surrogate_is_written_as_replacement) {
    EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, boolean_text_rule) {
    struct Case { std::u16string_view text; bool expected; };
    const Case cases[] = {
        {u"true", true}, {u"TRUE", true}, {u"True", true}, {u"-1", true},
        {u"1", false}, {u"yes", false}, {u"", false}, {u" TRUE", false}, {u"FALSE", false},
    };
    for (auto const& c : cases) EXPECT_EQ(is_true(c.text), c.expected) << to_utf8(c.text);
}

TEST(Text, case_rules_cover_accented_greek_and_cyrillic_letters) {
    EXPECT_EQ(upper(u"straße \u00e9t\u00e9 \u03b1\u03b2 \u0436\u0451 \u0107"), u"STRAßE \u00c9T\u00c9 \u0391\u0392 \u0416\u0401 \u0106");
    EXPECT_TRUE(equals_ignore_case(u"Program Files", u"PROGRAM FILES"));
    EXPECT_TRUE(equals_ignore_case(u"\u00c9t\u00e9", u"\u00e9T\u00c9"));
    EXPECT_FALSE(equals_ignore_ascii_case(u"\u00c9", u"\u00e9"));
    EXPECT_TRUE(equals_ignore_ascii_case(u"Abc", u"aBC"));
}

// Names that are the same after lower() must hash alike and compare equal; the hash reads
// four code units at a time, so the cases put letters and the characters just beside A-Z and
// a-z at every position of such a group.
TEST(Text, lower_case_hash_and_equality_agree_with_lower) {
    struct Case {
        std::u16string_view a, b;
        bool same;
    };
    constexpr Case cases[] = {
        {u"Program Files", u"PROGRAM FILES", true},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"abcdefghijklmnopqrstuvwxyz", true},
        {u"\u00c9t\u00e9 \u0416\u0401 \u0391", u"\u00e9T\u00c9 \u0436\u0451 \u03b1", true},  // accented, Cyrillic, Greek
        {u"x\u00c4yz", u"X\u00e4YZ", true},  // one group with a letter past U+007F
        {u"", u"", true},
        {u"@", u"`", false},  // the characters before A and before a
        {u"abc[", u"ABC{", false},  // after Z and after z
        {u"ab@d", u"AB`D", false},
        {u"Z", u"z ", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(LowerCaseEqual()(c.a, c.b), c.same) << to_utf8(c.a);
        EXPECT_EQ(lower(c.a) == lower(c.b), c.same) << to_utf8(c.a);
        if (c.same) {
            EXPECT_EQ(LowerCaseHash()(c.a), LowerCaseHash()(c.b)) << to_utf8(c.a);
        }
        EXPECT_EQ(LowerCaseHash()(c.a), LowerCaseHash()(lower(c.a))) << to_utf8(c.a);
    }
}

TEST(Text, replace_all_ignoring_case) {
    EXPECT_EQ(replace_all_ignore_case(u"#Title# and #TITLE#", u"#title#", u"X"), u"X and X");
    EXPECT_EQ(replace_all(u"aaa", u"aa", u"b"), u"ba");
}

}  // namespace
}  // namespace kv
