/*
 * Implements the form model: kind names for messages, field-by-field equality, kind tests, string
 * extraction, builders that choose the kind a designer would store, and case-insensitive lookups
 * by name.
 */
#include "forms/model.h"

#include "base/text.h"
#include "forms/names.h"
#include "forms/numbers_text.h"

namespace kv::forms {

const char* kind_name(ValueKind kind) {
    // Indexed by the numeric tag, so the order must follow the ValueKind numbering; a tag past the
    // last name gives "unknown".
    static const char* const names[] = {
        "null", "list", "Int8", "Int16", "Int32", "extended", "short string", "identifier",
        "false", "true", "binary data", "set", "long string", "nil", "collection", "single",
        "currency", "date", "wide string", "Int64", "UTF-8 string", "double",
    };
    auto index = static_cast<size_t>(kind);
    return index < std::size(names) ? names[index] : "unknown";
}

// Written out rather than defaulted: clang 14 crashes on defaulted comparisons of these
// mutually recursive types.
bool CollectionItem::operator==(const CollectionItem& other) const {
    return order == other.order && properties == other.properties;
}

bool Value::operator==(const Value& other) const {
    // Every field is compared whatever the kind, so two values of one kind are equal only if their
    // unused fields match too.
    return kind == other.kind && integer == other.integer && number == other.number && extended == other.extended &&
           bytes == other.bytes && wide == other.wide && set == other.set && list == other.list && items == other.items;
}

bool Value::is_integer() const {
    return kind == ValueKind::int8 || kind == ValueKind::int16 || kind == ValueKind::int32 || kind == ValueKind::int64;
}

bool Value::is_string() const {
    return kind == ValueKind::string || kind == ValueKind::long_string || kind == ValueKind::wide_string ||
           kind == ValueKind::utf8_string;
}

std::u16string Value::text() const {
    switch (kind) {
    case ValueKind::wide_string:
        return wide;
    case ValueKind::utf8_string:
        return from_utf8(bytes);
    case ValueKind::string:
    case ValueKind::long_string:
    case ValueKind::ident: {
        std::u16string text;
        // Each byte widens to the same code point, so byte 0xE9 becomes U+00E9.
        for (unsigned char c : bytes) text += char16_t(c);
        return text;
    }
    default:
        // Non-string kinds, binary data included, give an empty string.
        return {};
    }
}

Value Value::of_integer(int64_t value) {
    Value v;
    v.integer = value;
    // For example 127 gives int8, 200 gives int16 and 40000 gives int32.
    if (value >= -128 && value <= 127) v.kind = ValueKind::int8;
    else if (value >= -32768 && value <= 32767) v.kind = ValueKind::int16;
    else if (value >= INT32_MIN && value <= INT32_MAX) v.kind = ValueKind::int32;
    else v.kind = ValueKind::int64;
    return v;
}

Value Value::of_text(std::u16string_view text) {
    Value v;
    bool ascii = true;
    // One code unit at or above 0x80 is enough to make the whole value wide.
    for (char16_t c : text) ascii = ascii && c < 0x80;
    if (!ascii) {
        v.kind = ValueKind::wide_string;
        v.wide = text;
        return v;
    }
    // ASCII text of up to 255 units fits a short string, and longer text takes the 32-bit length;
    // narrowing each unit to a char keeps its value.
    v.kind = text.size() <= 255 ? ValueKind::string : ValueKind::long_string;
    for (char16_t c : text) v.bytes += char(c);
    return v;
}

Value Value::of_ident(std::string_view name) {
    Value v;
    v.kind = ValueKind::ident;
    v.bytes = name;
    return v;
}

Value Value::of_bool(bool value) {
    Value v;
    v.kind = value ? ValueKind::true_value : ValueKind::false_value;
    return v;
}

Value Value::of_extended(long double value) {
    Value v;
    v.kind = ValueKind::extended;
    // Keeps both the exact stored bytes and a double for code that wants the number.
    v.extended = extended_from(value);
    v.number = static_cast<double>(value);
    return v;
}

Value Value::of_currency(int64_t units) {
    Value v;
    v.kind = ValueKind::currency;
    v.integer = units;
    return v;
}

Value Value::of_binary(std::string data) {
    Value v;
    v.kind = ValueKind::binary;
    v.bytes = std::move(data);
    return v;
}

const Property* find_property(const Component& component, std::string_view name) {
    for (const Property& property : component.properties)
        if (equals_ignore_ascii_case(property.name, name)) return &property;
    return nullptr;
}

const Component* find_component(const Component& root, std::string_view name) {
    // Searches depth-first, the root before its children and each child's subtree before the next
    // child.
    if (equals_ignore_ascii_case(root.name, name)) return &root;
    for (const Component& child : root.children)
        if (const Component* found = find_component(child, name)) return found;
    return nullptr;
}

}  // namespace kv::forms
