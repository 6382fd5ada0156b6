/*
 * Tests the integer readers and writers. parse_int32 and parse_int64 give an empty optional for
 * text they refuse, while to_int32 throws a ConversionError that quotes the text. Leading blanks,
 * '+' and the hex prefixes "$", "0x" and "x" are accepted, and trailing blanks are not.
 * "$FFFFFFFF" reads as the 32-bit pattern -1, whereas decimal 2147483648 is out of range.
 */
#include "base/numbers.h"

#include "base/errors.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Numbers, standard_integer_conversion) {
    struct Case { std::u16string_view text; std::optional<int32_t> expected; };
    const Case cases[] = {
        {u"0", 0}, {u"123", 123}, {u"-5", -5}, {u"+7", 7}, {u"  42", 42},
        {u"$FF", 255}, {u"0x10", 16}, {u"x1f", 31}, {u"$FFFFFFFF", -1},
        {u"2147483647", INT32_MAX}, {u"-2147483648", INT32_MIN},
        {u"2147483648", std::nullopt}, {u"", std::nullopt}, {u"12 ", std::nullopt},
        {u"1.5", std::nullopt}, {u"abc", std::nullopt}, {u"-", std::nullopt}, {u"$", std::nullopt},
    };
    for (auto const& c : cases) EXPECT_EQ(parse_int32(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(Numbers, sixty_four_bit_limits) {
    EXPECT_EQ(parse_int64(u"9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_int64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_int64(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(to_text(INT64_MIN), u"-9223372036854775808");
}

TEST(Numbers, failed_conversion_names_the_text) {
    try {
        to_int32(u"abc");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(Numbers, take_number_part_walks_a_dotted_version) {
    // Each call returns the number before the first dot and removes it along with the dot. Text
    // with no dot is read whole, and empty text yields 0.
    std::u16string version = u"1.10.3";
    EXPECT_EQ(take_number_part(version), 1);
    EXPECT_EQ(version, u"10.3");
    EXPECT_EQ(take_number_part(version), 10);
    EXPECT_EQ(take_number_part(version), 3);
    EXPECT_EQ(version, u"");
    EXPECT_EQ(take_number_part(version), 0);

    // Without a dot, non-numeric text reads as 0. "x.1" has a dot, so its "x" must convert, and it
    // throws.
    std::u16string tail = u"beta";  // no dot: not a number reads as 0
    EXPECT_EQ(take_number_part(tail), 0);
    std::u16string bad = u"x.1";
    EXPECT_THROW(take_number_part(bad), ConversionError);
}

}  // namespace
}  // namespace kv
