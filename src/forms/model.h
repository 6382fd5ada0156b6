// The in-memory form: a tree of components with ordered properties, as the binary form stream
// ("TPF0") holds it. Everything the stream can carry is kept, so that a form read and written
// again comes out unchanged, whether or not this program knows its classes and properties.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::forms {

// The value tags of the stream, numbered as stored.
enum class ValueKind : uint8_t {
    null = 0,
    list = 1,
    int8 = 2,
    int16 = 3,
    int32 = 4,
    extended = 5,     // 80-bit floating point
    string = 6,       // short string: length byte, 8-bit characters
    ident = 7,
    false_value = 8,
    true_value = 9,
    binary = 10,
    set = 11,
    long_string = 12, // 32-bit length, 8-bit characters
    nil = 13,
    collection = 14,
    single = 15,
    currency = 16,    // 64-bit integer in units of 1/10000
    date = 17,        // double
    wide_string = 18, // 32-bit count of UTF-16 code units
    int64 = 19,
    utf8_string = 20,
    double_value = 21,
};

const char* kind_name(ValueKind kind);

struct Property;

// One item of a collection; `order` is the optional index the designer stores before it.
struct CollectionItem {
    std::optional<int64_t> order;
    std::vector<Property> properties;
    bool operator==(const CollectionItem& other) const;
};

struct Value {
    ValueKind kind = ValueKind::null;
    int64_t integer = 0;                  // integer kinds; currency in units of 1/10000
    double number = 0;                    // single, date, double, and extended rounded to double
    std::array<uint8_t, 10> extended{};   // extended: the stored bytes, kept exactly
    std::string bytes;                    // 8-bit and UTF-8 strings, identifiers, binary data: as stored
    std::u16string wide;                  // wide string
    std::vector<std::string> set;         // set elements, in stored order
    std::vector<Value> list;
    std::vector<CollectionItem> items;

    bool is_integer() const;
    bool is_string() const;  // any of the four string kinds
    // The characters of a string or identifier: 8-bit strings are read as Latin-1, UTF-8 strings decoded.
    std::u16string text() const;

    // Builders that pick the kind a designer would store.
    static Value of_integer(int64_t value);   // the narrowest integer kind that holds it
    static Value of_text(std::u16string_view text);  // 8-bit when all ASCII, else wide
    static Value of_ident(std::string_view name);
    static Value of_bool(bool value);
    static Value of_extended(long double value);
    static Value of_currency(int64_t units);
    static Value of_binary(std::string data);

    bool operator==(const Value& other) const;
};

struct Property {
    std::string name;  // may be dotted ("Font.Name", "Items.Strings")
    Value value;
    bool operator==(const Property& other) const = default;
};

struct Component {
    std::string class_name;
    std::string name;  // may be empty
    bool inherited = false;
    bool is_inline = false;
    std::optional<int64_t> child_position;
    std::vector<Property> properties;
    std::vector<Component> children;
    bool operator==(const Component& other) const = default;
};

// The first property of that name (compared without regard to ASCII case), or null.
const Property* find_property(const Component& component, std::string_view name);
// The component itself or the first descendant of that name (ASCII case ignored), or null.
const Component* find_component(const Component& root, std::string_view name);

}  // namespace kv::forms
