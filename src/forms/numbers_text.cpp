/*
 * Converts numbers between their form-file encodings and text. It moves the 10-byte extended
 * format to and from long double, writes floats as shortest text with the form's exponent letter
 * and currency units as fixed-point text, and parses strict decimal text back to each kind.
 * Parsing goes through is_decimal first, so the C conversion functions only see plain decimal
 * input, and infinite results are rejected.
 */
#include "forms/numbers_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/float_text.h"

namespace kv::forms {

// The byte layout below assumes a 64-bit significand with an explicit integer bit, so that
// fraction times 2^64 fits a uint64_t exactly.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended type of form files is mapped onto an 80-bit long double");

namespace {

constexpr int k_exponent_bias = 16383;

uint64_t mantissa_of(const ExtendedBytes& bytes) {
    uint64_t mantissa = 0;
    // Bytes 0 to 7 hold the significand, low byte first.
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
    return mantissa;
}

// Makes sure a shortest-form number cannot be read as an integer, and uses the exponent letter
// the form text uses.
std::string normalized(std::string text) {
    // Decimal text holds neither letter, so this only catches inf and nan, which give an empty
    // result.
    if (text.find_first_of("in") != std::string::npos) return {};  // inf, nan
    size_t e = text.find('e');
    if (e != std::string::npos) text[e] = 'E';
    // A point goes before any exponent: 5 becomes 5.0 and 1e+20 becomes 1.0E+20.
    if (text.find('.') == std::string::npos) text.insert(e == std::string::npos ? text.size() : e, ".0");
    return text;
}

template <class T>
std::string shortest(T value) {
    return normalized(shortest_text(value));
}

// A decimal number: optional minus, digits, optional fraction, optional exponent.
bool is_decimal(std::string_view text) {
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    // No leading plus, no bare point such as .5 or 5., and no spaces.
    if (i < text.size() && text[i] == '-') ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

template <class T>
std::optional<T> parse_with(std::string_view text, T (*convert)(const char*, char**)) {
    if (!is_decimal(text)) return std::nullopt;
    std::string copy(text);
    errno = 0;
    T value = convert(copy.c_str(), nullptr);
    // Overflow to infinity is rejected; a result that underflows is kept.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

ExtendedBytes extended_from(long double value) {
    ExtendedBytes bytes{};
    uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    uint16_t exponent = 0;
    uint64_t mantissa = 0;
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        long double fraction = std::frexp(std::fabs(value), &e);  // [0.5, 1)
        // For 1.0, frexp gives 0.5 and e = 1, so the biased exponent is 16383 (0x3FFF) and the
        // significand 0x8000000000000000; the bytes are seven zeros, then 80 FF 3F.
        int biased = e - 1 + k_exponent_bias;
        if (biased > 0) {
            exponent = static_cast<uint16_t>(biased);
            mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        } else {  // denormal: no implicit exponent, the mantissa shifted right
            // Scaling by 2^16445 gives the significand directly, the inverse of the exponent-zero
            // case in extended_value.
            mantissa = static_cast<uint64_t>(std::ldexp(std::fabs(value), k_exponent_bias - 1 + 63));
        }
    }
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    uint16_t top = sign | exponent;
    bytes[8] = static_cast<uint8_t>(top);
    bytes[9] = static_cast<uint8_t>(top >> 8);
    return bytes;
}

long double extended_value(const ExtendedBytes& bytes) {
    uint64_t mantissa = mantissa_of(bytes);
    int top = bytes[8] | (bytes[9] << 8);
    bool negative = (top & 0x8000) != 0;
    int exponent = top & 0x7FFF;
    long double value;
    if (exponent == 0x7FFF) {
        // Shifting out the integer bit leaves the fraction: zero means infinity, anything else a
        // NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // Exponent 0 is scaled as if it were 1, as denormals are; the 63 accounts for the integer
        // bit at the top of the significand.
        int scale = (exponent == 0 ? 1 : exponent) - k_exponent_bias - 63;
        value = std::ldexp(static_cast<long double>(mantissa), scale);
    }
    return negative ? -value : value;
}

double extended_to_double(const ExtendedBytes& bytes) { return static_cast<double>(extended_value(bytes)); }

std::string float_text(long double value) { return shortest(value); }
std::string float_text(double value) { return shortest(value); }
std::string float_text(float value) { return shortest(value); }

std::string currency_text(int64_t units) {
    bool negative = units < 0;
    // Negating in unsigned arithmetic keeps the most negative value representable.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

std::optional<long double> parse_extended(std::string_view text) { return parse_with<long double>(text, std::strtold); }
std::optional<double> parse_double(std::string_view text) { return parse_with<double>(text, std::strtod); }
std::optional<float> parse_single(std::string_view text) { return parse_with<float>(text, std::strtof); }

std::optional<int64_t> parse_currency(std::string_view text) {
    if (!is_decimal(text)) return std::nullopt;
    if (text.find_first_of("eE") != std::string_view::npos) {
        auto value = parse_extended(text);
        if (!value) return std::nullopt;
        // Exponent text goes through long double and is rounded to whole units by nearbyint.
        long double units = std::nearbyint(*value * 10000);
        if (units < -0x1p63L || units >= 0x1p63L) return std::nullopt;
        return static_cast<int64_t>(units);
    }
    bool negative = text[0] == '-';
    if (negative) text.remove_prefix(1);
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    uint64_t units = 0;
    for (char c : whole) {
        if (__builtin_mul_overflow(units, 10u, &units) || __builtin_add_overflow(units, uint64_t(c - '0'), &units))
            return std::nullopt;
    }
    uint64_t small = 0;
    // The first four fraction digits make the small units, padded with zeros, and only the fifth
    // rounds: 12.34567 takes 3456, rounded up to 3457, for 123457 units.
    for (size_t i = 0; i < 4; ++i) small = small * 10 + (i < fraction.size() ? uint64_t(fraction[i] - '0') : 0);
    if (fraction.size() > 4 && fraction[4] >= '5') ++small;  // half away from zero
    if (__builtin_mul_overflow(units, 10000u, &units) || __builtin_add_overflow(units, small, &units))
        return std::nullopt;
    // The negative side takes one more unit, so -922337203685477.5808 is accepted.
    uint64_t limit = negative ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
    if (units > limit) return std::nullopt;
    return negative ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units);
}

}  // namespace kv::forms
