/*
 * Parses and formats the engine's integers. The private parse_integer does all text-to-number
 * work: it reads blanks, a sign, a hexadecimal prefix and digits, and rejects overflow against a
 * limit chosen from the sign and base. The int32 and int64 entry points pass in their own largest
 * value. The decimal variants pre-check the text and then delegate. The throwing variants turn a
 * missing result into ConversionError.
 */
#include "base/numbers.h"

#include "base/errors.h"
#include "base/text.h"

namespace kv {

namespace {

// Parses into an unsigned magnitude with a sign; `limit` is the largest positive value.
std::optional<int64_t> parse_integer(std::u16string_view text, uint64_t positive_limit) {
    // Only the space character is skipped, and only before the sign; a tab or a trailing blank
    // makes the text no number.
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    unsigned base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A text that ends after the blanks, the sign or the prefix gives no number, so "", "-" and
    // "$" all fail.
    if (i >= text.size()) return std::nullopt;
    uint64_t magnitude = 0;
    // Hexadecimal may use the whole unsigned range of the type (it wraps to negative).
    uint64_t limit = base == 16 ? positive_limit * 2 + 1 : positive_limit + (negative ? 1 : 0);
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else return std::nullopt;
        // This checks before multiplying, so the magnitude never passes the limit and never wraps
        // the unsigned type.
        if (magnitude > (limit - digit) / base) return std::nullopt;
        magnitude = magnitude * base + digit;
    }
    // For int32, "$FFFFFFFF" gives (0xFFFFFFFF - 0xFFFFFFFF) - 1 = -1, and "$80000000" gives
    // -2147483648.
    if (base == 16 && magnitude > positive_limit) {
        // Two's complement wrap of a hexadecimal literal.
        int64_t wrapped = static_cast<int64_t>(magnitude - (positive_limit * 2 + 1)) - 1;
        return negative ? -wrapped : wrapped;
    }
    // "-2147483648" reaches the magnitude positive_limit + 1, which is built as -limit - 1 because
    // the negation of that magnitude has no positive int32 form.
    if (negative) return magnitude == positive_limit + 1 ? -static_cast<int64_t>(positive_limit) - 1
                                                         : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

[[noreturn]] void not_an_integer(std::u16string_view text) {
    throw ConversionError("'" + to_utf8(text) + "' is not a valid integer value");
}

}  // namespace

std::optional<int32_t> parse_int32(std::u16string_view text) {
    auto value = parse_integer(text, INT32_MAX);
    if (!value) return std::nullopt;
    // The limit already keeps the value in int32 range, including wrapped hexadecimal, so this
    // narrowing never cuts.
    return static_cast<int32_t>(*value);
}

std::optional<int64_t> parse_int64(std::u16string_view text) {
    return parse_integer(text, INT64_MAX);
}

std::optional<int64_t> parse_decimal_int64(std::u16string_view text) {
    // Only ASCII digits may follow the sign, so the call to parse_int64 below never sees blanks or
    // a hexadecimal prefix.
    size_t start = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    return parse_int64(text);
}

std::optional<int32_t> parse_decimal_int32(std::u16string_view text) {
    auto value = parse_decimal_int64(text);
    // The range is checked on the 64-bit value, so "3000000000" fails instead of wrapping.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(*value);
}

int32_t to_int32(std::u16string_view text) {
    auto value = parse_int32(text);
    if (!value) not_an_integer(text);
    return *value;
}

int64_t to_int64(std::u16string_view text) {
    auto value = parse_int64(text);
    if (!value) not_an_integer(text);
    return *value;
}

std::u16string to_text(int64_t value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// "1.2.3" answers 1 and leaves "2.3". ".5" throws because the empty part before the dot is no
// integer.
int32_t take_number_part(std::u16string& text) {
    size_t dot = text.find(u'.');
    if (dot == std::u16string::npos) {
        int32_t value = parse_int32(text).value_or(0);
        text.clear();
        return value;
    }
    int32_t value = to_int32(std::u16string_view(text).substr(0, dot));
    text.erase(0, dot + 1);
    return value;
}

}  // namespace kv
