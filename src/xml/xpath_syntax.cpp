/*
 * Turns an XPath expression string into the Expr tree in two stages. Lexer scans the UTF-16 text
 * into tokens ending with a single End token, and it looks at the token before each `*`, `and`,
 * `or`, `div` and `mod` to classify it as an operator or as a name. Parser then descends by
 * precedence from `or` down to union, paths, steps and primary expressions, building Binary,
 * Negate, Path, Function, Literal and Number nodes. Errors at either stage throw XPathError with
 * the 1-based character position. parse() rejects blank input and then runs the lexer and the
 * parser in that order.
 */
#include "xml/xpath_syntax.h"

#include "base/text.h"
#include "xml/xpath.h"

#include <cstdlib>

namespace kv::xml::xpath {

namespace {

// `position` is the 0-based offset where the token starts and is used only for error messages;
// `number` is set only for Number tokens; `text` holds the symbol, the name, or a literal's
// content without its quotes.
struct Token {
    enum class Kind { End, Symbol, Name, Literal, Number, Star, OperatorName } kind = Kind::End;
    std::u16string text;
    double number = 0;
    size_t position = 0;
};

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Every code unit at or above 0x80, including surrogate halves, counts as a name start, so names
// are checked strictly only in the ASCII range.
bool is_name_start(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool is_name_char(char16_t c) { return is_name_start(c) || is_digit(c) || c == u'-' || c == u'.'; }

// The offset is shown 1-based, so a problem at offset 0 reads "at character 1".
[[noreturn]] void fail(size_t position, const std::string& what) {
    throw XPathError("XPath error at character " + std::to_string(position + 1) + ": " + what);
}

class Lexer {
public:
    explicit Lexer(std::u16string_view text) : m_text(text) {}

    // Each token is lexed with the previous one at hand so that `*` and operator names can be
    // classified. The loop stops right after pushing End, so the vector always ends with exactly
    // one End token, which Parser::peek relies on.
    std::vector<Token> tokens() {
        std::vector<Token> out;
        while (true) {
            Token t = next(out.empty() ? nullptr : &out.back());
            out.push_back(t);
            if (t.kind == Token::Kind::End) return out;
        }
    }

private:
    std::u16string_view m_text;
    size_t m_pos = 0;

    // Whether `*` and names after `previous` are operators (the disambiguation rule of XPath).
    static bool operator_expected(const Token* previous) {
        if (!previous) return false;
        if (previous->kind == Token::Kind::OperatorName) return false;
        if (previous->kind == Token::Kind::Symbol) {
            const std::u16string& s = previous->text;
            return s == u")" || s == u"]" || s == u"." || s == u"..";
        }
        return true;
    }

    Token next(const Token* previous) {
        while (m_pos < m_text.size() && is_space(m_text[m_pos])) ++m_pos;
        Token t;
        t.position = m_pos;
        // Past the last non-space character this returns the default End token, with its position
        // at the end of the text.
        if (m_pos >= m_text.size()) return t;
        char16_t c = m_text[m_pos];
        auto symbol = [&](size_t length) {
            t.kind = Token::Kind::Symbol;
            t.text = std::u16string(m_text.substr(m_pos, length));
            m_pos += length;
            return t;
        };
        // at(k) yields '\0' beyond the end, so lookahead never reads outside the view, and NUL
        // matches none of the checks below.
        auto at = [&](size_t k) { return m_pos + k < m_text.size() ? m_text[m_pos + k] : u'\0'; };
        // Literals have no escapes. The text runs to the next quote of the same kind, so the other
        // kind may appear inside: 'say "hi"' gives the text say "hi".
        if (c == u'"' || c == u'\'') {
            size_t end = m_text.find(c, m_pos + 1);
            if (end == std::u16string_view::npos) fail(m_pos, "the string literal is not closed");
            t.kind = Token::Kind::Literal;
            t.text = std::u16string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return t;
        }
        // Numbers are digits with an optional fraction, or a leading dot as in ".5". There is no
        // sign or exponent, and "1." lexes as the number 1 because a dot after digits is always
        // consumed.
        if (is_digit(c) || (c == u'.' && is_digit(at(1)))) {
            size_t start = m_pos;
            while (is_digit(at(0))) ++m_pos;
            if (at(0) == u'.') {
                ++m_pos;
                while (is_digit(at(0))) ++m_pos;
            }
            t.kind = Token::Kind::Number;
            t.number = std::strtod(to_utf8(m_text.substr(start, m_pos - start)).c_str(), nullptr);
            return t;
        }
        // Two-character symbols are tested before the one-character set, so "//" is not split into
        // two "/" tokens. A lone "!" is not a symbol and fails below as an unexpected character.
        if (c == u'/' && at(1) == u'/') return symbol(2);
        if (c == u'.' && at(1) == u'.') return symbol(2);
        if (c == u':' && at(1) == u':') return symbol(2);
        if ((c == u'!' || c == u'<' || c == u'>') && at(1) == u'=') return symbol(2);
        // The star is first made a one-character Symbol and then given its final kind:
        // OperatorName in "2 * 3", Star in "child::*".
        if (c == u'*') {
            t = symbol(1);
            t.kind = operator_expected(previous) ? Token::Kind::OperatorName : Token::Kind::Star;
            return t;
        }
        if (std::u16string_view(u"()[]@,|+-=<>/.").find(c) != std::u16string_view::npos) return symbol(1);
        if (c == u'$') fail(m_pos, "variables are not supported");
        if (!is_name_start(c)) fail(m_pos, "unexpected character '" + to_utf8(std::u16string(1, c)) + "'");
        size_t start = m_pos;
        while (is_name_char(at(0))) ++m_pos;
        // A qualified name, or prefix:* ; "::" after a name belongs to an axis.
        if (at(0) == u':' && at(1) != u':') {
            if (at(1) == u'*') {
                m_pos += 2;
            } else if (is_name_start(at(1))) {
                ++m_pos;
                while (is_name_char(at(0))) ++m_pos;
            }
        }
        t.text = std::u16string(m_text.substr(start, m_pos - start));
        // These four words become operators only where an operator is expected, so in "div div 2"
        // the first is an element name and the second is division.
        bool is_operator = t.text == u"and" || t.text == u"or" || t.text == u"div" || t.text == u"mod";
        t.kind = is_operator && operator_expected(previous) ? Token::Kind::OperatorName : Token::Kind::Name;
        return t;
    }
};

// Each expression() call (parentheses, predicates, function arguments) and each unary minus counts
// one level. Deeper input, for example 201 nested "(", throws instead of recursing further.
constexpr int k_max_nesting = 200;

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    // The whole token list must be consumed. For "a b" the path stops after "a", and this reports
    // "unexpected 'b'" at character 3.
    ExprPtr parse_all() {
        ExprPtr e = expression();
        if (peek().kind != Token::Kind::End) fail(peek().position, "unexpected '" + to_utf8(peek().text) + "'");
        return e;
    }

private:
    std::vector<Token> m_tokens;
    size_t m_index = 0;
    int m_depth = 0;

    // Indexes are clamped to the last token, which is End, so reading past the end keeps returning
    // End. take() can move m_index beyond the vector, but the clamp still returns End.
    const Token& peek(size_t ahead = 0) const { return m_tokens[std::min(m_index + ahead, m_tokens.size() - 1)]; }
    Token take() { return m_tokens[std::min(m_index++, m_tokens.size() - 1)]; }
    bool is_symbol(std::u16string_view s, size_t ahead = 0) const {
        return peek(ahead).kind == Token::Kind::Symbol && peek(ahead).text == s;
    }
    bool is_operator(std::u16string_view s) const { return peek().kind == Token::Kind::OperatorName && peek().text == s; }
    // On a match this consumes exactly one token; otherwise it fails at the current token's
    // position.
    void expect(std::u16string_view s) {
        if (!is_symbol(s)) fail(peek().position, "expected '" + to_utf8(s) + "'");
        ++m_index;
    }

    static ExprPtr binary(Operator op, ExprPtr left, ExprPtr right) {
        auto e = std::make_unique<Expr>(Expr::Kind::Binary);
        e->op = op;
        e->left = std::move(left);
        e->right = std::move(right);
        return e;
    }

    // The depth is restored only on a normal return. A fail throws out of the whole parse, so a
    // count left raised is never used again.
    ExprPtr expression() {
        if (++m_depth > k_max_nesting) fail(peek().position, "the expression is nested too deeply");
        ExprPtr e = or_expression();
        --m_depth;
        return e;
    }

    // Precedence runs from lowest to highest: or, and, equality, relational, additive,
    // multiplicative, unary, union. Each loop folds to the left, so "1 - 2 - 3" becomes (1 - 2) -
    // 3.
    ExprPtr or_expression() {
        ExprPtr e = and_expression();
        while (is_operator(u"or")) {
            take();
            e = binary(Operator::Or, std::move(e), and_expression());
        }
        return e;
    }

    ExprPtr and_expression() {
        ExprPtr e = equality();
        while (is_operator(u"and")) {
            take();
            e = binary(Operator::And, std::move(e), equality());
        }
        return e;
    }

    ExprPtr equality() {
        ExprPtr e = relational();
        while (is_symbol(u"=") || is_symbol(u"!=")) {
            // take() returns a copy, so the operator text can still be read after the parser has
            // advanced.
            Operator op = take().text == u"=" ? Operator::Equal : Operator::NotEqual;
            e = binary(op, std::move(e), relational());
        }
        return e;
    }

    ExprPtr relational() {
        ExprPtr e = additive();
        while (is_symbol(u"<") || is_symbol(u"<=") || is_symbol(u">") || is_symbol(u">=")) {
            std::u16string s = take().text;
            Operator op = s == u"<" ? Operator::Less : s == u"<=" ? Operator::LessEqual : s == u">" ? Operator::Greater : Operator::GreaterEqual;
            e = binary(op, std::move(e), additive());
        }
        return e;
    }

    ExprPtr additive() {
        ExprPtr e = multiplicative();
        while (is_symbol(u"+") || is_symbol(u"-")) {
            Operator op = take().text == u"+" ? Operator::Add : Operator::Subtract;
            e = binary(op, std::move(e), multiplicative());
        }
        return e;
    }

    ExprPtr multiplicative() {
        ExprPtr e = unary();
        // Multiplication is recognized only through an OperatorName `*`; a Star token is always a
        // name test.
        while (is_operator(u"*") || is_operator(u"div") || is_operator(u"mod")) {
            std::u16string s = take().text;
            Operator op = s == u"*" ? Operator::Multiply : s == u"div" ? Operator::Divide : Operator::Modulo;
            e = binary(op, std::move(e), unary());
        }
        return e;
    }

    // Negation wraps the union below it, so "-a|b" parses as Negate(Union(a, b)).
    ExprPtr unary() {
        if (is_symbol(u"-")) {
            take();
            if (++m_depth > k_max_nesting) fail(peek().position, "the expression is nested too deeply");
            auto e = std::make_unique<Expr>(Expr::Kind::Negate);
            e->left = unary();
            --m_depth;
            return e;
        }
        ExprPtr e = path();
        while (is_symbol(u"|")) {
            take();
            e = binary(Operator::Union, std::move(e), path());
        }
        return e;
    }

    // These names followed by "(" are node tests and not function calls, so "text()" is a step
    // while "count(x)" starts a filter expression.
    static bool is_node_type(std::u16string_view name) {
        return name == u"node" || name == u"text" || name == u"comment" || name == u"processing-instruction";
    }

    // A filter expression starts with a literal, a number, "(", or a name directly followed by "("
    // that is not a node type.
    bool starts_filter() const {
        const Token& t = peek();
        if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Number || (t.kind == Token::Kind::Symbol && t.text == u"(")) return true;
        return t.kind == Token::Kind::Name && is_symbol(u"(", 1) && !is_node_type(t.text);
    }

    // With no predicates and no following slash the primary expression is returned by itself, so
    // "1" yields a Number node rather than a Path. "(a)[1]" yields a Path with a filter, one
    // filter predicate and no steps.
    ExprPtr path() {
        auto e = std::make_unique<Expr>(Expr::Kind::Path);
        if (starts_filter()) {
            e->filter = primary();
            while (is_symbol(u"[")) e->filter_predicates.push_back(predicate());
            if (!is_symbol(u"/") && !is_symbol(u"//")) {
                if (e->filter_predicates.empty()) return std::move(e->filter);
                return e;
            }
            more_steps(*e);
            return e;
        }
        // A lone "/" is an absolute Path with no steps. A leading "//" starts with the
        // descendant-or-self step that more_steps inserts.
        if (is_symbol(u"/")) {
            take();
            e->absolute = true;
            if (!starts_step()) return e;
        } else if (is_symbol(u"//")) {
            e->absolute = true;
            more_steps(*e);
            return e;
        }
        e->steps.push_back(step());
        more_steps(*e);
        return e;
    }

    bool starts_step() const {
        const Token& t = peek();
        return t.kind == Token::Kind::Name || t.kind == Token::Kind::Star || is_symbol(u"@") || is_symbol(u".") || is_symbol(u"..");
    }

    // Further steps, each after '/' or '//'.
    void more_steps(Expr& e) {
        while (is_symbol(u"/") || is_symbol(u"//")) {
            // "//" becomes an explicit descendant-or-self::node() step, so "a//b" has three steps:
            // a, descendant-or-self::node(), b.
            if (take().text == u"//") e.steps.push_back(Step{Axis::DescendantOrSelf, {NodeTest::Kind::AnyNode, {}}, {}});
            e.steps.push_back(step());
        }
    }

    // "." and ".." stand for self::node() and parent::node(), using the default AnyNode test, and
    // take no predicates here.
    Step step() {
        Step s;
        if (is_symbol(u".")) {
            take();
            s.axis = Axis::Self;
            return s;
        }
        if (is_symbol(u"..")) {
            take();
            s.axis = Axis::Parent;
            return s;
        }
        if (is_symbol(u"@")) {
            take();
            s.axis = Axis::Attribute;
        } else if (peek().kind == Token::Kind::Name && is_symbol(u"::", 1)) {
            s.axis = axis(take());
            take();
        }
        s.test = node_test();
        while (is_symbol(u"[")) s.predicates.push_back(predicate());
        return s;
    }

    // The table is scanned linearly, and an unknown name throws at that name's position.
    static Axis axis(const Token& t) {
        static constexpr std::pair<std::u16string_view, Axis> k_axes[] = {
            {u"ancestor", Axis::Ancestor},
            {u"ancestor-or-self", Axis::AncestorOrSelf},
            {u"attribute", Axis::Attribute},
            {u"child", Axis::Child},
            {u"descendant", Axis::Descendant},
            {u"descendant-or-self", Axis::DescendantOrSelf},
            {u"following", Axis::Following},
            {u"following-sibling", Axis::FollowingSibling},
            {u"namespace", Axis::Namespace},
            {u"parent", Axis::Parent},
            {u"preceding", Axis::Preceding},
            {u"preceding-sibling", Axis::PrecedingSibling},
            {u"self", Axis::Self},
        };
        for (auto const& [name, a] : k_axes)
            if (t.text == name) return a;
        fail(t.position, "unknown axis '" + to_utf8(t.text) + "'");
    }

    NodeTest node_test() {
        Token t = take();
        if (t.kind == Token::Kind::Star) return {NodeTest::Kind::AnyName, {}};
        if (t.kind != Token::Kind::Name) fail(t.position, "expected a node test");
        // The size check requires a non-empty prefix before ":*". The prefix is stored without
        // ":*", so "x:*" gives PrefixAnyName "x".
        if (t.text.size() > 2 && t.text.ends_with(u":*")) return {NodeTest::Kind::PrefixAnyName, t.text.substr(0, t.text.size() - 2)};
        // A node-type name without "(" is a plain name test, for example a child element called
        // "text".
        if (is_node_type(t.text) && is_symbol(u"(")) {
            take();
            NodeTest test;
            // Only processing-instruction accepts a literal target. Any other argument makes
            // expect(")") fail.
            if (t.text == u"processing-instruction" && peek().kind == Token::Kind::Literal) test.name = take().text;
            expect(u")");
            test.kind = t.text == u"node" ? NodeTest::Kind::AnyNode
                      : t.text == u"text" ? NodeTest::Kind::Text
                      : t.text == u"comment" ? NodeTest::Kind::Comment : NodeTest::Kind::ProcessingInstruction;
            return test;
        }
        return {NodeTest::Kind::Name, t.text};
    }

    ExprPtr predicate() {
        expect(u"[");
        ExprPtr e = expression();
        expect(u"]");
        return e;
    }

    // Only starts_filter leads here, so a token that is not a literal, number or "(" is a name
    // followed by "(" and is taken as a function name, stored as written. "f()" gives an empty
    // argument list, while "f(a,)" fails when the missing argument is parsed.
    ExprPtr primary() {
        Token t = take();
        if (t.kind == Token::Kind::Literal) {
            auto e = std::make_unique<Expr>(Expr::Kind::Literal);
            e->text = t.text;
            return e;
        }
        if (t.kind == Token::Kind::Number) {
            auto e = std::make_unique<Expr>(Expr::Kind::Number);
            e->number = t.number;
            return e;
        }
        if (t.kind == Token::Kind::Symbol && t.text == u"(") {
            ExprPtr e = expression();
            expect(u")");
            return e;
        }
        auto e = std::make_unique<Expr>(Expr::Kind::Function);
        e->text = t.text;
        expect(u"(");
        if (!is_symbol(u")")) {
            e->arguments.push_back(expression());
            while (is_symbol(u",")) {
                take();
                e->arguments.push_back(expression());
            }
        }
        expect(u")");
        return e;
    }
};

}  // namespace

// Blank or whitespace-only input throws at character 1 before lexing. Lexer and Parser errors
// propagate to the caller as XPathError.
ExprPtr parse(std::u16string_view expression) {
    if (expression.find_first_not_of(u" \t\r\n") == std::u16string_view::npos) fail(0, "the expression is empty");
    return Parser(Lexer(expression).tokens()).parse_all();
}

}  // namespace kv::xml::xpath
