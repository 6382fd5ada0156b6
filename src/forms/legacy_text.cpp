/*
 * Checks whether a text is UTF-8 by walking it one sequence at a time. If any sequence is invalid,
 * it re-encodes the whole text byte by byte from Windows-1252 to UTF-8 and reports the line where
 * the first invalid sequence began.
 */
#include "forms/legacy_text.h"

#include <cstdint>

namespace kv::forms {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
size_t sequence_length(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // C0 and C1 leads only start overlong forms, and leads above F4 lie beyond U+10FFFF, so they
    // give length 0, as do stray continuation bytes 80 to BF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // For example ED A0 80 (a surrogate) and E0 80 80 (overlong) fail here.
    uint8_t second = byte(at + 1);
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes keep their value, as Windows reads them.
constexpr char16_t k_high_controls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one 16-bit code unit in one to three bytes; for example 0xE9 gives C3 A9 and 0x20AC
// gives E2 82 AC.
void append_utf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::optional<LegacyText> from_legacy_code_page(std::string_view text) {
    size_t line = 1;
    std::optional<size_t> first_bad;
    for (size_t at = 0; at < text.size();) {
        size_t length = sequence_length(text, at);
        if (length == 0) {
            first_bad = line;
            break;
        }
        if (text[at] == '\n') ++line;
        at += length;
    }
    if (!first_bad) return std::nullopt;
    LegacyText legacy{{}, *first_bad};
    // Each byte from 0x80 up grows to two or three bytes, so some headroom is reserved.
    legacy.utf8.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        auto byte = static_cast<uint8_t>(c);
        // Bytes outside 0x80 to 0x9F map to the same code point.
        append_utf8(legacy.utf8, byte >= 0x80 && byte < 0xA0 ? k_high_controls[byte - 0x80] : static_cast<char16_t>(byte));
    }
    return legacy;
}

}  // namespace kv::forms
