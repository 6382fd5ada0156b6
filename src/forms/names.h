// Names in form files: identifiers (class, component, property and value names) are 8-bit
// text compared without regard to ASCII case; bytes from 0x80 up count as letters, so UTF-8
// names pass through unchanged.
#pragma once

#include <string_view>

namespace kv::forms {

inline bool is_ident_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

inline bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

inline bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

inline bool ends_with_ignore_ascii_case(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && equals_ignore_ascii_case(text.substr(text.size() - tail.size()), tail);
}

}  // namespace kv::forms
