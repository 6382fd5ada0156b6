/*
 * Tests two list encodings and their readers. Comma text quotes entries that contain a blank,
 * comma, quote or line break, and doubles any inner quotes. Bar lists join with '|' and quote
 * entries holding a blank or '|'.
 */
#include "base/lists.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Entries = std::vector<std::u16string>;

TEST(Lists, comma_text_quotes_what_would_split) {
    struct Case { Entries entries; std::u16string_view text; };
    const Case cases[] = {
        {{u"a", u"b"}, u"a,b"},
        {{u"a b", u"c"}, u"\"a b\",c"},
        {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
        {{u"x,y"}, u"\"x,y\""},
        {{u""}, u"\"\""},
        {{u"a", u"", u"b"}, u"a,,b"},
        {{u"line\r\nbreak"}, u"\"line\r\nbreak\""},
        {{}, u""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(to_comma_text(c.entries), c.text);
        EXPECT_EQ(from_comma_text(c.text), c.entries);
    }
}

TEST(Lists, comma_text_reading_splits_unquoted_blanks_and_keeps_trailing_empty) {
    // Unquoted blanks separate entries and blanks around them are dropped. A trailing comma adds
    // an empty entry, and an unclosed quote runs to the end.
    EXPECT_EQ(from_comma_text(u"a b,c"), (Entries{u"a", u"b", u"c"}));
    EXPECT_EQ(from_comma_text(u"a,"), (Entries{u"a", u""}));
    EXPECT_EQ(from_comma_text(u"  a , b  "), (Entries{u"a", u"b"}));
    EXPECT_EQ(from_comma_text(u"\"unterminated"), (Entries{u"unterminated"}));
}

TEST(Lists, bar_list_round_trip) {
    Entries entries{u"a.txt", u"my file.txt", u"x|y", u""};
    auto text = to_bar_list(entries);
    EXPECT_EQ(text, u"a.txt|\"my file.txt\"|\"x|y\"|");
    EXPECT_EQ(from_bar_list(text), entries);
    EXPECT_EQ(to_bar_list({}), u"");
    EXPECT_TRUE(from_bar_list(u"").empty());
}

}  // namespace
}  // namespace kv
