/*
 * Turns journal elements into one UTF-8 line per journal file and back. Every field is escaped so
 * that CR, LF, the escape character and U+FEFF can neither split a line nor be lost. parse_journal
 * first checks that all four files hold the same number of lines, then builds one element per line
 * index and fails on the first weight that is not a plain decimal number.
 */
#include "changes/native/journal_element.h"

#include "base/lists.h"
#include "base/text.h"

#include <charconv>

namespace kv::changes::native {

namespace {

// Every line is ended with CR LF.
constexpr std::string_view k_line_end = "\r\n";

std::string journal_line(std::u16string_view text) {
    std::string line = to_utf8(escape_journal_line(text));
    line.append(k_line_end);
    return line;
}

// Each byte is widened to one char16_t, which only keeps ASCII text such as the digits from
// std::to_string.
std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The whole text must be digits. "", "12x", "-1" and values past the uint64 range, such as
// "18446744073709551616", all give nothing.
std::optional<uint64_t> parse_weight(std::u16string_view text) {
    std::string digits = to_utf8(text);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

// "a\r\nb" becomes "a", ESC r, ESC n, "b". The escape itself becomes ESC e, so unescaping is never
// ambiguous.
std::u16string escape_journal_line(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'\r': out += {k_journal_escape, u'r'}; break;
        case u'\n': out += {k_journal_escape, u'n'}; break;
        case k_journal_escape: out += {k_journal_escape, u'e'}; break;
        // A reader takes a U+FEFF at the start of a file for a byte order mark and drops it.
        case u'\uFEFF': out += {k_journal_escape, u'b'}; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::u16string unescape_journal_line(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == k_journal_escape && i + 1 < text.size()) {
            char16_t code = text[i + 1];
            char16_t plain = code == u'r'   ? u'\r'
                             : code == u'n' ? u'\n'
                             : code == u'e' ? k_journal_escape
                             : code == u'b' ? u'\uFEFF'
                                            : 0;
            // A zero means the code is unknown, since none of the four mapped characters is zero.
            // The escape and the code that follows are then kept as they are.
            if (plain) {
                out.push_back(plain);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

// The order is kind, data, weight, bitness, matching JournalFile and therefore journal_file_path's
// suffixes.
std::array<std::string, 4> format_element(const JournalElement& element) {
    return {journal_line(element.kind), journal_line(to_comma_text(element.data)),
            journal_line(ascii(std::to_string(element.weight))), journal_line(bitness_text(element.bitness))};
}

ParsedJournal parse_journal(const std::array<std::string, 4>& files) {
    std::array<std::vector<std::u16string>, 4> lines;
    for (size_t f = 0; f < files.size(); ++f) lines[f] = utf8_lines(files[f]);
    ParsedJournal parsed;
    size_t count = lines[0].size();
    // Every file is compared with the kinds file. The message lists all four counts, so it shows
    // which file is out of step.
    for (size_t f = 1; f < lines.size(); ++f) {
        if (lines[f].size() == count) continue;
        parsed.error = "the journal files do not describe the same elements: " + std::to_string(lines[0].size()) +
                       " kinds, " + std::to_string(lines[1].size()) + " data lines, " + std::to_string(lines[2].size()) +
                       " weights, " + std::to_string(lines[3].size()) + " bitness lines";
        return parsed;
    }
    parsed.elements.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        auto weight = parse_weight(lines[size_t(JournalFile::Weight)][n]);
        if (!weight) {
            // An error never comes with partial elements.
            parsed.elements.clear();
            parsed.error = "journal element " + std::to_string(n + 1) + " has no valid weight: '" +
                           to_utf8(lines[size_t(JournalFile::Weight)][n]) + "'";
            return parsed;
        }
        // The weight line is not unescaped, because decimal digits are never escaped.
        parsed.elements.push_back({unescape_journal_line(lines[size_t(JournalFile::Elements)][n]),
                                   from_comma_text(unescape_journal_line(lines[size_t(JournalFile::Data)][n])), *weight,
                                   bitness_from_text(unescape_journal_line(lines[size_t(JournalFile::Bitness)][n]))});
    }
    return parsed;
}

}  // namespace kv::changes::native
