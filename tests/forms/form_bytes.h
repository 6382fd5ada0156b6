// Small builders for hand-made binary form fixtures, so that a test shows its bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::forms::test {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes raw(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline Bytes seq(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
// A length byte and the text, as names and short strings are stored.
inline Bytes shortstr(std::string_view text) { return seq({int(text.size())}) + raw(text); }
inline Bytes le32(uint32_t v) { return seq({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
inline Bytes le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }

// "TPF0", a root component of that class and name holding `body` (properties, then the 0 that
// ends them), and the 0 that ends its children.
inline Bytes form(std::string_view class_name, std::string_view name, const Bytes& properties) {
    return raw("TPF0") + shortstr(class_name) + shortstr(name) + properties + seq({0, 0});
}

inline std::span<const uint8_t> span_of(const Bytes& bytes) { return bytes; }
inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace kv::forms::test
