/*
 * Tests shortest_text against std::to_chars, whose form without a format is the shortest text that
 * reads back to the same value, for float, double and long double. It runs on fixed edge values
 * and on bit patterns from a fixed seed. It also tests parse_decimal_double against a table of
 * accepted and refused texts. reference returns "?" if to_chars fails, so such a case still shows
 * as a mismatch.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "base/float_text.h"

namespace kv {
namespace {

// The standard library's shortest form is the reference the text must match byte for byte.
template <class T>
std::string reference(T value) {
    char buffer[128];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "?";
}

template <class T>
void expect_edges_match() {
    using L = std::numeric_limits<T>;
    // Each literal is a double converted to T, so for float a value such as 5e-324 becomes
    // whatever that conversion gives, here zero.
    const T edges[] = {T(0), -T(0), T(1), T(-1), T(0.1), T(0.5), T(1e-4), T(1e-5), T(123456), T(1e15), T(1e16),
                       T(1e17), T(1e21), T(1e22), T(1e23), T(5e-324), T(9007199254740993.0), T(3.14159265358979),
                       T(1) / T(3), T(2) / T(3), T(100), T(1000000), T(0.001), L::min(), L::max(), L::lowest(),
                       L::denorm_min(), L::epsilon(), L::infinity(), -L::infinity(), std::ldexp(T(1), 70),
                       std::ldexp(T(1), -70), std::ldexp(T(1), 100), std::nextafter(T(1), T(2))};
    for (T v : edges) EXPECT_EQ(shortest_text(v), reference(v)) << reference(v);
}

TEST(FloatText, MatchesTheStandardShortestFormAtTheEdges) {
    expect_edges_match<float>();
    expect_edges_match<double>();
    expect_edges_match<long double>();
    // NaN is kept out of the edge list and checked on its own against the fixed text "nan".
    EXPECT_EQ(shortest_text(std::numeric_limits<double>::quiet_NaN()), "nan");
}

// Random bit patterns reach the powers of two (lopsided rounding intervals), subnormals and
// every exponent; the seed is fixed so that a failure repeats.
TEST(FloatText, MatchesTheStandardShortestFormForRandomBits) {
    std::mt19937_64 random(15);
    for (int i = 0; i < 3000; ++i) {
        uint64_t bits = random();
        // Clearing the low 48 bits leaves 4 mantissa bits in the double. It also zeroes the low 16
        // bits of the float built from the top half, leaving it 7 mantissa bits.
        if (i % 3 == 0) bits &= ~uint64_t(0xFFFFFFFFFFFF);  // short mantissas, powers of two
        double d;
        std::memcpy(&d, &bits, sizeof d);
        float f;
        uint32_t low = uint32_t(bits >> 32);
        std::memcpy(&f, &low, sizeof f);
        // "bits | 1" is never zero. It is scaled by 2 to the power -264 through 135, so the long
        // double is always finite and needs no check.
        long double x = std::ldexp(static_cast<long double>(bits | 1), int(random() % 400) - 200 - 64);
        // Random bits also make infinities and NaNs; only finite values are compared here.
        if (std::isfinite(d)) {
            EXPECT_EQ(shortest_text(d), reference(d)) << reference(d);
        }
        if (std::isfinite(f)) {
            EXPECT_EQ(shortest_text(f), reference(f)) << reference(f);
        }
        EXPECT_EQ(shortest_text(x), reference(x)) << reference(x);
    }
}

TEST(FloatText, ParsesWhatTheStandardParserTakes) {
    struct Case { std::string_view text; std::optional<double> value; };
    // Refused: surrounding blanks, a '+' sign, hex, "inf" and "nan", a comma, a dangling sign, dot
    // or exponent, and values that overflow or underflow to nothing.
    const Case cases[] = {
        {"1.5", 1.5}, {"-2", -2.0}, {"1e3", 1000.0}, {"1E-2", 0.01}, {".5", 0.5}, {"5.", 5.0}, {"0", 0.0},
        {"1e-400", std::nullopt},  // nothing left of it
        {"1e400", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
        {" 1", std::nullopt}, {"+1", std::nullopt}, {"1 ", std::nullopt}, {"1e", std::nullopt},
        {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_decimal_double(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kv
