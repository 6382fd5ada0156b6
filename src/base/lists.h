// The two list codecs of the engine: the quoted comma text and the vertical-bar list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Comma text: entries joined by commas; an entry holding a comma, a double quote, a blank or a
// control character is enclosed in double quotes with inner quotes doubled. A list of one empty
// entry is written as "". Reading splits at commas and, outside quotes, at blanks and control
// characters; a comma at the very end adds an empty entry.
std::u16string to_comma_text(const std::vector<std::u16string>& entries);
std::vector<std::u16string> from_comma_text(std::u16string_view text);

// Vertical-bar list: the same rules with "|" as the separator; an empty list is the empty text.
std::u16string to_bar_list(const std::vector<std::u16string>& entries);
std::vector<std::u16string> from_bar_list(std::u16string_view text);

// The general form behind both.
std::u16string join_delimited(const std::vector<std::u16string>& entries, char16_t delimiter);
std::vector<std::u16string> split_delimited(std::u16string_view text, char16_t delimiter);

}  // namespace kv
