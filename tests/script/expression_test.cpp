#include "script/expression.h"

#include "base/errors.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::script {
namespace {

struct Case {
    std::u16string_view text;
    std::u16string_view expected;
};

void check(const Case* begin, const Case* end) {
    for (auto c = begin; c != end; ++c) EXPECT_EQ(evaluate_expression(c->text), c->expected) << to_utf8(c->text);
}

TEST(Expression, comparisons) {
    const Case cases[] = {
        {uR"("1"="01")", u"TRUE"},        // both integers
        {uR"("+5"="5")", u"TRUE"},
        {uR"("-5"<"3")", u"TRUE"},
        {uR"("10">"9")", u"TRUE"},        // numbers
        {uR"("10">"9x")", u"FALSE"},      // texts: "1" sorts before "9"
        {uR"("-"<"0")", u"TRUE"},         // a lone sign is text
        {uR"("a"="a")", u"TRUE"},
        {uR"("a"="A")", u"FALSE"},        // with case
        {uR"("b">"a")", u"TRUE"},
        {uR"("B">"a")", u"FALSE"},        // upper case sorts first
        {uR"("a"<>"b")", u"TRUE"},
        {uR"("a"<="a")", u"TRUE"},
        {uR"("b"<="a")", u"FALSE"},
        {uR"("a">="b")", u"FALSE"},
        {uR"("2">="2")", u"TRUE"},
        {uR"(""="")", u"TRUE"},
        {uR"("a""b"="a""b")", u"TRUE"},   // a doubled quote is one quote
        {uR"("a""b"="a"b")", u"ERROR"},
        {uR"(  "x"  =  "x"  )", u"TRUE"},
        {uR"("2147483647"="2147483647")", u"TRUE"},
        {uR"("-2147483648"<"0")", u"TRUE"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Expression, connectives_run_left_to_right) {
    const Case cases[] = {
        {uR"("1"="1" and "1"="2" or "1"="1")", u"TRUE"},    // (true and false) or true
        {uR"("1"="1" or "1"="1" and "1"="2")", u"FALSE"},   // (true or true) and false
        {uR"("1"="1" or ("1"="1" and "1"="2"))", u"TRUE"},
        {uR"(("a"="a"))", u"TRUE"},
        {uR"((("a"="b") or ("b"="b")) and "c"="c")", u"TRUE"},
        {uR"("a"="b" or "a"="c")", u"FALSE"},
        // The text is parsed as if enclosed in parentheses, so these still balance.
        {uR"("a"="a") and ("b"="b")", u"TRUE"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Expression, malformed_texts_give_error) {
    const Case cases[] = {
        {u"", u"ERROR"},
        {uR"("a")", u"ERROR"},
        {uR"("a"=="a")", u"ERROR"},
        {uR"("a"=>"a")", u"ERROR"},
        {uR"("a"="a" AND "b"="b")", u"ERROR"},    // connectives are lower case
        {uR"("a"="a" and)", u"ERROR"},
        {uR"("a"="a" and ")", u"ERROR"},
        {uR"("a"="a" "b"="b")", u"ERROR"},
        {uR"("a"="a" and("b"="b"))", u"ERROR"},   // the connective runs up to a quote or blank
        {uR"("a"="b)", u"ERROR"},
        {uR"(("a"="a")", u"ERROR"},
        {uR"("a"="a"))", u"ERROR"},               // text left over
        {uR"("a"="a" x)", u"ERROR"},
        {u"\"a\"\t=\"a\"", u"ERROR"},             // only the space is a blank
        {u"'a'='a'", u"ERROR"},
        {u"$A$=\"1\"", u"ERROR"},                 // an unknown variable keeps its dollar signs
        {u"()", u"ERROR"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(Expression, nesting_depth_is_bounded) {
    auto nested = [](size_t depth) {
        return std::u16string(depth, u'(') + uR"("a"="a")" + std::u16string(depth, u')');
    };
    EXPECT_EQ(evaluate_expression(nested(100)), u"TRUE");
    EXPECT_EQ(evaluate_expression(nested(100000)), u"ERROR");
    EXPECT_EQ(evaluate_expression(std::u16string(100000, u'(')), u"ERROR");
    EXPECT_FALSE(expression_syntax_ok(nested(100000)));
}

TEST(Expression, integers_beyond_32_bits_raise) {
    EXPECT_THROW(evaluate_expression(uR"("2147483648"="1")"), ConversionError);
    EXPECT_THROW(evaluate_expression(uR"("1"="a" or "1"<"-99999999999")"), ConversionError);
    // Only integer pairs convert; a malformed operator is reported before any value.
    EXPECT_EQ(evaluate_expression(uR"("x"="99999999999")"), u"FALSE");
    EXPECT_EQ(evaluate_expression(uR"("99999999999"=="1")"), u"ERROR");
}

TEST(Expression, syntax_check) {
    struct SyntaxCase {
        std::u16string_view text;
        bool ok;
    };
    const SyntaxCase cases[] = {
        {uR"("A"="5")", true},                        // $A$="5" after the compiler's replacement
        {uR"("A"<>"" and "B">="2")", true},
        {uR"("1"="2")", true},                        // false, but well formed
        {uR"("99999999999"="1" and "a"="a")", true},  // a value problem, not a syntax one
        {uR"("99999999999"="1" and "a"=="a")", false},
        {uR"("A"=="5")", false},
        {uR"("A"="5" OR "B"="1")", false},
        {u"", false},
    };
    for (auto const& c : cases) EXPECT_EQ(expression_syntax_ok(c.text), c.ok) << to_utf8(c.text);
}

}  // namespace
}  // namespace kv::script
