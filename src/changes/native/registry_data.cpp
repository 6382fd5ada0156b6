/*
 * Converts between the text of records and the bytes of registry values: strings as UTF-16LE with
 * a closing NUL, multi-strings as NUL-ended entries followed by one more NUL, 32-bit numbers as
 * four bytes lowest first, and binary data as pairs of hexadecimal digits. value_to_write chooses
 * the encoding from a "Write Registry" type name and reads the value already there only for APPEND
 * and PREPEND. The rest parses the root fields of records and of undo data, and walks up a key
 * path to list the keys that do not exist yet.
 */
#include "changes/native/registry_data.h"

#include "base/numbers.h"
#include "base/text.h"

namespace kv::changes::native {

namespace {

// Each code unit becomes two bytes, low byte first: u'A' (0x0041) gives 0x41 then 0x00.
void append_utf16le(std::string& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(char(c & 0xff));
        out.push_back(char(c >> 8));
    }
}

// Joins byte pairs low byte first; an odd byte left over at the end is dropped.
std::u16string from_utf16le(std::string_view bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8)));
    return text;
}

// The -1 for any other character is what makes bytes_from_hex reject the whole text.
int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// std::to_string yields only ASCII digits, so widening each char to char16_t keeps them exact.
std::u16string decimal(uint64_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Accepts INT32_MIN through UINT32_MAX, so a negative number is stored as its 32-bit
// two's-complement pattern: "-1" and "4294967295" both give 0xFFFFFFFF. Out-of-range or unparsable
// data gives nothing.
std::optional<RegistryValue> integer_value(std::u16string_view data) {
    auto number = parse_decimal_int64(data);
    if (!number || *number < INT32_MIN || *number > int64_t(UINT32_MAX)) return std::nullopt;
    return dword_value(uint32_t(*number));
}

}  // namespace

// 0x12345678 gives the bytes 78 56 34 12.
RegistryValue dword_value(uint32_t number) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((number >> shift) & 0xff));
    return {value_type::dword, bytes};
}

// Walks from the last byte to the first so that bytes[0] ends up lowest, undoing dword_value.
std::optional<uint32_t> dword_of(const RegistryValue& value) {
    if (value.type != value_type::dword || value.bytes.size() != 4) return std::nullopt;
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = number << 8 | uint8_t(value.bytes[size_t(i)]);
    return number;
}

bool is_program(std::u16string_view file) {
    return file.size() >= 4 && equals_ignore_case(file.substr(file.size() - 4), u".exe");
}

// The closing NUL adds two zero bytes, so "ab" becomes six bytes.
RegistryValue string_value(uint32_t type, std::u16string_view text) {
    RegistryValue value{type, {}};
    append_utf16le(value.bytes, text);
    append_utf16le(value.bytes, std::u16string(1, u'\0'));
    return value;
}

// Cutting at the first NUL drops the terminator and anything after it; data without a NUL keeps
// all of its text.
std::optional<std::u16string> string_of(const RegistryValue& value) {
    if (value.type != value_type::string && value.type != value_type::expand_string) return std::nullopt;
    std::u16string text = from_utf16le(value.bytes);
    size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
}

// The type is not checked. For the text "a\0b\0\0" this gives {"a", "b"}; a last entry without its
// NUL is still taken.
std::vector<std::u16string> multi_string_entries(const RegistryValue& value) {
    std::vector<std::u16string> entries;
    std::u16string text = from_utf16le(value.bytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t nul = text.find(u'\0', start);
        if (nul == std::u16string::npos) nul = text.size();
        if (nul == start) break;  // the empty entry ends the list
        entries.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    return entries;
}

// An empty list gives a single NUL (two bytes). An empty entry in the list would end the list
// early when multi_string_entries reads it back.
RegistryValue multi_string_value(const std::vector<std::u16string>& entries) {
    RegistryValue value{value_type::multi_string, {}};
    for (const auto& entry : entries) {
        append_utf16le(value.bytes, entry);
        append_utf16le(value.bytes, std::u16string(1, u'\0'));
    }
    append_utf16le(value.bytes, std::u16string(1, u'\0'));
    return value;
}

// Uppercase, high nibble first: the byte 0x0A gives "0A".
std::u16string hex_text(std::string_view bytes) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Empty text gives empty bytes; upper and lower case digits are both accepted.
std::optional<std::string> bytes_from_hex(std::u16string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(char(high * 16 + low));
    }
    return bytes;
}

// Type names match exactly, with case. For APPEND and PREPEND, an absent value or one of another
// type starts from an empty list, so the result is a multi-string with the data as its only entry.
ValueToWrite value_to_write(std::u16string_view type_name, std::u16string_view data, const std::optional<RegistryValue>& existing) {
    if (type_name == u"STRING") return {{}, string_value(value_type::string, data)};
    if (type_name == u"EXPANDSTRING") return {{}, string_value(value_type::expand_string, data)};
    if (type_name == u"INTEGER") {
        if (auto value = integer_value(data)) return {{}, *value};
        return {Status::error(error_code::bad_integer_data), {}};
    }
    if (type_name == u"APPEND" || type_name == u"PREPEND") {
        std::vector<std::u16string> entries;
        if (existing && existing->type == value_type::multi_string) entries = multi_string_entries(*existing);
        if (type_name == u"APPEND") entries.emplace_back(data);
        else entries.insert(entries.begin(), std::u16string(data));
        return {{}, multi_string_value(entries)};
    }
    if (type_name == u"BINARY") {
        if (auto bytes = bytes_from_hex(data)) return {{}, {value_type::binary, *bytes}};
        return {Status::error(error_code::invalid_data), {}};
    }
    return {Status::error(error_code::unknown_value_type), {}};
}

// Only one character from '0' to '4' before the first bar is accepted; it is cast straight to
// RegistryRoot. Any computer name given with another root is dropped. Both "2" and "2|" give an
// empty computer.
std::optional<RootField> parse_root_field(std::u16string_view field) {
    size_t bar = field.find(u'|');
    std::u16string_view digit = field.substr(0, bar);
    if (digit.size() != 1 || digit[0] < u'0' || digit[0] > u'4') return std::nullopt;
    RootField root{RegistryRoot(digit[0] - u'0'), {}};
    std::u16string computer = bar == std::u16string_view::npos ? std::u16string() : std::u16string(field.substr(bar + 1));
    if (!computer.empty() && (root.root == RegistryRoot::LocalMachine || root.root == RegistryRoot::Users))
        root.computer = computer.starts_with(u"\\\\") ? computer : u"\\\\" + computer;
    return root;
}

// Stores the root's handle value in decimal rather than the record's digit, with the computer as
// it is already prefixed; parse_undo_root_field reads this form back.
std::u16string undo_root_field(const RootField& root) { return decimal(root_handle_value(root.root)) + u"|" + root.computer; }

// The handle must lie in 0..UINT32_MAX and map back to a root. The computer text is taken as it
// is, with no "\\" added and no check of the root.
std::optional<RootField> parse_undo_root_field(std::u16string_view field) {
    size_t bar = field.find(u'|');
    auto handle = parse_decimal_int64(field.substr(0, bar));
    if (!handle || *handle < 0 || *handle > int64_t(UINT32_MAX)) return std::nullopt;
    auto root = root_from_handle_value(uint32_t(*handle));
    if (!root) return std::nullopt;
    return RootField{*root, bar == std::u16string_view::npos ? std::u16string() : std::u16string(field.substr(bar + 1))};
}

// Works on a copy of the key. With "A\B\C" where only "A" exists, this gives {"A\B\C", "A\B"}. A
// missing key without a backslash is listed, and then the walk ends.
std::vector<std::u16string> missing_keys(NativeSystem& system, RegistryKey key) {
    std::vector<std::u16string> missing;
    while (!key.path.empty() && !system.key_exists(key)) {
        missing.push_back(key.path);
        size_t cut = key.path.rfind(u'\\');
        if (cut == std::u16string::npos) break;
        key.path.resize(cut);
    }
    return missing;
}

}  // namespace kv::changes::native
