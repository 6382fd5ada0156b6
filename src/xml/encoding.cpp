/*
 * Converts between XML file bytes and UTF-16 text. sniff_encoding reads the first bytes, and
 * canonical_encoding maps a declared name onto the fixed names that decode, encode and can_encode
 * compare against. decode turns the bytes after any mark into text and returns an empty optional
 * on malformed input. Single-byte encodings share one loop in each direction, and k_cp1252_high
 * serves both the decoding and the reverse lookup when encoding.
 */
#include "xml/encoding.h"

#include "base/text.h"

#include <array>

namespace kv::xml {

namespace {

// Windows-1252 at 0x80 to 0x9F; 0 where the code page leaves a byte undefined.
constexpr std::array<char16_t, 32> k_cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Rebuilds each code point from its lead byte and continuation bytes and appends it as one or two
// UTF-16 units; a bad byte, truncated sequence, overlong form, surrogate or value above U+10FFFF
// empties the whole result.
std::optional<std::u16string> decode_utf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        // Gives the count of continuation bytes from the lead byte; 0xC0 and 0xC1 get -1, since
        // they could only start an overlong two-byte form.
        int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (extra < 0 || i + extra >= bytes.size()) return std::nullopt;
        // Keeps the payload bits of the lead byte; e.g. C3 A9: 0xC3 & 0x1F = 0x03, then (0x03 <<
        // 6) | 0x29 = 0xE9.
        char32_t c = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        constexpr char32_t k_lowest[] = {0, 0x80, 0x800, 0x10000};
        // A value below the smallest its length needs is an overlong form: E0 80 80 gives 0, which
        // is under 0x800, and is refused.
        if (c < k_lowest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += extra + 1;
    }
    return out;
}

// Builds each unit from two bytes in the given order, then rejects a low half with no high half
// before it, or a high half not followed by a low one; an odd byte count fails at once.
std::optional<std::u16string> decode_utf16(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 2) return std::nullopt;
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i + (big_endian ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[i + (big_endian ? 0 : 1)]);
        out += char16_t(lo | (hi << 8));
    }
    for (size_t i = 0; i < out.size(); ++i) {
        bool high = out[i] >= 0xD800 && out[i] < 0xDC00, low = out[i] >= 0xDC00 && out[i] < 0xE000;
        if (low) return std::nullopt;
        if (high) {
            if (i + 1 == out.size() || out[i + 1] < 0xDC00 || out[i + 1] >= 0xE000) return std::nullopt;
            ++i;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> canonical_encoding(std::u16string_view declared) {
    std::u16string name = upper(declared);
    if (name == u"UTF-8" || name == u"UTF8") return "UTF-8";
    if (name == u"UTF-16" || name == u"UTF-16LE" || name == u"UCS-2" || name == u"UNICODE") return "UTF-16";
    if (name == u"UTF-16BE") return "UTF-16BE";
    if (name == u"ISO-8859-1" || name == u"LATIN1" || name == u"ISO_8859-1" || name == u"LATIN-1") return "ISO-8859-1";
    if (name == u"WINDOWS-1252" || name == u"CP1252") return "WINDOWS-1252";
    if (name == u"US-ASCII" || name == u"ASCII") return "US-ASCII";
    return std::nullopt;
}

// A byte order mark fixes the encoding and the length to skip; without one, '<?' written in UTF-16
// shows the byte order with nothing to skip, and anything else is taken as UTF-8.
Sniffed sniff_encoding(std::string_view bytes) {
    auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    if (starts("\xEF\xBB\xBF")) return {"UTF-8", 3};
    if (starts("\xFF\xFE")) return {"UTF-16", 2};
    if (starts("\xFE\xFF")) return {"UTF-16BE", 2};
    if (starts(std::string_view("<\0?\0", 4))) return {"UTF-16", 0};
    if (starts(std::string_view("\0<\0?", 4))) return {"UTF-16BE", 0};
    return {"UTF-8", 0};
}

// Each UTF name goes to its own decoder. Every other name is read byte by byte, each byte giving
// the character of the same number, except that US-ASCII refuses bytes from 0x80 and Windows-1252
// maps 0x80 to 0x9F through the table, refusing its zero entries.
std::optional<std::u16string> decode(std::string_view bytes, const std::string& encoding) {
    if (encoding == "UTF-8") return decode_utf8(bytes);
    if (encoding == "UTF-16") return decode_utf16(bytes, false);
    if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        auto b = static_cast<unsigned char>(byte);
        if (encoding == "US-ASCII" && b >= 0x80) return std::nullopt;
        if (encoding == "WINDOWS-1252" && b >= 0x80 && b < 0xA0) {
            if (!k_cp1252_high[b - 0x80]) return std::nullopt;
            out += k_cp1252_high[b - 0x80];
        } else {
            out += char16_t(b);
        }
    }
    return out;
}

// Every name other than the three single-byte ones, the UTF names included, accepts any character.
bool can_encode(char32_t c, const std::string& encoding) {
    if (encoding == "US-ASCII") return c < 0x80;
    if (encoding == "ISO-8859-1") return c < 0x100;
    if (encoding == "WINDOWS-1252") {
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return true;
        for (char16_t mapped : k_cp1252_high)
            if (mapped && mapped == c) return true;
        return false;
    }
    return true;
}

std::string encode(std::u16string_view text, const std::string& encoding, bool byte_order_mark) {
    std::string out;
    if (encoding == "UTF-8") {
        if (byte_order_mark) out = "\xEF\xBB\xBF";
        return out + to_utf8(text);
    }
    if (encoding == "UTF-16" || encoding == "UTF-16BE") {
        bool big = encoding == "UTF-16BE";
        // UTF-16 output starts with a byte order mark whatever byte_order_mark says, and
        // sniff_encoding reads the encoding back from that mark.
        out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : text) {
            char lo = char(c & 0xFF), hi = char(c >> 8);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        return out;
    }
    // In single-byte output, characters below 0x80 pass through, as do 0xA0 to 0xFF except in
    // US-ASCII; the rest are looked up in the table, where index k becomes byte 0x80 + k, or else
    // written as '?'.
    for (char16_t c : text) {
        if (c < 0x80 || (encoding != "US-ASCII" && c >= 0xA0 && c < 0x100)) {
            out += char(c);
            continue;
        }
        char mapped = '?';
        if (encoding == "WINDOWS-1252")
            for (size_t k = 0; k < k_cp1252_high.size(); ++k)
                if (k_cp1252_high[k] && k_cp1252_high[k] == c) mapped = char(0x80 + k);
        out += mapped;
    }
    return out;
}

}  // namespace kv::xml
