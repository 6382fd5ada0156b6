/*
 * Writes a Component tree back out as the text form that the reader accepts. TextWriter appends to
 * one output string while it walks components, properties and values recursively, indenting two
 * spaces per level. Names are checked before they are written, and strings are split into quoted
 * pieces and character codes. A name the reader could not read back, or an infinite or NaN number,
 * throws FormFailure, which write_text_form returns as a failed Result.
 */
#include "forms/text_writer.h"

#include <cmath>

#include "forms/names.h"
#include "forms/numbers_text.h"

namespace kv::forms {

namespace {

// String pieces are cut after this many characters, as the designer does.
constexpr size_t k_piece_length = 64;
// Binary data is written 32 bytes, that is 64 hexadecimal digits, per line.
constexpr size_t k_binary_line = 32;

// A string as quoted pieces and #nnn codes, cut into pieces of at most k_piece_length characters.
std::vector<std::string> string_pieces(std::u16string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    bool quoted = false;
    size_t count = 0;
    for (char16_t c : text) {
        // The cut happens before the next character is added, so each piece except the last holds
        // exactly 64 characters.
        if (count == k_piece_length) {
            if (quoted) piece += '\'';
            pieces.push_back(std::move(piece));
            piece.clear();
            quoted = false;
            count = 0;
        }
        // Printable ASCII goes inside quotes, and every other UTF-16 unit, each half of a
        // surrogate pair included, goes out as a decimal code. For example, it's followed by CR
        // and LF becomes 'it''s'#13#10.
        bool printable = c >= 0x20 && c < 0x7F;
        if (printable && !quoted) piece += '\'';
        if (!printable && quoted) piece += '\'';
        quoted = printable;
        if (!printable) piece += "#" + std::to_string(unsigned(c));
        else if (c == '\'') piece += "''";
        else piece += char(c);
        ++count;
    }
    if (quoted) piece += '\'';
    // The piece can be empty only when the text is empty, and '' still gives the reader a string
    // token.
    if (piece.empty()) piece = "''";
    pieces.push_back(std::move(piece));
    return pieces;
}

// A name the text reader reads back as one token: an identifier, or with `dotted` several joined by dots.
bool is_name(std::string_view name, bool dotted) {
    // at_start is true at the beginning and after each dot. So an empty name, a leading or
    // trailing dot, or ".." all fail, and "Font.Name" passes only when dotted is set.
    bool at_start = true;
    for (char c : name) {
        if (c == '.' && dotted && !at_start) {
            at_start = true;
        } else if (at_start ? is_ident_start(c) : is_ident_char(c)) {
            at_start = false;
        } else {
            return false;
        }
    }
    return !at_start;
}

enum class Dotted { no, yes };

const std::string& checked(const std::string& name, Dotted dotted, const char* what) {
    if (!is_name(name, dotted == Dotted::yes))
        throw FormFailure(std::string(what) + " '" + name + "' is not a name the text form can hold");
    return name;
}

class TextWriter {
public:
    std::string write_form(const Component& root) {
        component(root, 0);
        return std::move(m_out);
    }

private:
    void indent(int level) { m_out.append(size_t(level) * 2, ' '); }

    void component(const Component& c, int level) {
        indent(level);
        // When both flags are set, inherited wins.
        m_out += c.inherited ? "inherited " : c.is_inline ? "inline " : "object ";
        // For an unnamed component the name and colon are left out, which the reader reads back as
        // a lone class.
        if (!c.name.empty()) m_out += checked(c.name, Dotted::no, "component name") + ": ";
        m_out += checked(c.class_name, Dotted::no, "class name");
        if (c.child_position) m_out += " [" + std::to_string(*c.child_position) + "]";
        m_out += "\n";
        for (const Property& p : c.properties) property(p, level + 1);
        for (const Component& child : c.children) component(child, level + 1);
        indent(level);
        m_out += "end\n";
    }

    void property(const Property& p, int level) {
        indent(level);
        m_out += checked(p.name, Dotted::yes, "property name") + " =";
        // A string that needs several pieces starts on its own line one level deeper, with one
        // piece per line joined by " +".
        if (p.value.is_string() && string_pieces(p.value.text()).size() > 1) {
            m_out += "\n";
            indent(level + 1);
        } else {
            m_out += " ";
        }
        value(p.value, level + 1, p.name);
        m_out += "\n";
    }

    // Writes a value whose first line is already indented; continuation lines get `level`.
    void value(const Value& v, int level, const std::string& where) {
        switch (v.kind) {
        case ValueKind::null: m_out += "Null"; break;
        case ValueKind::nil: m_out += "nil"; break;
        case ValueKind::true_value: m_out += "True"; break;
        case ValueKind::false_value: m_out += "False"; break;
        case ValueKind::int8:
        case ValueKind::int16:
        case ValueKind::int32:
        case ValueKind::int64: m_out += std::to_string(v.integer); break;
        // float_text gives the shortest text that reads back exactly. number throws when that text
        // is empty.
        case ValueKind::extended: m_out += number(float_text(extended_value(v.extended)), where); break;
        case ValueKind::double_value: m_out += number(float_text(v.number), where); break;
        // The value is narrowed to float first, so the text is the shortest form of the single
        // value rather than of the double holding it.
        case ValueKind::single: m_out += number(float_text(static_cast<float>(v.number)), where) + "s"; break;
        case ValueKind::date: m_out += number(float_text(v.number), where) + "d"; break;
        // currency_text turns units of 1/10000 into a decimal, so 123400 becomes 12.34.
        case ValueKind::currency: m_out += currency_text(v.integer) + "c"; break;
        case ValueKind::ident: m_out += checked(v.bytes, Dotted::yes, "identifier"); break;
        case ValueKind::string:
        case ValueKind::long_string:
        case ValueKind::wide_string:
        case ValueKind::utf8_string: string(v.text(), level); break;
        case ValueKind::set: set(v); break;
        case ValueKind::binary: binary(v.bytes, level); break;
        case ValueKind::list: list(v, level, where); break;
        case ValueKind::collection: collection(v, level); break;
        }
    }

    std::string number(std::string text, const std::string& where) {
        // where is the property's name, and list items carry their list's name, so the error
        // points at the property.
        if (text.empty()) throw FormFailure("the value of '" + where + "' is infinite or not a number; the text form cannot hold it");
        return text;
    }

    void string(std::u16string_view text, int level) {
        auto pieces = string_pieces(text);
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                m_out += " +\n";
                indent(level);
            }
            m_out += pieces[i];
        }
    }

    void set(const Value& v) {
        m_out += "[";
        for (size_t i = 0; i < v.set.size(); ++i) m_out += (i ? ", " : "") + checked(v.set[i], Dotted::no, "set element");
        m_out += "]";
    }

    void binary(const std::string& data, int level) {
        static const char digits[] = "0123456789ABCDEF";
        m_out += "{";
        for (size_t i = 0; i < data.size(); ++i) {
            // The break comes before each group of 32 bytes, so the digits start on a new line,
            // and empty data gives "{}".
            if (i % k_binary_line == 0) {
                m_out += "\n";
                indent(level);
            }
            auto b = static_cast<unsigned char>(data[i]);
            m_out += digits[b >> 4];
            m_out += digits[b & 15];
        }
        m_out += "}";
    }

    void list(const Value& v, int level, const std::string& where) {
        m_out += "(";
        for (const Value& item : v.list) {
            // Each list item starts a new line at this level, and its own continuation lines go
            // one level deeper.
            m_out += "\n";
            indent(level);
            value(item, level + 1, where);
        }
        m_out += ")";
    }

    void collection(const Value& v, int level) {
        m_out += "<";
        for (const CollectionItem& item : v.items) {
            m_out += "\n";
            indent(level);
            m_out += "item";
            // The order is written only when set, matching the reader's optional brackets.
            if (item.order) m_out += " [" + std::to_string(*item.order) + "]";
            m_out += "\n";
            for (const Property& p : item.properties) property(p, level + 1);
            indent(level);
            m_out += "end";
        }
        m_out += ">";
    }

    std::string m_out;
};

}  // namespace

Result<std::string> write_text_form(const Component& root) {
    try {
        return TextWriter().write_form(root);
    } catch (const FormFailure& failure) {
        return Result<std::string>::failure(failure.what());
    }
}

}  // namespace kv::forms
