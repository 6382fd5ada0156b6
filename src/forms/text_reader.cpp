/*
 * Parses the text form by recursive descent over TextLexer tokens into a Component tree. read_form
 * reads one root component and then requires the end of the text. component reads the header and
 * calls body, which mixes properties and nested components until "end". property passes each value
 * token to value, which recurses into lists, sets, collections and binary blocks. A depth passed
 * down every recursion caps nesting. Every failure is a FormFailure, which read_text_form turns
 * into a failed Result.
 */
#include "forms/text_reader.h"

#include "forms/names.h"
#include "forms/numbers_text.h"
#include "forms/text_lexer.h"

namespace kv::forms {

namespace {

// Each nested component, property value, list item and collection item adds one level, and the
// root component is level 1. A level above 200 fails.
constexpr int k_max_depth = 200;

bool is_word(const Token& token, std::string_view word) {
    return token.kind == TokenKind::ident && equals_ignore_ascii_case(token.text, word);
}

bool is_symbol(const Token& token, char symbol) { return token.kind == TokenKind::symbol && token.symbol == symbol; }

class TextReader {
public:
    explicit TextReader(std::string_view text) : m_lexer(text) {}

    Component read_form() {
        Token first = m_lexer.next();
        if (!is_component_start(first)) m_lexer.fail(first, "a form starts with 'object', 'inherited' or 'inline'");
        Component root = component(first, 1);
        Token rest = m_lexer.next();
        // Anything after the root's "end", such as a second object, fails.
        if (rest.kind != TokenKind::end) m_lexer.fail(rest, describe(rest) + " after the end of the form");
        return root;
    }

private:
    static bool is_component_start(const Token& token) {
        return is_word(token, "object") || is_word(token, "inherited") || is_word(token, "inline");
    }

    void enter(const Token& at, int depth) {
        if (depth > k_max_depth) m_lexer.fail(at, "nesting deeper than " + std::to_string(k_max_depth) + " levels");
    }

    Token expect(char symbol, const std::string& context) {
        Token token = m_lexer.next();
        if (!is_symbol(token, symbol))
            m_lexer.fail(token, std::string("expected '") + symbol + "' " + context + ", found " + describe(token));
        return token;
    }

    std::string plain_name(const char* what) {
        Token token = m_lexer.next();
        // Dotted names are rejected because the lexer joins "a.b" into one identifier token.
        if (token.kind != TokenKind::ident || token.text.find('.') != std::string::npos)
            m_lexer.fail(token, std::string("expected ") + what + ", found " + describe(token));
        return token.text;
    }

    Component component(const Token& keyword, int depth) {
        enter(keyword, depth);
        Component result;
        result.inherited = is_word(keyword, "inherited");
        result.is_inline = is_word(keyword, "inline");
        std::string first = plain_name("a component name or class");
        // "Button1: TButton" gives a name and a class. A lone "TButton" is taken as the class, and
        // the name stays empty.
        if (is_symbol(m_lexer.peek(), ':')) {
            m_lexer.next();
            result.name = first;
            result.class_name = plain_name("a class name");
        } else {
            result.class_name = first;
        }
        if (is_symbol(m_lexer.peek(), '[')) {
            m_lexer.next();
            // The optional "[n]" after the class is stored as child_position.
            result.child_position = integer("as the child position");
            expect(']', "after the child position");
        }
        body(result, depth);
        return result;
    }

    // Properties and child components up to "end". A word such as "object" followed by "=" or
    // a dot is a property of that name, not a keyword.
    void body(Component& result, int depth) {
        for (;;) {
            Token token = m_lexer.next();
            if (token.kind != TokenKind::ident) m_lexer.fail(token, "expected a property, a component or 'end', found " + describe(token));
            // The '=' is only peeked here; property consumes it through expect.
            bool is_property = is_symbol(m_lexer.peek(), '=');
            if (!is_property && is_word(token, "end")) return;
            if (!is_property && is_component_start(token)) {
                // Children go one level deeper. Properties stay at this level and their values add
                // one.
                result.children.push_back(component(token, depth + 1));
                continue;
            }
            result.properties.push_back(property(token, depth));
        }
    }

    Property property(const Token& name, int depth) {
        expect('=', "after the property name " + name.text);
        Property result;
        result.name = name.text;
        result.value = value(m_lexer.next(), depth + 1);
        return result;
    }

    int64_t integer(const char* context) {
        Token token = m_lexer.next();
        if (token.kind != TokenKind::integer) m_lexer.fail(token, std::string("expected an integer ") + context);
        return token.integer;
    }

    Value value(const Token& token, int depth) {
        enter(token, depth);
        switch (token.kind) {
        case TokenKind::integer: return Value::of_integer(token.integer);
        case TokenKind::floating: return floating(token);
        case TokenKind::string: return string(token);
        case TokenKind::ident: return identifier(token);
        case TokenKind::symbol:
            switch (token.symbol) {
            case '(': return list(depth);
            case '[': return set();
            case '<': return collection(depth);
            case '{': return Value::of_binary(m_lexer.hex_block());
            default: break;
            }
            // Symbols that do not open a value fall through, together with end, to the failure
            // below.
            [[fallthrough]];
        case TokenKind::end:
            break;
        }
        // fail never returns, so no return statement is needed after it.
        m_lexer.fail(token, "expected a value, found " + describe(token));
    }

    Value floating(const Token& token) {
        std::optional<Value> v;
        // The lexer has already lowercased the suffix, and no suffix means extended. Currency is
        // parsed to exact units, while a date is kept as a double.
        switch (token.suffix) {
        case 's':
            if (auto f = parse_single(token.text)) v = with_number(ValueKind::single, *f);
            break;
        case 'c':
            if (auto units = parse_currency(token.text)) v = Value::of_currency(*units);
            break;
        case 'd':
            if (auto d = parse_double(token.text)) v = with_number(ValueKind::date, *d);
            break;
        default:
            if (auto e = parse_extended(token.text)) v = Value::of_extended(*e);
        }
        // If the chosen parser returns nothing, the number is reported as out of range at the
        // token's position.
        if (!v) m_lexer.fail(token, "the number " + token.text + " is out of range");
        return *v;
    }

    static Value with_number(ValueKind kind, double number) {
        Value v;
        v.kind = kind;
        v.number = number;
        return v;
    }

    Value string(const Token& token) {
        std::u16string text = token.string;
        // 'abc' + 'def' is joined into one text value, and each '+' must be followed by another
        // string token.
        while (is_symbol(m_lexer.peek(), '+')) {
            m_lexer.next();
            Token more = m_lexer.next();
            if (more.kind != TokenKind::string) m_lexer.fail(more, "expected a string after '+', found " + describe(more));
            text += more.string;
        }
        return Value::of_text(text);
    }

    Value identifier(const Token& token) {
        Value v;
        // Case is ignored, so TRUE and Nil are keywords. Any other identifier, dotted ones
        // included, is kept as an ident value.
        if (is_word(token, "true")) v.kind = ValueKind::true_value;
        else if (is_word(token, "false")) v.kind = ValueKind::false_value;
        else if (is_word(token, "nil")) v.kind = ValueKind::nil;
        else if (is_word(token, "null")) v.kind = ValueKind::null;
        else v = Value::of_ident(token.text);
        return v;
    }

    Value list(int depth) {
        Value v;
        v.kind = ValueKind::list;
        for (;;) {
            Token token = m_lexer.next();
            // Items need no separators and are read until ')'. "()" gives an empty list.
            if (is_symbol(token, ')')) return v;
            Value item = value(token, depth + 1);
            if (item.kind == ValueKind::null) m_lexer.fail(token, "a list cannot hold Null");
            v.list.push_back(std::move(item));
        }
    }

    Value set() {
        Value v;
        v.kind = ValueKind::set;
        // "[]" is an empty set. Otherwise the elements are plain names separated by commas, so a
        // trailing comma fails in plain_name.
        if (is_symbol(m_lexer.peek(), ']')) {
            m_lexer.next();
            return v;
        }
        for (;;) {
            v.set.push_back(plain_name("a set element"));
            Token token = m_lexer.next();
            if (is_symbol(token, ']')) return v;
            if (!is_symbol(token, ',')) m_lexer.fail(token, "expected ',' or ']' in a set, found " + describe(token));
        }
    }

    Value collection(int depth) {
        Value v;
        v.kind = ValueKind::collection;
        for (;;) {
            Token token = m_lexer.next();
            if (is_symbol(token, '>')) return v;
            if (!is_word(token, "item")) m_lexer.fail(token, "expected 'item' or '>' in a collection, found " + describe(token));
            enter(token, depth + 1);
            CollectionItem item;
            // "item [3]" stores 3 as the item's order; without brackets the order stays unset.
            if (is_symbol(m_lexer.peek(), '[')) {
                m_lexer.next();
                item.order = integer("as the item's order");
                expect(']', "after the item's order");
            }
            item.properties = item_properties(depth + 1);
            v.items.push_back(std::move(item));
        }
    }

    std::vector<Property> item_properties(int depth) {
        std::vector<Property> result;
        for (;;) {
            Token token = m_lexer.next();
            if (token.kind != TokenKind::ident) m_lexer.fail(token, "expected a property or 'end' in a collection item, found " + describe(token));
            // As in body, an "end" followed by '=' is read as a property named end.
            if (is_word(token, "end") && !is_symbol(m_lexer.peek(), '=')) return result;
            result.push_back(property(token, depth));
        }
    }

    TextLexer m_lexer;
};

}  // namespace

Result<Component> read_text_form(std::string_view text) {
    try {
        return TextReader(text).read_form();
    } catch (const FormFailure& failure) {
        // Only FormFailure is caught. Its message already holds the line and column from the
        // lexer.
        return Result<Component>::failure(failure.what());
    }
}

}  // namespace kv::forms
