// Integer parsing and formatting with the engine's conversion rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The standard text-to-integer conversion: leading blanks, an optional sign, then decimal
// digits, or hexadecimal after "$", "x" or "0x". Nothing may follow. Out of range is no number.
std::optional<int32_t> parse_int32(std::u16string_view text);
std::optional<int64_t> parse_int64(std::u16string_view text);

// Plain decimal only: an optional sign and digits, nothing else (no blanks, no hexadecimal).
std::optional<int32_t> parse_decimal_int32(std::u16string_view text);
std::optional<int64_t> parse_decimal_int64(std::u16string_view text);

// As parse_int32/parse_int64, but a text that is not a number raises ConversionError
// with the message "'<text>' is not a valid integer value".
int32_t to_int32(std::u16string_view text);
int64_t to_int64(std::u16string_view text);

std::u16string to_text(int64_t value);

// Walks a dotted version: answers the integer before the first "." and removes it and the
// dot from `text` (ConversionError when that part is no integer); without a dot answers the
// whole text as an integer (0 when it is not one) and empties `text`.
int32_t take_number_part(std::u16string& text);

}  // namespace kv
