/*
 * Parses a form in the binary TPF0 stream format into a Component tree. Cursor walks the byte
 * span, checks the bounds of every read and raises FormFailure with the offset where the data is
 * damaged. BinaryReader reads the root component recursively: properties and children each end at
 * a zero byte, and values are decoded by their tag. A depth passes down through components, values
 * and collection items, and enter rejects anything deeper than k_max_depth. read_binary_form turns
 * a FormFailure into a failed Result, and the root must end exactly at the end of the data.
 */
#include "forms/binary_reader.h"

#include <cstring>
#include <string>

#include "forms/numbers_text.h"

namespace kv::forms {

namespace {

// Components, lists and collections nested deeper than this are taken as damage: designers
// write a few levels, and the limit keeps hostile input from exhausting the stack.
constexpr int k_max_depth = 200;

class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : m_data(data) {}

    size_t offset() const { return m_offset; }
    bool at_end() const { return m_offset == m_data.size(); }

    [[noreturn]] void fail(size_t at, const std::string& what) const {
        throw FormFailure("damaged form file at offset " + std::to_string(at) + ": " + what);
    }

    uint8_t peek(const char* what) const {
        if (at_end()) fail(m_offset, std::string("truncated: ") + what + " expected");
        return m_data[m_offset];
    }
    // The byte `ahead` places on, or 0 past the end (where reading then fails on its own).
    uint8_t peek_at(size_t ahead) const {
        // Subtracting instead of adding keeps m_offset + ahead from overflowing: with 3 bytes
        // left, ahead 1 gives the second byte and ahead 3 gives 0.
        return m_data.size() - m_offset > ahead ? m_data[m_offset + ahead] : 0;
    }
    uint8_t byte(const char* what) {
        uint8_t b = peek(what);
        ++m_offset;
        return b;
    }
    std::span<const uint8_t> take(uint64_t count, const char* what) {
        // The count is compared while still 64-bit, before any cast to size_t, so even a 4 GiB
        // length read from a 32-bit field is caught here.
        uint64_t left = m_data.size() - m_offset;
        if (count > left)
            fail(m_offset, std::string("truncated: ") + what + " of " + std::to_string(count) +
                               " bytes, only " + std::to_string(left) + " left");
        auto piece = m_data.subspan(m_offset, static_cast<size_t>(count));
        m_offset += static_cast<size_t>(count);
        return piece;
    }
    uint64_t little_endian(int size, const char* what) {
        auto piece = take(size, what);
        uint64_t value = 0;
        // Bytes are combined from the last to the first: 0x34 0x12 gives 0x1234.
        for (int i = size - 1; i >= 0; --i) value = (value << 8) | piece[i];
        return value;
    }
    std::string short_string(const char* what) {
        // A one-byte length allows at most 255 bytes, and a length of 0 gives an empty string.
        uint8_t length = byte(what);
        auto piece = take(length, what);
        return std::string(piece.begin(), piece.end());
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_offset = 0;
};

class BinaryReader {
public:
    explicit BinaryReader(std::span<const uint8_t> data) : m_in(data) {}

    Component read_form() {
        auto signature = m_in.take(4, "signature");
        if (std::memcmp(signature.data(), "TPF0", 4) != 0) m_in.fail(0, "no TPF0 signature");
        // The root counts as depth 1.
        Component root = component(1);
        if (!m_in.at_end()) m_in.fail(m_in.offset(), "unexpected data after the root component");
        return root;
    }

private:
    void enter(int depth) const {
        if (depth > k_max_depth)
            m_in.fail(m_in.offset(), "nesting deeper than " + std::to_string(k_max_depth) + " levels");
    }

    Component component(int depth) {
        enter(depth);
        Component result;
        size_t start = m_in.offset();
        uint8_t prefix = m_in.peek("component");
        // A byte whose high nibble is F is a filer-flags byte. Any other byte is already the
        // length of the class name.
        if ((prefix & 0xF0) == 0xF0) {
            m_in.byte("filer flags");
            // Flag 0x01 marks an inherited component, 0x02 a child position that follows, 0x04 an
            // inline one, and 0x08 is refused.
            if (prefix & 0x08) m_in.fail(start, "unknown filer flags");
            result.inherited = (prefix & 0x01) != 0;
            result.is_inline = (prefix & 0x04) != 0;
            if (prefix & 0x02) {
                size_t at = m_in.offset();
                // The position is a tagged value of its own, and only an integer tag is accepted.
                Value position = value(m_in.byte("child position"), depth + 1);
                if (!position.is_integer()) m_in.fail(at, "child position is not an integer");
                result.child_position = position.integer;
            }
        }
        result.class_name = m_in.short_string("class name");
        // An empty class name means the byte read as its length was 0.
        if (result.class_name.empty()) m_in.fail(start, "component without a class name");
        result.name = m_in.short_string("component name");
        result.properties = properties(depth);
        while (m_in.peek("child component or end of children") != 0) result.children.push_back(component(depth + 1));
        // Consumes the zero that ends the children.
        m_in.byte("end of children");
        return result;
    }

    std::vector<Property> properties(int depth) {
        std::vector<Property> result;
        while (m_in.peek("property or end of properties") != 0) {
            Property property;
            property.name = m_in.short_string("property name");
            property.value = value(m_in.byte("value tag"), depth + 1);
            result.push_back(std::move(property));
        }
        m_in.byte("end of properties");
        return result;
    }

    Value value(uint8_t tag, int depth) {
        enter(depth);
        Value v;
        // The tag byte was consumed by the caller, so a bad tag is reported at its own offset.
        size_t at = m_in.offset() - 1;
        // Every tag from 0 up to double_value's value maps directly onto ValueKind, and a larger
        // tag is refused.
        if (tag > static_cast<uint8_t>(ValueKind::double_value)) m_in.fail(at, "unknown value tag " + std::to_string(tag));
        v.kind = static_cast<ValueKind>(tag);
        switch (v.kind) {
        case ValueKind::null:
        case ValueKind::false_value:
        case ValueKind::true_value:
        case ValueKind::nil:
            break;
        // The casts sign-extend: the byte 0xFF read as Int8 gives -1.
        case ValueKind::int8: v.integer = int8_t(m_in.little_endian(1, "Int8")); break;
        case ValueKind::int16: v.integer = int16_t(m_in.little_endian(2, "Int16")); break;
        case ValueKind::int32: v.integer = int32_t(m_in.little_endian(4, "Int32")); break;
        case ValueKind::int64: v.integer = int64_t(m_in.little_endian(8, "Int64")); break;
        // Currency is kept as its raw 64-bit integer.
        case ValueKind::currency: v.integer = int64_t(m_in.little_endian(8, "currency")); break;
        case ValueKind::extended: {
            auto raw = m_in.take(10, "extended");
            // The ten raw bytes are kept alongside their conversion to double.
            std::copy(raw.begin(), raw.end(), v.extended.begin());
            v.number = extended_to_double(v.extended);
            break;
        }
        case ValueKind::single: {
            auto bits = uint32_t(m_in.little_endian(4, "single"));
            float f;
            // memcpy reinterprets the bits as a float without breaking aliasing rules.
            std::memcpy(&f, &bits, 4);
            v.number = f;
            break;
        }
        case ValueKind::date:
        case ValueKind::double_value: {
            uint64_t bits = m_in.little_endian(8, kind_name(v.kind));
            std::memcpy(&v.number, &bits, 8);
            break;
        }
        case ValueKind::string:
        case ValueKind::ident:
            v.bytes = m_in.short_string(kind_name(v.kind));
            break;
        case ValueKind::long_string:
        case ValueKind::utf8_string:
        case ValueKind::binary: {
            uint64_t length = m_in.little_endian(4, "length");
            auto piece = m_in.take(length, kind_name(v.kind));
            v.bytes.assign(piece.begin(), piece.end());
            break;
        }
        case ValueKind::wide_string: {
            uint64_t count = m_in.little_endian(4, "length");
            auto piece = m_in.take(count * 2, "wide string");
            // Each UTF-16 unit is stored little-endian: the bytes 0x41 0x00 give u'A'. A 32-bit
            // count doubled still fits in uint64_t.
            for (size_t i = 0; i < piece.size(); i += 2) v.wide += char16_t(piece[i] | (piece[i + 1] << 8));
            break;
        }
        case ValueKind::set:
            for (;;) {
                // The list of set elements ends at an empty name.
                std::string element = m_in.short_string("set element");
                if (element.empty()) break;
                v.set.push_back(std::move(element));
            }
            break;
        case ValueKind::list:
            while (m_in.peek("list item or end of list") != 0) v.list.push_back(value(m_in.byte("value tag"), depth + 1));
            m_in.byte("end of list");
            break;
        case ValueKind::collection:
            while (m_in.peek("collection item or end of collection") != 0) v.items.push_back(item(depth + 1));
            m_in.byte("end of collection");
            break;
        }
        return v;
    }

    CollectionItem item(int depth) {
        CollectionItem result;
        size_t at = m_in.offset();
        uint8_t tag = m_in.byte("collection item");
        // An item starts either with the list tag, meaning no order index, or with an integer
        // value that is its order.
        if (tag != static_cast<uint8_t>(ValueKind::list)) {
            Value order = value(tag, depth);
            if (!order.is_integer()) m_in.fail(at, "collection item starts with neither an order index nor a list");
            result.order = order.integer;
            result.properties = properties_after_order(depth);
            return result;
        }
        result.properties = properties(depth);
        return result;
    }

    // Delphi's streaming puts the list marker after an item's order index; Free Pascal's
    // starts the properties at once. The byte after a marker is a name length (or 0 for no
    // properties), while without a marker that same 1 is the length of a one-letter name and is
    // followed by the letter, which is never below 'A'.
    std::vector<Property> properties_after_order(int depth) {
        // Skips the list byte only when it is a marker, meaning the byte after it is below 'A' and
        // so cannot be a letter.
        if (m_in.peek("collection item") == static_cast<uint8_t>(ValueKind::list) && m_in.peek_at(1) < 'A')
            m_in.byte("collection item");
        return properties(depth);
    }

    Cursor m_in;
};

}  // namespace

bool is_binary_form(std::span<const uint8_t> data) {
    return data.size() >= 4 && std::memcmp(data.data(), "TPF0", 4) == 0;
}

Result<Component> read_binary_form(std::span<const uint8_t> data) {
    try {
        return BinaryReader(data).read_form();
    } catch (const FormFailure& failure) {
        return Result<Component>::failure(failure.what());
    }
}

}  // namespace kv::forms
