/*
 * Edits comma-separated lists held in settings values: it trims blanks and tabs, and removes a
 * value either as a substring taken with an adjacent separator or as a whole entry between commas.
 */
#include "changes/native/ini_list.h"

namespace kv::changes::native {

std::u16string trimmed(std::u16string_view text) {
    size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string_view::npos) return {};
    size_t last = text.find_last_not_of(u" \t");
    return std::u16string(text.substr(first, last - first + 1));
}

// Example: text "a, b, c" and value "b" cut "b, ", giving "a, c"; value "c" finds neither "c, "
// nor "c," and cuts ", c", giving "a, b".
std::optional<std::u16string> remove_list_value(std::u16string_view text, std::u16string_view value) {
    if (value.empty() || text.find(value) == std::u16string_view::npos) return std::nullopt;
    std::u16string v(value);
    for (const std::u16string& piece : {v + u", ", v + u",", u", " + v, u"," + v}) {
        size_t at = text.find(piece);
        if (at == std::u16string_view::npos) continue;
        return std::u16string(text.substr(0, at)) + std::u16string(text.substr(at + piece.size()));
    }
    // A list holding only the value, perhaps padded with blanks or tabs, becomes empty.
    if (trimmed(text) == value) return std::u16string();
    return std::nullopt;
}

// Example: removing "y" from "x, y" finds it at begin 2 and keeps text up to the comma, giving
// "x"; removing "x" (begin 0) skips the comma and the blanks after it, giving "y".
std::optional<std::u16string> remove_list_entry(std::u16string_view text, std::u16string_view value) {
    // Entry i spans [begin, end); a comma follows every entry but the last.
    size_t begin = 0;
    while (true) {
        size_t end = text.find(u',', begin);
        bool last = end == std::u16string_view::npos;
        if (last) end = text.size();
        if (trimmed(text.substr(begin, end - begin)) == value) {
            // A later entry goes with the comma before it; the first with the comma and blanks after it.
            if (begin > 0) return std::u16string(text.substr(0, begin - 1)) + std::u16string(text.substr(end));
            if (last) return std::u16string();
            size_t next = text.find_first_not_of(u" \t", end + 1);
            return next == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(next));
        }
        if (last) return std::nullopt;
        begin = end + 1;
    }
}

}  // namespace kv::changes::native
