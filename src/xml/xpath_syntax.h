// The parsed form of an XPath expression.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xml::xpath {

enum class Axis {
    Ancestor, AncestorOrSelf, Attribute, Child, Descendant, DescendantOrSelf, Following,
    FollowingSibling, Namespace, Parent, Preceding, PrecedingSibling, Self
};

struct NodeTest {
    enum class Kind { Name, AnyName, PrefixAnyName, Text, AnyNode, Comment, ProcessingInstruction } kind = Kind::AnyNode;
    std::u16string name;  // the name, the prefix, or the processing instruction target (may be empty)
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Step {
    Axis axis = Axis::Child;
    NodeTest test;
    std::vector<ExprPtr> predicates;
};

enum class Operator { Or, And, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Add, Subtract, Multiply, Divide, Modulo, Union };

struct Expr {
    enum class Kind { Binary, Negate, Literal, Number, Function, Path };
    explicit Expr(Kind k) : kind(k) {}
    Kind kind;
    Operator op = Operator::Or;
    ExprPtr left, right;               // Binary; Negate uses left
    std::u16string text;               // Literal; Function name
    double number = 0;                 // Number
    std::vector<ExprPtr> arguments;    // Function
    // Path: [filter] (an optional primary expression with its predicates) then the steps;
    // `absolute` starts at the document.
    ExprPtr filter;
    std::vector<ExprPtr> filter_predicates;
    bool absolute = false;
    std::vector<Step> steps;
};

// Parses an expression; XPathError with the position on malformed input.
ExprPtr parse(std::u16string_view expression);

}  // namespace kv::xml::xpath
