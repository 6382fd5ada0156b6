/*
 * Checks the number helpers in numbers_text.h. extended_from and extended_value convert between
 * long double and the ten stored bytes, and float_text writes text that parse_extended reads back
 * to the same bytes. currency_text and parse_currency convert between an integer count of
 * ten-thousandths and decimal text.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "forms/numbers_text.h"

namespace kv::forms {
namespace {

ExtendedBytes bytes_of(std::initializer_list<int> values) {
    // The array is value-initialized, so any byte not given stays zero.
    ExtendedBytes bytes{};
    size_t i = 0;
    for (int v : values) bytes[i++] = static_cast<uint8_t>(v);
    return bytes;
}

TEST(FormNumbers, extended_bytes_match_the_stored_layout) {
    struct Case { long double value; ExtendedBytes bytes; };
    const Case cases[] = {
        {1.5L, bytes_of({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
        {-0.25L, bytes_of({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0xBF})},
        {12.34L, bytes_of({0xA4, 0x70, 0x3D, 0x0A, 0xD7, 0xA3, 0x70, 0xC5, 0x02, 0x40})},
        {0.0L, bytes_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {-0.0L, bytes_of({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {std::numeric_limits<long double>::infinity(), bytes_of({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
        {std::numeric_limits<long double>::denorm_min(), bytes_of({1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {std::numeric_limits<long double>::max(), bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extended_from(c.value), c.bytes) << double(c.value);
        long double back = extended_value(c.bytes);
        EXPECT_EQ(back, c.value) << double(c.value);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
    // NaN never compares equal, so it is tested with isnan instead of in the table.
    EXPECT_TRUE(std::isnan(extended_value(bytes_of({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}))));
}

TEST(FormNumbers, float_text_is_shortest_and_never_an_integer) {
    struct Case { long double value; const char* text; };
    // Integral values keep a .0, exponents carry a sign and at least two digits, and 1e400 shows
    // that range beyond double is kept.
    const Case cases[] = {
        {1.5L, "1.5"}, {3.0L, "3.0"}, {-0.25L, "-0.25"}, {1e10L, "1.0E+10"},
        {1.5e-7L, "1.5E-07"}, {0.1L, "0.1"}, {1e400L, "1.0E+400"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.text);
    // The float 0.1f also gives 0.1, so its text is judged at float precision.
    EXPECT_EQ(float_text(0.1f), "0.1");
    // Infinity and NaN have no text and give an empty string.
    EXPECT_EQ(float_text(std::numeric_limits<long double>::infinity()), "");
    EXPECT_EQ(float_text(std::nan("")), "");
}

TEST(FormNumbers, float_text_reads_back_to_the_same_value) {
    const long double values[] = {
        0.1L, 1.0L / 3, 2.0L / 3 * 1e-300L, 123456789.123456789L, std::numeric_limits<long double>::min(),
        std::numeric_limits<long double>::max(), std::numeric_limits<long double>::denorm_min(),
    };
    for (long double v : values) {
        auto back = parse_extended(float_text(v));
        ASSERT_TRUE(back) << float_text(v);
        // Comparing stored bytes rather than values makes the round trip exact to the last bit and
        // to the sign.
        EXPECT_EQ(extended_from(*back), extended_from(v)) << float_text(v);
    }
}

TEST(FormNumbers, currency_is_exact_to_the_last_unit) {
    struct Case { int64_t units; const char* text; };
    // Units are ten-thousandths: 123400 is 12.34, -1 is -0.0001, and the int64 limits give the
    // widest texts.
    const Case cases[] = {
        {0, "0.0"}, {123400, "12.34"}, {-1, "-0.0001"}, {50000, "5.0"},
        {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(currency_text(c.units), c.text);
        EXPECT_EQ(parse_currency(c.text), c.units) << c.text;
    }
    EXPECT_EQ(parse_currency("1.23455"), 12346);  // the fifth decimal rounds
    // 1.5E2 is 150, which is 1500000 units.
    EXPECT_EQ(parse_currency("1.5E2"), 1500000);
    // One unit above the int64 maximum gives no result instead of wrapping.
    EXPECT_EQ(parse_currency("922337203685477.5808"), std::nullopt);
    // A comma is not accepted as the decimal separator.
    EXPECT_EQ(parse_currency("12,5"), std::nullopt);
}

}  // namespace
}  // namespace kv::forms
