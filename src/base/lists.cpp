/*
 * Joins and splits delimited lists with quoting: an entry holding blanks, control characters,
 * quotes or the delimiter is wrapped in quotes with inner quotes doubled, and splitting undoes
 * that while dropping blanks around entries. The comma and bar forms differ only in their
 * delimiter.
 */
#include "base/lists.h"

namespace kv {

namespace {

constexpr char16_t k_quote = u'"';

// Everything up to the space, so tabs and line breaks count as blanks.
bool is_blank_or_control(char16_t c) { return c <= u' '; }

bool needs_quotes(std::u16string_view entry, char16_t delimiter) {
    for (char16_t c : entry)
        if (is_blank_or_control(c) || c == k_quote || c == delimiter) return true;
    return false;
}

void append_quoted(std::u16string& out, std::u16string_view entry) {
    out.push_back(k_quote);
    for (char16_t c : entry) {
        if (c == k_quote) out.push_back(k_quote);
        out.push_back(c);
    }
    out.push_back(k_quote);
}

}  // namespace

std::u16string join_delimited(const std::vector<std::u16string>& entries, char16_t delimiter) {
    // A lone empty entry is written as a quoted pair, because bare it would give empty text, which
    // splits into no entries at all.
    if (entries.size() == 1 && entries[0].empty()) return u"\"\"";
    std::u16string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        if (needs_quotes(entries[i], delimiter)) append_quoted(out, entries[i]);
        else out.append(entries[i]);
    }
    return out;
}

std::vector<std::u16string> split_delimited(std::u16string_view text, char16_t delimiter) {
    std::vector<std::u16string> entries;
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && is_blank_or_control(text[i])) ++i;
    };
    skip_blanks();
    while (i < text.size()) {
        std::u16string entry;
        // A doubled quote gives one quote; an unclosed quote runs to the end of the text.
        if (text[i] == k_quote) {
            ++i;
            while (i < text.size()) {
                if (text[i] == k_quote) {
                    if (i + 1 < text.size() && text[i + 1] == k_quote) {
                        entry.push_back(k_quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry.push_back(text[i++]);
            }
        } else {
            // An unquoted entry also ends at a blank, so "a b" splits into the two entries "a" and
            // "b".
            while (i < text.size() && text[i] != delimiter && !is_blank_or_control(text[i]))
                entry.push_back(text[i++]);
        }
        entries.push_back(std::move(entry));
        skip_blanks();
        if (i < text.size() && text[i] == delimiter) {
            ++i;
            // A delimiter at the very end stands for a last empty entry: "a," gives "a" and "".
            if (i == text.size()) entries.emplace_back();
            skip_blanks();
        }
    }
    return entries;
}

std::u16string to_comma_text(const std::vector<std::u16string>& entries) {
    return join_delimited(entries, u',');
}

std::vector<std::u16string> from_comma_text(std::u16string_view text) {
    return split_delimited(text, u',');
}

std::u16string to_bar_list(const std::vector<std::u16string>& entries) {
    return join_delimited(entries, u'|');
}

std::vector<std::u16string> from_bar_list(std::u16string_view text) {
    return split_delimited(text, u'|');
}

}  // namespace kv
