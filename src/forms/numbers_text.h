// Floating-point values of form files: the 80-bit extended type and the text forms of every
// floating kind. The extended type is mapped onto long double, which is 80-bit on every target
// we build (x86 and x86-64, gcc and mingw); its ten stored bytes are kept apart so that a value
// read and written again is unchanged whatever happens to it on the way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::forms {

using ExtendedBytes = std::array<uint8_t, 10>;

ExtendedBytes extended_from(long double value);
long double extended_value(const ExtendedBytes& bytes);
double extended_to_double(const ExtendedBytes& bytes);

// The shortest decimal text that reads back to the same value, always with a "." or an
// exponent so that it is never taken for an integer ("2.0", "1.5E10"). Empty for infinities
// and NaN, which the text form cannot express.
std::string float_text(long double value);
std::string float_text(double value);
std::string float_text(float value);
// Currency units (1/10000) as an exact decimal ("12.34", "-0.0001", "5.0").
std::string currency_text(int64_t units);

// Reads a decimal float ("-1.5", "2", "1.5E-3"); nothing else may be in the text.
std::optional<long double> parse_extended(std::string_view text);
std::optional<double> parse_double(std::string_view text);
std::optional<float> parse_single(std::string_view text);
// Reads a decimal as currency units, exactly for plain decimals; absent when out of range.
std::optional<int64_t> parse_currency(std::string_view text);

}  // namespace kv::forms
