// Text helpers: script-visible text is UTF-16 (std::u16string); files and diagnostics are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// UTF-8 to UTF-16. Invalid or truncated sequences become U+FFFD, one per bad byte.
std::u16string from_utf8(std::string_view utf8);
// UTF-16 to UTF-8. Lone surrogates become U+FFFD.
std::string to_utf8(std::u16string_view utf16);

// Simple (one-to-one) case mapping for the scripts the engine meets: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic. Used for names, which compare without regard to case.
char16_t to_upper(char16_t c);
char16_t to_lower(char16_t c);
std::u16string upper(std::u16string_view text);
std::u16string lower(std::u16string_view text);
bool equals_ignore_case(std::u16string_view a, std::u16string_view b);
// Hash and equality of names that are the same after lower(): for hashed containers keyed by
// lower-cased (or original) names, looked up with any letter case and without a copy.
struct LowerCaseHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const;
};
struct LowerCaseEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
};
// Case-insensitive for the letters A to Z only; every other code unit compares exactly.
bool equals_ignore_ascii_case(std::u16string_view a, std::u16string_view b);

// The Boolean text rule: true when the upper-cased text is "TRUE" or the text is "-1".
bool is_true(std::u16string_view text);
inline std::u16string_view bool_text(bool value) { return value ? u"TRUE" : u"FALSE"; }

// Replaces every occurrence of `from` (exact match) by `to`.
std::u16string replace_all(std::u16string_view text, std::u16string_view from, std::u16string_view to);
// Replaces every occurrence of `from`, compared without regard to case, by `to`.
std::u16string replace_all_ignore_case(std::u16string_view text, std::u16string_view from, std::u16string_view to);
// Position of `needle` in `text` compared without regard to case, or npos.
size_t find_ignore_case(std::u16string_view text, std::u16string_view needle, size_t from = 0);

// Splits at every separator (an empty text gives one empty piece).
std::vector<std::u16string> split(std::u16string_view text, char16_t separator);

// The lines of a UTF-8 text file: a byte order mark skipped, CR LF, LF or CR ending a line, no
// empty last line for a final line break.
std::vector<std::u16string> utf8_lines(std::string_view bytes);

}  // namespace kv
