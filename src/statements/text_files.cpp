/*
 * Turns the bytes of a text file into lines and keeps the state of "Read from Text File" between
 * statements. decoded picks the encoding from the byte order mark, or else by checking UTF-8
 * validity, and text_lines splits the result at line feeds. TextReader loads a whole file into
 * lines on first use and hands them out from m_next. write_text_line rebuilds and rewrites the
 * whole file each time it adds a line.
 */
#include "statements/text_files.h"

#include "base/text.h"

namespace kv::statements {

namespace {

// Joins lines when read is asked for all remaining lines, so a multi-line result fits in one
// variable.
constexpr std::u16string_view k_line_break_token = u"$NEWLINE$";

// Checks only lead-byte ranges, the sequence length and that continuation bytes have the form
// 10xxxxxx. Lead bytes 0x80 to 0xC1 and 0xF5 upward are rejected, as is any sequence cut off by
// the end of the input.
bool valid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        // extra is the number of continuation bytes the lead byte announces, or -1 for a byte that
        // cannot start a sequence.
        int extra = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : -1;
        if (extra < 0 || i + extra >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Pairs bytes in the given order. A trailing odd byte is dropped, because the loop needs two bytes
// per unit.
std::u16string utf16(std::string_view bytes, bool big_endian) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        out += big_endian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return out;
}

std::u16string decoded(std::string_view bytes, FileSystem& files) {
    // The byte order marks are tested first, and their bytes are removed before decoding.
    if (bytes.starts_with("\xEF\xBB\xBF")) return from_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return utf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return utf16(bytes.substr(2), true);
    // Without a mark, bytes that pass the UTF-8 check are read as UTF-8. Everything else goes to
    // the file system's ANSI code page conversion.
    return valid_utf8(bytes) ? from_utf8(bytes) : files.from_ansi(bytes);
}

}  // namespace

// Example: "a\r\nb" gives ["a", "b"], "a\n" gives ["a"], "\n" gives [""], and empty input gives no
// lines. Every carriage return is dropped, wherever it stands.
std::vector<std::u16string> text_lines(std::string_view bytes, FileSystem& files) {
    std::u16string text = decoded(bytes, files);
    std::vector<std::u16string> lines;
    std::u16string line;
    // Marks a line that has content or a carriage return but no line feed yet, so the last
    // unterminated line is kept.
    bool open = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\n') {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
        } else {
            if (c != u'\r') line += c;
            open = true;
        }
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}

// Any open path is compared without regard to case. When nothing is open, close runs and has
// nothing to forget.
void TextReader::close_if(std::u16string_view path) {
    if (equals_ignore_case(m_path, path)) close();
}

TextReader::Read TextReader::read(std::u16string_view path, bool all, FileSystem& files) {
    // A different path drops the loaded lines, so switching files starts the new one from its
    // first line.
    if (!m_path.empty() && !equals_ignore_case(m_path, path)) close();
    if (m_path.empty()) {
        auto bytes = files.read(path);
        // An unreadable file answers no text at all, so the caller can tell it apart from an empty
        // file.
        if (!bytes) return {std::nullopt, true};
        m_lines = text_lines(*bytes, files);
        m_next = 0;
        // The path is stored last: an empty m_path is what marks the reader as closed.
        m_path = path;
    }
    Read result{u"", true};
    if (m_next < m_lines.size()) {
        if (all) {
            for (size_t i = m_next; i < m_lines.size(); ++i) {
                // Example: lines [a, b, c] with m_next 1 give "b$NEWLINE$c".
                if (i > m_next) *result.text += k_line_break_token;
                *result.text += m_lines[i];
            }
            m_next = m_lines.size();
        } else {
            result.text = m_lines[m_next++];
        }
    }
    // Once the last line has been handed out, the reader closes, and the next read of the same
    // path loads the file again from its start.
    result.at_end = m_next >= m_lines.size();
    if (result.at_end) close();
    return result;
}

// A missing or unreadable file counts as having no lines, so the file is created with just `line`.
void write_text_line(std::u16string_view path, std::u16string_view line, LinePlace place, FileSystem& files) {
    std::vector<std::u16string> lines;
    if (auto bytes = files.read(path)) lines = text_lines(*bytes, files);
    lines.insert(place == LinePlace::First ? lines.begin() : lines.end(), std::u16string(line));
    std::u16string text;
    for (auto const& l : lines) text += l + u"\r\n";
    // Clearing the attributes first lets a read-only file be overwritten. The write's result is
    // not checked.
    files.set_normal_attributes(path);
    files.write(path, "\xEF\xBB\xBF" + to_utf8(text));
}

}  // namespace kv::statements
