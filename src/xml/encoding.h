// The byte encodings an XML file may use: UTF-8, UTF-16 (with its byte order mark), Latin-1,
// Windows-1252 and US-ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::xml {

// The canonical name ("UTF-8", "UTF-16", "UTF-16BE", "ISO-8859-1", "WINDOWS-1252",
// "US-ASCII") of an encoding name as a declaration writes it, or nothing when unsupported.
std::optional<std::string> canonical_encoding(std::u16string_view declared);

// What the first bytes say: a byte order mark, or UTF-16 without one seen from "<?".
struct Sniffed {
    std::string encoding;  // "UTF-8" when nothing tells otherwise
    size_t mark_length = 0;
};
Sniffed sniff_encoding(std::string_view bytes);

// Decodes bytes (after any byte order mark) in a canonical encoding. Malformed UTF-8 and
// unpaired UTF-16 halves are errors: a document is refused rather than silently changed.
std::optional<std::u16string> decode(std::string_view bytes, const std::string& encoding);

// Encodes text. The writer turns characters the encoding cannot hold into character references
// first (see can_encode); any left over become "?".
std::string encode(std::u16string_view text, const std::string& encoding, bool byte_order_mark);

// Whether the encoding can hold the character (a code point).
bool can_encode(char32_t c, const std::string& encoding);

}  // namespace kv::xml
