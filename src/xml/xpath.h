// XPath 1.0 over the document model: location paths with every axis, predicates, the
// operators, and the core function library apart from id() and lang(). Names are compared
// as written (prefix included); namespace-uri() resolves a prefix through the xmlns
// declarations in scope. Variables are not supported.
#pragma once

#include "xml/node.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xml {

// A malformed expression or one the evaluator cannot answer; the message is UTF-8.
class XPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using NodeList = std::vector<const Node*>;

struct XPathValue {
    enum class Kind { Nodes, Text, Number, Boolean } kind = Kind::Nodes;
    NodeList nodes;  // in document order
    std::u16string text;
    double number = 0;
    bool boolean = false;
};

// Evaluates `expression` with `context` as the context node (position 1 of 1).
XPathValue evaluate(const Node& context, std::u16string_view expression);

// The nodes an expression selects; XPathError when its value is no node-set.
NodeList select(const Node& context, std::u16string_view expression);

// The XPath string value of a node, and of a number.
std::u16string string_value(const Node& node);
std::u16string number_text(double number);

}  // namespace kv::xml
