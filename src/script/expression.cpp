/*
 * Evaluates the boolean expression language with a recursive-descent Parser that reads the whole
 * text wrapped in parentheses. expression reads terms joined by "and" or "or" and applies each
 * connective to the running outcome from left to right, with no precedence. term reads either a
 * parenthesised sub-expression or a quoted comparison. A comparison works on 32-bit integers when
 * both operands look like integers and on texts otherwise. Fail travels up unchanged, and the two
 * entry points differ only in whether an out-of-range integer raises or counts as false.
 */
#include "script/expression.h"

#include "base/errors.h"
#include "base/text.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kv::script {

namespace {

// Deeper nesting than this is refused as malformed rather than risking the stack.
constexpr int k_max_depth = 200;

// Fail marks malformed text, and every caller returns it at once without reading further.
enum class Outcome { False, True, Fail };

// What to do with an integer operand outside 32 bits.
enum class Overflow { Raise, Accept };

class Parser {
public:
    Parser(std::u16string_view text, Overflow overflow) : m_text(text), m_overflow(overflow) {}

    // Parses the whole text; text left over fails.
    Outcome parse_all() {
        Outcome outcome = expression(0);
        skip_blanks();
        // Only a closing parenthesis can be left here, since expression stops only at ')' or the
        // end: the input "a"="a") is wrapped to ("a"="a")) and fails on the extra one.
        if (outcome != Outcome::Fail && m_pos != m_text.size()) return Outcome::Fail;
        return outcome;
    }

private:
    void skip_blanks() {
        while (m_pos < m_text.size() && m_text[m_pos] == u' ') ++m_pos;
    }

    bool at(char16_t c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    // The characters up to the next double quote or blank.
    std::u16string_view run_to_quote_or_blank() {
        size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != u'"' && m_text[m_pos] != u' ') ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    Outcome expression(int depth) {
        Outcome outcome = term(depth);
        if (outcome == Outcome::Fail) return outcome;
        for (;;) {
            skip_blanks();
            // A ')' or the end closes the expression without being consumed; parenthesised
            // consumes the ')'.
            if (at(u')') || m_pos == m_text.size()) return outcome;
            // The connective runs up to a blank or a quote, so "and" needs no blank before the
            // next operand. The match is case-sensitive: only lowercase "and" and "or" are
            // accepted.
            std::u16string_view connective = run_to_quote_or_blank();
            bool is_and = connective == u"and";
            if (!is_and && connective != u"or") return Outcome::Fail;
            Outcome right = term(depth);
            if (right == Outcome::Fail) return right;
            bool left_true = outcome == Outcome::True, right_true = right == Outcome::True;
            // Both sides are always parsed, with no short circuit, so a malformed later term still
            // fails. Left to right, F or T and F is (F or T) and F, which is F.
            outcome = (is_and ? left_true && right_true : left_true || right_true) ? Outcome::True : Outcome::False;
        }
    }

    Outcome term(int depth) {
        skip_blanks();
        if (at(u'(')) {
            ++m_pos;
            return parenthesised(depth);
        }
        if (at(u'"')) return comparison();
        return Outcome::Fail;
    }

    Outcome parenthesised(int depth) {
        // Each '(' adds one level, and the outer wrap takes the first, so the given text may nest
        // 199 levels deep before Fail.
        if (depth + 1 > k_max_depth) return Outcome::Fail;
        Outcome outcome = expression(depth + 1);
        if (outcome == Outcome::Fail) return outcome;
        skip_blanks();
        if (!at(u')')) return Outcome::Fail;
        ++m_pos;
        return outcome;
    }

    // A double quote, the operand with doubled quotes standing for one, a closing quote.
    std::optional<std::u16string> quoted_operand() {
        skip_blanks();
        if (!at(u'"')) return std::nullopt;
        std::u16string operand;
        // A doubled quote inside the operand stands for one quote: "a""b" yields a"b.
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            if (m_text[m_pos] != u'"') {
                operand += m_text[m_pos];
            } else if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'"') {
                operand += u'"';
                ++m_pos;
            } else {
                ++m_pos;
                return operand;
            }
        }
        // Text that ends before the closing quote is malformed.
        return std::nullopt;
    }

    Outcome comparison();

    std::u16string_view m_text;
    Overflow m_overflow;
    size_t m_pos = 0;
};

// An optional sign followed by decimal digits; a lone character must be a digit.
bool looks_like_integer(std::u16string_view operand) {
    // A sign alone, or an empty operand, is not an integer: "-" and "" fall to text comparison,
    // while "-0" and "+7" count as integers.
    size_t start = !operand.empty() && (operand[0] == u'+' || operand[0] == u'-') ? 1 : 0;
    if (start == operand.size()) return false;
    for (size_t i = start; i < operand.size(); ++i)
        if (operand[i] < u'0' || operand[i] > u'9') return false;
    return true;
}

// Answers the value, or nullopt when it does not fit 32 bits.
std::optional<int32_t> integer_value(std::u16string_view operand) {
    bool negative = operand[0] == u'-';
    size_t start = operand[0] == u'+' || operand[0] == u'-' ? 1 : 0;
    int64_t magnitude = 0;
    for (size_t i = start; i < operand.size(); ++i) {
        magnitude = magnitude * 10 + (operand[i] - u'0');
        // Stopping once past 2^31 keeps the int64 sum from overflowing on long runs of digits;
        // 2^31 itself is kept so that "-2147483648" fits.
        if (magnitude > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    int64_t value = negative ? -magnitude : magnitude;
    // Only the positive side can still be out of range here: 2147483648 fails, while its negation
    // fits.
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

std::optional<Operator> operator_named(std::u16string_view op) {
    if (op == u"=") return Operator::Equal;
    if (op == u"<>") return Operator::NotEqual;
    if (op == u"<") return Operator::Less;
    if (op == u"<=") return Operator::LessOrEqual;
    if (op == u">") return Operator::Greater;
    if (op == u">=") return Operator::GreaterOrEqual;
    return std::nullopt;
}

// One operator table serves both int32 values and u16string_view texts. Texts order by code unit,
// so "a10" < "a9" is true.
template <typename T>
bool holds(Operator op, const T& left, const T& right) {
    switch (op) {
    case Operator::Equal: return left == right;
    case Operator::NotEqual: return left != right;
    case Operator::Less: return left < right;
    case Operator::LessOrEqual: return left <= right;
    case Operator::Greater: return left > right;
    case Operator::GreaterOrEqual: return left >= right;
    }
    return false;
}

Outcome outcome_of(bool value) { return value ? Outcome::True : Outcome::False; }

Outcome Parser::comparison() {
    auto left = quoted_operand();
    if (!left) return Outcome::Fail;
    skip_blanks();
    // An unknown operator run such as "==" gives nullopt.
    auto op = operator_named(run_to_quote_or_blank());
    auto right = quoted_operand();
    // The right operand is read before the operator is checked, so a missing operator and a
    // missing right operand fail the same way.
    if (!op || !right) return Outcome::Fail;
    if (!looks_like_integer(*left) || !looks_like_integer(*right))
        return outcome_of(holds(*op, std::u16string_view(*left), std::u16string_view(*right)));
    auto a = integer_value(*left), b = integer_value(*right);
    if (a && b) return outcome_of(holds(*op, *a, *b));
    // For the syntax check, an out-of-range value neither raises nor fails; the comparison just
    // counts as false.
    if (m_overflow == Overflow::Accept) return Outcome::False;
    // The message names the operand that failed to convert: the right one when the left one
    // converted, and the left one otherwise.
    throw ConversionError("'" + to_utf8(a ? *right : *left) + "' is not a valid integer value");
}

// The whole text is one parenthesised term followed, like any expression, by nothing.
std::u16string wrapped(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 2);
    out += u'(';
    out += text;
    out += u')';
    return out;
}

}  // namespace

std::u16string_view evaluate_expression(std::u16string_view expanded) {
    // Wrapping makes the whole input one parenthesised term, so it passes the depth check and must
    // close before the end.
    std::u16string text = wrapped(expanded);
    // Overflow::Raise lets ConversionError reach the caller instead of turning into "ERROR".
    switch (Parser(text, Overflow::Raise).parse_all()) {
    case Outcome::True: return u"TRUE";
    case Outcome::False: return u"FALSE";
    case Outcome::Fail: break;
    }
    return u"ERROR";
}

bool expression_syntax_ok(std::u16string_view text) {
    std::u16string whole = wrapped(text);
    return Parser(whole, Overflow::Accept).parse_all() != Outcome::Fail;
}

}  // namespace kv::script
