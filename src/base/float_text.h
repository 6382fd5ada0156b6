// Floating-point numbers as text and back without the standard library's shortest-form tables:
// the C library's exact conversions, asked digit count by digit count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The shortest text that reads back as exactly `value`, spelled as std::to_chars spells it
// without a format: plain or scientific notation, whichever is shorter (plain on a tie), the
// exponent with a sign and at least two digits; "inf", "nan" with their signs.
std::string shortest_text(float value);
std::string shortest_text(double value);
std::string shortest_text(long double value);

// A decimal number as std::from_chars reads one: an optional minus, digits with an optional
// point, an optional exponent; nothing else before or after (no blanks, no plus, no
// hexadecimal). Infinities and NaN are no number here.
std::optional<double> parse_decimal_double(std::string_view text);

}  // namespace kv
