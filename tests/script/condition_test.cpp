#include "script/condition.h"

#include "base/errors.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

struct Case {
    std::u16string_view left;
    std::u16string_view code;
    std::u16string_view right;
    bool expected;
};

void check(const Case* begin, const Case* end) {
    for (auto c = begin; c != end; ++c)
        EXPECT_EQ(compare_condition(c->left, c->code, c->right), c->expected)
            << to_utf8(c->left) << " [" << to_utf8(c->code) << "] " << to_utf8(c->right);
}

TEST(Condition, equals) {
    const Case cases[] = {
        {u"abc", u"0", u"abc", true},
        {u"abc", u"0", u"ABC", false},
        {u"5", u"0", u"05", true},     // numbers
        {u" 5", u"0", u"+5", true},    // the standard conversion allows a leading blank and a sign
        {u"$10", u"0", u"16", true},   // and hexadecimal
        {u"0x10", u"0", u"16", true},
        {u"", u"0", u"", true},
        {u"", u"0", u"0", false},
        {u"4294967296", u"0", u"0", false},  // beyond 32 bits: compared as texts
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Condition, contains) {
    const Case cases[] = {
        {u"123", u"1", u"2", false},   // two numbers: 123 = 2
        {u"123", u"1", u"123", true},
        {u"abc", u"1", u"b", true},
        {u"abc", u"1", u"B", false},
        {u"abc", u"1", u"", false},    // never contains the empty text
        {u"", u"1", u"", false},
        {u"Program Files", u"3", u"FILES", true},
        {u"abc", u"3", u"", false},
        {u"\u00c4rger", u"3", u"\u00e4R", true},  // beyond ASCII too
        {u"12", u"3", u"012", true},   // numbers: equality
        {u"12", u"3", u"1", false},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Condition, greater_than) {
    const Case cases[] = {
        {u"b", u"2", u"a", true},
        {u"B", u"2", u"a", false},     // upper case sorts before lower case
        {u"a", u"2", u"a", false},
        {u"ab", u"2", u"a", true},
        {u"10", u"2", u"9", true},     // numbers
        {u"-1", u"2", u"-2", true},
        {u"10", u"2", u"9a", false},   // texts
        {u"\u00e9", u"2", u"z", true}, // code units, not a locale order
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Condition, equals_ignoring_ascii_case) {
    const Case cases[] = {
        {u"Program Files", u"4", u"PROGRAM FILES", true},
        {u"abc", u"4", u"abd", false},
        {u"\u00e4", u"4", u"\u00c4", false},  // only A to Z ignore case
        {u"7", u"4", u"007", true},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Condition, version_greater_than) {
    const Case cases[] = {
        {u"1.10", u"6", u"1.9", true},
        {u"1.2", u"6", u"1.2.0.0", false},  // missing parts are 0
        {u"1.2.0.0", u"6", u"1.2", false},
        {u"2", u"6", u"1.9.9.9", true},
        {u"1.2.3.5", u"6", u"1.2.3.4", true},
        {u"1.2.3.4", u"6", u"1.2.3.5", false},
        {u"1.2.3.4.9", u"6", u"1.2.3.4", false},  // four parts only
        {u"1.x", u"6", u"1.0", false},      // a last part that is no number reads as 0
        {u"", u"6", u"", false},
        {u"0.1", u"6", u"", true},
    };
    check(std::begin(cases), std::end(cases));
    EXPECT_THROW(compare_condition(u"a.1", u"6", u"1"), ConversionError);
    EXPECT_THROW(compare_condition(u"1", u"6", u"1..2"), ConversionError);
}

TEST(Condition, other_codes_are_false) {
    const Case cases[] = {
        {u"x", u"5", u"x", false},
        {u"x", u"7", u"x", false},
        {u"1", u"9", u"1", false},
        {u"x", u"", u"x", false},
        {u"x", u"00", u"x", false},
        {u"x", u"a", u"x", false},
    };
    check(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace kv::script
