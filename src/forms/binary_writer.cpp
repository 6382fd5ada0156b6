/*
 * Serializes a Component tree as a binary form stream. It writes the "TPF0" signature, then the
 * root component recursively. Each component is an optional flag byte and child position, its
 * class and component names, a zero-ended property list, its children and a closing zero byte.
 * Everything is appended to the one buffer m_out, which write_form moves out. Data that cannot be
 * stored throws FormFailure, and write_binary_form turns that into a failed Result.
 */
#include "forms/binary_writer.h"

#include <cstring>
#include <limits>

namespace kv::forms {

namespace {

class BinaryWriter {
public:
    std::vector<uint8_t> write_form(const Component& root) {
        bytes("TPF0", 4);
        component(root);
        return std::move(m_out);
    }

private:
    void byte(uint8_t b) { m_out.push_back(b); }
    void bytes(const void* data, size_t size) {
        auto p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + size);
    }
    // Low byte first: 0x1234 in 2 bytes gives 34 12, and -1 in 2 bytes gives FF FF.
    void little_endian(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) byte(static_cast<uint8_t>(value >> (8 * i)));
    }
    // The single length byte caps names and short strings at 255 bytes; the message quotes at most
    // the first 40.
    void short_string(const std::string& text, const char* what) {
        if (text.size() > 255)
            throw FormFailure(std::string(what) + " '" + text.substr(0, 40) + "...' is longer than 255 bytes");
        byte(static_cast<uint8_t>(text.size()));
        bytes(text.data(), text.size());
    }
    void length(uint64_t count, const char* what) {
        if (count > std::numeric_limits<uint32_t>::max())
            throw FormFailure(std::string(what) + " of " + std::to_string(count) + " units is too long for a form file");
        little_endian(count, 4);
    }
    void integer(ValueKind kind, int64_t value) {
        const int size = kind == ValueKind::int8 ? 1 : kind == ValueKind::int16 ? 2 : kind == ValueKind::int32 ? 4 : 8;
        if (size < 8) {
            // The signed range of size bytes is -limit to limit-1; for int16 the limit is 32768,
            // so 32767 passes and 32768 fails.
            int64_t limit = int64_t(1) << (8 * size - 1);
            if (value < -limit || value >= limit)
                throw FormFailure(std::to_string(value) + " does not fit the " + kind_name(kind) + " kind");
        }
        byte(static_cast<uint8_t>(kind));
        little_endian(static_cast<uint64_t>(value), size);
    }

    void component(const Component& c) {
        uint8_t flags = (c.inherited ? 0x01 : 0) | (c.child_position ? 0x02 : 0) | (c.is_inline ? 0x04 : 0);
        // The 0xF0 prefix appears only when a flag is set, so a plain component starts directly
        // with the length byte of its class name.
        if (flags) byte(0xF0 | flags);
        if (c.child_position) write_value(Value::of_integer(*c.child_position));
        if (c.class_name.empty()) throw FormFailure("component '" + c.name + "' has no class name");
        short_string(c.class_name, "class name");
        short_string(c.name, "component name");
        // Properties end with their own zero byte and children with the one written below, so a
        // component with neither ends in two zero bytes.
        properties(c.properties);
        for (const Component& child : c.children) component(child);
        byte(0);
    }

    void properties(const std::vector<Property>& list) {
        for (const Property& p : list) {
            // A zero length byte is what ends the property list, so a nameless property could not
            // be told from the end.
            if (p.name.empty()) throw FormFailure("a property without a name");
            short_string(p.name, "property name");
            write_value(p.value);
        }
        byte(0);
    }

    void write_value(const Value& v) {
        if (v.is_integer()) return integer(v.kind, v.integer);
        byte(static_cast<uint8_t>(v.kind));
        switch (v.kind) {
        case ValueKind::extended: bytes(v.extended.data(), v.extended.size()); break;
        case ValueKind::currency: little_endian(static_cast<uint64_t>(v.integer), 8); break;
        case ValueKind::single: {
            float f = static_cast<float>(v.number);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            little_endian(bits, 4);
            break;
        }
        case ValueKind::date:
        case ValueKind::double_value: {
            uint64_t bits;
            std::memcpy(&bits, &v.number, 8);
            little_endian(bits, 8);
            break;
        }
        case ValueKind::string:
        // A string kind that outgrows 255 bytes fails here rather than switching to a long string.
        case ValueKind::ident: short_string(v.bytes, kind_name(v.kind)); break;
        case ValueKind::long_string:
        case ValueKind::utf8_string:
        case ValueKind::binary:
            length(v.bytes.size(), kind_name(v.kind));
            bytes(v.bytes.data(), v.bytes.size());
            break;
        case ValueKind::wide_string:
            length(v.wide.size(), "wide string");
            for (char16_t c : v.wide) little_endian(c, 2);
            break;
        case ValueKind::set:
            for (const std::string& element : v.set) {
                // The element list ends at an empty name, so an empty element would end it early.
                if (element.empty()) throw FormFailure("a set element without a name");
                short_string(element, "set element");
            }
            byte(0);
            break;
        case ValueKind::list:
            for (const Value& item : v.list) {
                // The list ends at a zero tag, which is the null tag, so a null item would end it
                // early.
                if (item.kind == ValueKind::null) throw FormFailure("a list cannot hold a null value");
                write_value(item);
            }
            byte(0);
            break;
        case ValueKind::collection:
            for (const CollectionItem& item : v.items) {
                // An ordered item starts with its index as an integer value; an unordered item
                // always takes the list marker.
                if (item.order) write_value(Value::of_integer(*item.order));
                if (!item.order || list_marker_is_readable(item)) byte(static_cast<uint8_t>(ValueKind::list));
                properties(item.properties);
            }
            byte(0);
            break;
        default:  // null, false, true, nil: the tag says all
            break;
        }
    }

    // After an order index the reader tells the list marker from the length of a one-letter
    // name by the byte that follows, a name length below 65; an item whose first name is
    // longer is written without the marker, as Free Pascal writes every ordered item.
    static bool list_marker_is_readable(const CollectionItem& item) {
        // 'A' is 65: a first name of 7 bytes such as "Caption" keeps the marker, and one of 70
        // bytes drops it.
        return item.properties.empty() || item.properties[0].name.size() < 'A';
    }

    std::vector<uint8_t> m_out;
};

}  // namespace

// Only FormFailure becomes a failed Result; any other exception passes to the caller.
Result<std::vector<uint8_t>> write_binary_form(const Component& root) {
    try {
        return BinaryWriter().write_form(root);
    } catch (const FormFailure& failure) {
        return Result<std::vector<uint8_t>>::failure(failure.what());
    }
}

}  // namespace kv::forms
