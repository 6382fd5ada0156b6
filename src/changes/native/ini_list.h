// Comma-separated lists inside a settings-file value ("a, b, c"), as "Edit INI File" adds to
// and removes from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::changes::native {

// Operation 4: cuts the first of value + ", ", value + ",", ", " + value, "," + value out of
// `text`; when none occurs, the empty text when the trimmed text is the value. Nothing when
// nothing is to change (the value does not occur).
std::optional<std::u16string> remove_list_value(std::u16string_view text, std::u16string_view value);

// Takes the whole entry `value` out of a list it was put in front of: the first entry (cut at
// commas, compared trimmed) that equals it, and the separator after it. Nothing when no entry
// equals it.
std::optional<std::u16string> remove_list_entry(std::u16string_view text, std::u16string_view value);

std::u16string trimmed(std::u16string_view text);

}  // namespace kv::changes::native
