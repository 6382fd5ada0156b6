/*
 * Converts text between UTF-8 and UTF-16, maps letter case one code unit at a time, and offers
 * matching, replacing, splitting and line-reading helpers on UTF-16 text. The private upper_of and
 * lower_of tables sit behind every case-insensitive function. equals_ignore_case and
 * find_ignore_case compare through upper_of. LowerCaseHash and LowerCaseEqual compare through
 * lower_of, so two names that are equal under LowerCaseEqual also hash alike. The hash takes a
 * fast bit-parallel path for ASCII blocks.
 */
#include "base/text.h"

#include <cstdint>
#include <cstring>

namespace kv {

namespace {

constexpr char16_t k_replacement = 0xFFFD;

// U+1F600 becomes 0xD83D 0xDE00: 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF = 0x200.
void append_utf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// U+00E9 becomes 0xC3 0xA9: 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Upper-case partner of a lower-case letter, or the letter itself.
char16_t upper_of(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 32 : c;
    // Latin-1 lower-case letters sit 32 above their capitals; 0xF7 is the division sign and is
    // skipped.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs letters as (upper, lower); the block 0x139-0x148 and
        // 0x179-0x17E pair them as (odd upper, even lower).
        bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // These letters have no partner in the block, so they map to themselves.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (odd_pairs) return (c % 2 == 0) ? c - 1 : c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    // The final sigma 0x3C2 has no capital of its own in the 32-offset run, so it is sent to
    // 0x3A3.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // 0x450–0x45F map 80 down to 0x400–0x40F.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

char16_t lower_of(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // 0x130 is excluded because the even-upper rule below would otherwise turn it into 0x131.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (odd_pairs) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

}  // namespace

std::u16string from_utf8(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // 0xF0–0xF4 start four bytes, 0xE0–0xEF three and 0xC2–0xDF two. Stray continuation bytes,
        // 0xC0, 0xC1 and 0xF5 and above get -1.
        int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? (b < 0xF0 ? 2 : -1) : b >= 0xC2 ? 1 : -1;
        // A sequence whose last byte would lie past the input counts as bad here.
        if (extra < 0 || i + extra >= in.size()) {
            out.push_back(k_replacement);
            ++i;
            continue;
        }
        // The lead-byte mask keeps 5, 4 or 3 payload bits for 1, 2 or 3 extra bytes.
        char32_t cp = b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cont = static_cast<unsigned char>(in[i + k]);
            if ((cont & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Reject overlong forms, surrogates encoded in UTF-8 and values past U+10FFFF.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        // Only the lead byte is consumed, so its following bytes are decoded again on their own;
        // each bad continuation byte then yields its own U+FFFD.
        if (!ok) {
            out.push_back(k_replacement);
            ++i;
            continue;
        }
        append_utf16(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string to_utf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        // A high surrogate followed by a low one joins into one code point and consumes both
        // units.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = k_replacement;
        }
        append_utf8(out, c);
    }
    return out;
}

char16_t to_upper(char16_t c) { return upper_of(c); }
char16_t to_lower(char16_t c) { return lower_of(c); }

std::u16string upper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = upper_of(c);
    return out;
}

std::u16string lower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = lower_of(c);
    return out;
}

bool equals_ignore_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper_of(a[i]) != upper_of(b[i])) return false;
    return true;
}

namespace {

// Four code units below U+0080 at once: the letters A to Z of each get their lower case.
// A lane plus 0x3F reaches bit 7 from 'A' on, plus 0x25 from the code unit after 'Z' on.
uint64_t lower_ascii_lanes(uint64_t units) {
    // Worked for 'A' (0x41): 0x41+0x3F = 0x80 sets bit 7 and 0x41+0x25 = 0x66 does not, so 0x20 is
    // added, giving 'a'. '[' (0x5B) sets both and is kept. Lanes below 0x80 never carry into their
    // neighbour.
    uint64_t from_a = units + 0x003F003F003F003Full;
    uint64_t past_z = units + 0x0025002500250025ull;
    return units | (((from_a & ~past_z) & 0x0080008000800080ull) >> 2);
}

// Any bit set under this mask means a unit of 0x80 or more, which needs the full table.
constexpr uint64_t k_ascii_lanes = 0xFF80FF80FF80FF80ull;

uint64_t mix(uint64_t hash, uint64_t units) {
    hash = (hash ^ units) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 31);
}

}  // namespace

size_t LowerCaseHash::operator()(std::u16string_view text) const {
    // The length seeds the hash, so texts of different lengths start apart.
    uint64_t hash = text.size();
    size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        uint64_t units;
        std::memcpy(&units, text.data() + i, sizeof units);
        if (units & k_ascii_lanes) {
            units = 0;
            // The slow path puts unit k at bits 16k and maps it through the full lower_of table.
            for (size_t k = 0; k < 4; ++k) units |= static_cast<uint64_t>(lower_of(text[i + k])) << (16 * k);
        } else {
            units = lower_ascii_lanes(units);
        }
        hash = mix(hash, units);
    }
    uint64_t rest = 0;
    // The last zero to three units are packed the same way and always mixed in, even when there
    // are none.
    for (size_t k = 0; i + k < text.size(); ++k) rest |= static_cast<uint64_t>(lower_of(text[i + k])) << (16 * k);
    return static_cast<size_t>(mix(hash, rest));
}

bool LowerCaseEqual::operator()(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    // A bytewise match answers quickly for the common case of identical spelling.
    if (std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lower_of(a[i]) != lower_of(b[i])) return false;
    return true;
}

bool equals_ignore_ascii_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char16_t c) -> char16_t { return (c >= u'a' && c <= u'z') ? c - 32 : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool is_true(std::u16string_view text) {
    // "true" and "True" count, and so does "-1", but "1" does not.
    return equals_ignore_case(text, u"TRUE") || text == u"-1";
}

std::u16string replace_all(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    // An empty `from` would match at every position, so the text is returned unchanged.
    if (from.empty()) return std::u16string(text);
    std::u16string out;
    size_t pos = 0;
    // Matches do not overlap and go left to right: "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t hit; (hit = text.find(from, pos)) != std::u16string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

size_t find_ignore_case(std::u16string_view text, std::u16string_view needle, size_t from) {
    if (needle.size() > text.size()) return std::u16string_view::npos;
    // A start past the last possible match skips the loop and answers npos.
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (equals_ignore_case(text.substr(i, needle.size()), needle)) return i;
    return std::u16string_view::npos;
}

std::u16string replace_all_ignore_case(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    if (from.empty()) return std::u16string(text);
    std::u16string out;
    size_t pos = 0;
    for (size_t hit; (hit = find_ignore_case(text, from, pos)) != std::u16string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::u16string> split(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            // "a,,b" gives "a", "", "b"; a final separator adds a final empty piece.
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::vector<std::u16string> utf8_lines(std::string_view bytes) {
    // Only a leading byte order mark is removed.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::vector<std::u16string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(from_utf8(bytes.substr(at, end - at)));
        at = end;
        // CR LF is one break, but "a\r\n\rb" gives "a", "", "b" because the lone CR ends an empty
        // line.
        if (at < bytes.size() && bytes[at] == '\r') {
            ++at;
            if (at < bytes.size() && bytes[at] == '\n') ++at;
        } else if (at < bytes.size()) {
            ++at;
        }
    }
    return lines;
}

}  // namespace kv
