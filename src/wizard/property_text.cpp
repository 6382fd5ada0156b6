/*
 * Converts form property values to and from the text that property rules read and write.
 * property_text writes a value according to its kind: booleans as True/False, sets as a bracketed
 * comma list, lists as lines joined by CR LF, and the number kinds through shortest_text. Integers
 * and strings are handled after the switch, through is_integer and is_string. value_from_text does
 * the reverse, reading text as a value of the same kind as a sample value. It hands sets, lines
 * and numbers to the local helpers and answers nothing when the text does not fit that kind. None
 * of the helpers keep state between calls.
 */
#include "wizard/property_text.h"

#include "base/float_text.h"
#include "base/numbers.h"
#include "base/text.h"

#include <cmath>

namespace kv::wizard {

namespace {

using forms::Value;
using forms::ValueKind;

// Accepts only ASCII letters, the underscore and, after the first character, digits. For example,
// "akTop2" passes, while "2ak", "a b" and the empty text fail.
bool is_identifier(std::u16string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Strips spaces only; tabs stay part of the text.
std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

std::u16string number_text(double number) {
    return from_utf8(shortest_text(number));
}

// Needs the brackets after trimming. "[]" and "[ ]" give an empty set because the trimmed inside
// is empty. "[akLeft, akTop]" splits at the comma into "akLeft" and "akTop". An empty element such
// as in "[a,,b]" fails is_identifier, so the whole text is rejected.
std::optional<Value> set_from_text(std::u16string_view text) {
    text = trim(text);
    if (text.size() < 2 || text.front() != u'[' || text.back() != u']') return std::nullopt;
    Value value;
    value.kind = ValueKind::set;
    std::u16string_view inside = trim(text.substr(1, text.size() - 2));
    while (!inside.empty()) {
        size_t comma = inside.find(u',');
        std::u16string_view element = trim(inside.substr(0, comma));
        if (!is_identifier(element)) return std::nullopt;
        value.set.push_back(to_utf8(element));
        if (comma == std::u16string_view::npos) break;
        inside = inside.substr(comma + 1);
        if (trim(inside).empty()) return std::nullopt;  // "[a,]"
    }
    return value;
}

// The whole text goes to parse_decimal_double with no trimming. An extended sample is read back as
// a double_value, while single, double and date keep their kind.
std::optional<Value> number_from_text(std::u16string_view text, ValueKind kind) {
    std::optional<double> number = parse_decimal_double(to_utf8(text));
    if (!number) return std::nullopt;
    Value value;
    value.kind = kind == ValueKind::extended ? ValueKind::double_value : kind;
    value.number = *number;
    return value;
}

// An empty text gives an empty list, not one empty line. CR LF is turned into LF before splitting,
// so "a\r\nb" gives ["a","b"], and a trailing "a\n" gives ["a",""]. A lone CR stays inside its
// line.
std::optional<Value> lines_from_text(std::u16string_view text) {
    Value value;
    value.kind = ValueKind::list;
    if (text.empty()) return value;
    std::u16string normal = replace_all(text, u"\r\n", u"\n");
    std::u16string_view rest = normal;
    while (true) {
        size_t end = rest.find(u'\n');
        value.list.push_back(Value::of_text(rest.substr(0, end)));
        if (end == std::u16string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return value;
}

}  // namespace

std::u16string bool_text(bool value) { return value ? u"True" : u"False"; }

// Matches the whole text in any letter case; surrounding blanks make it fail.
std::optional<bool> bool_from_text(std::u16string_view text) {
    if (equals_ignore_case(text, u"True")) return true;
    if (equals_ignore_case(text, u"False")) return false;
    return std::nullopt;
}

std::optional<int64_t> integer_from_text(std::u16string_view text) {
    // Text beginning with "$" or "-$" is handed whole to parse_int64; anything else goes to
    // parse_decimal_int64.
    if (text.starts_with(u"$") || text.starts_with(u"-$")) return parse_int64(text);
    return parse_decimal_int64(text);
}

// Kinds with their own text form are handled in the switch. Any other kind falls through to the
// integer and string checks, and a value that is neither gives the empty text.
std::u16string property_text(const Value& value) {
    switch (value.kind) {
    case ValueKind::true_value: return bool_text(true);
    case ValueKind::false_value: return bool_text(false);
    case ValueKind::ident: return value.text();
    case ValueKind::single:
    case ValueKind::double_value:
    case ValueKind::extended:
    case ValueKind::date: return number_text(value.number);
    case ValueKind::set: {
        std::u16string text = u"[";
        // Elements are joined without blanks, so {"akLeft","akTop"} gives "[akLeft,akTop]".
        for (size_t i = 0; i < value.set.size(); ++i) text += (i ? u"," : u"") + from_utf8(value.set[i]);
        return text + u"]";
    }
    case ValueKind::list: {
        std::u16string text;
        // Each entry is rendered recursively, so entries that are themselves lists add their own
        // CR LF joins into this text.
        for (size_t i = 0; i < value.list.size(); ++i) text += (i ? u"\r\n" : u"") + property_text(value.list[i]);
        return text;
    }
    default: break;
    }
    if (value.is_integer()) return to_text(value.integer);
    if (value.is_string()) return value.text();
    return {};
}

// Bool samples may come back as either boolean kind, depending on the text.
std::optional<Value> value_from_text(std::u16string_view text, const Value& like) {
    switch (like.kind) {
    case ValueKind::true_value:
    case ValueKind::false_value:
        if (auto flag = bool_from_text(text)) return Value::of_bool(*flag);
        return std::nullopt;
    case ValueKind::ident:
        // True/False is tested before the identifier check because both words are valid
        // identifiers too. As a result, "true" for a name sample becomes a boolean, not an
        // identifier.
        if (auto flag = bool_from_text(text)) return Value::of_bool(*flag);
        if (!is_identifier(text)) return std::nullopt;
        return Value::of_ident(to_utf8(text));
    case ValueKind::set: return set_from_text(text);
    case ValueKind::list: return lines_from_text(text);
    case ValueKind::single:
    case ValueKind::double_value:
    case ValueKind::extended:
    case ValueKind::date: return number_from_text(text, like.kind);
    default: break;
    }
    if (like.is_integer()) {
        if (auto number = integer_from_text(text)) return Value::of_integer(*number);
        return std::nullopt;
    }
    // A string sample accepts any text as it stands.
    if (like.is_string()) return Value::of_text(text);
    return std::nullopt;
}

}  // namespace kv::wizard
