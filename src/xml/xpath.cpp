/*
 * Evaluates XPath expressions against the node model. The expression text is parsed into an Expr
 * tree. An Evaluator then numbers every node of the context's whole tree in document order, with
 * attributes right after their element, so that node-sets can be sorted and freed of duplicates.
 * evaluate dispatches on the expression kind, carrying the context node, its position and the
 * context size through paths, predicates, operators and the function library. Node-sets are put
 * back into document order after every step and every union. Type, arity and unknown-function
 * errors are thrown as XPathError.
 */
#include "xml/xpath.h"

#include "base/text.h"
#include "xml/xpath_syntax.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace kv::xml {

using namespace xpath;

namespace {

// XPath sees neither the XML declaration, nor the document type, nor whitespace outside the
// root element.
bool visible(const Node& node) {
    if (node.type() == NodeType::DocumentType) return false;
    const Node* parent = node.parent();
    if (parent && parent->type() == NodeType::Document) {
        if (node.type() == NodeType::Text) return false;
        if (node.type() == NodeType::ProcessingInstruction && node.name() == u"xml") return false;
    }
    return true;
}

// These are left out of the attribute axis.
bool is_namespace_declaration(const Node& attribute) {
    return attribute.name() == u"xmlns" || attribute.name().starts_with(u"xmlns:");
}

// Example: "x:item" gives "item". A name without a colon is returned whole.
std::u16string local_name(const std::u16string& name) {
    size_t colon = name.find(u':');
    return colon == std::u16string::npos ? name : name.substr(colon + 1);
}

std::u16string namespace_uri(const Node& node) {
    if (node.type() != NodeType::Element && node.type() != NodeType::Attribute) return {};
    size_t colon = node.name().find(u':');
    // Unprefixed attributes are in no namespace; unprefixed elements in the default one.
    if (colon == std::u16string::npos && node.type() == NodeType::Attribute) return {};
    // Looks for the nearest declaration in scope, walking up from the element, or from an
    // attribute's owner element. Example: in <a xmlns:p="u"><p:b/></a>, p:b gives "u". With no
    // declaration found, the result is empty.
    std::u16string declaration = colon == std::u16string::npos ? u"xmlns" : u"xmlns:" + node.name().substr(0, colon);
    for (const Node* n = node.type() == NodeType::Attribute ? node.parent() : &node; n; n = n->parent())
        if (const Node* a = n->attribute(declaration)) return a->value();
    return {};
}

// Code points, so that string functions count characters rather than UTF-16 units.
std::u32string code_points(std::u16string_view text) {
    // Example: D83D DE00 becomes U+1F600. A surrogate without a valid partner is kept as its own
    // value.
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out += char32_t(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out += char32_t(c);
        }
    }
    return out;
}

// The inverse of code_points. Code points at or above 0x10000 are split into a high and a low
// surrogate.
std::u16string from_code_points(std::u32string_view text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

bool is_xml_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Accepts optional surrounding whitespace, an optional minus, and digits with at most one dot,
// with at least one digit required. Examples: " 12.5 " gives 12.5, ".5" gives 0.5, and "+1", "1e3"
// and "" all give NaN.
double text_number(std::u16string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_xml_space(text[begin])) ++begin;
    while (end > begin && is_xml_space(text[end - 1])) --end;
    std::u16string_view core = text.substr(begin, end - begin);
    size_t i = core.starts_with(u"-") ? 1 : 0;
    bool digits = false, dot = false;
    for (size_t k = i; k < core.size(); ++k) {
        if (core[k] >= u'0' && core[k] <= u'9') digits = true;
        else if (core[k] == u'.' && !dot) dot = true;
        else return std::numeric_limits<double>::quiet_NaN();
    }
    if (!digits) return std::numeric_limits<double>::quiet_NaN();
    return std::strtod(to_utf8(core).c_str(), nullptr);
}

// Lives for one evaluation. The document-order numbers it builds in the constructor are what
// sorted() and every node-set result rely on.
class Evaluator {
public:
    explicit Evaluator(const Node& context) {
        const Node* top = &context;
        while (top->parent()) top = top->parent();
        number_nodes(*top);
    }

    // position and size are the context position and size. The top call passes 1 and 1, and
    // filter() sets them for each predicate.
    XPathValue evaluate(const Expr& e, const Node& node, size_t position, size_t size) {
        switch (e.kind) {
        case Expr::Kind::Literal: return text(e.text);
        case Expr::Kind::Number: return number(e.number);
        case Expr::Kind::Negate: return number(-to_number(evaluate(*e.left, node, position, size)));
        case Expr::Kind::Binary: return binary(e, node, position, size);
        case Expr::Kind::Function: return function(e, node, position, size);
        case Expr::Kind::Path: return nodes(path(e, node, position, size));
        }
        return {};
    }

    // Sorting by document number puts repeated pointers next to each other, so unique() can remove
    // the duplicates. A node that was not numbered gets 0 and sorts to the front.
    NodeList sorted(NodeList list) const {
        std::sort(list.begin(), list.end(), [&](const Node* a, const Node* b) { return order(a) < order(b); });
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }

private:
    std::unordered_map<const Node*, size_t> m_order;

    // Numbers the nodes depth-first with an explicit stack instead of recursion. Children are
    // pushed in reverse so the first child is popped first. Example: root r with attribute x and
    // children a and b gives r 0, x 1, then a and all of its subtree, then b.
    void number_nodes(const Node& top) {
        std::vector<const Node*> pending{&top};
        while (!pending.empty()) {
            const Node* n = pending.back();
            pending.pop_back();
            m_order.emplace(n, m_order.size());
            for (auto const& a : n->attributes()) m_order.emplace(a.get(), m_order.size());
            for (auto child = n->children().rbegin(); child != n->children().rend(); ++child) pending.push_back(child->get());
        }
    }

    size_t order(const Node* n) const {
        auto found = m_order.find(n);
        return found == m_order.end() ? 0 : found->second;
    }

    static XPathValue text(std::u16string t) {
        XPathValue v;
        v.kind = XPathValue::Kind::Text;
        v.text = std::move(t);
        return v;
    }
    static XPathValue number(double n) {
        XPathValue v;
        v.kind = XPathValue::Kind::Number;
        v.number = n;
        return v;
    }
    static XPathValue boolean(bool b) {
        XPathValue v;
        v.kind = XPathValue::Kind::Boolean;
        v.boolean = b;
        return v;
    }
    static XPathValue nodes(NodeList list) {
        XPathValue v;
        v.nodes = std::move(list);
        return v;
    }

    // A node-set converts to the string value of its first node, which is the first in document
    // order because lists are kept sorted. An empty set gives "".
    static std::u16string to_text(const XPathValue& v) {
        switch (v.kind) {
        case XPathValue::Kind::Nodes: return v.nodes.empty() ? std::u16string() : string_value(*v.nodes.front());
        case XPathValue::Kind::Text: return v.text;
        case XPathValue::Kind::Number: return number_text(v.number);
        case XPathValue::Kind::Boolean: return v.boolean ? u"true" : u"false";
        }
        return {};
    }
    // Text and node-sets go through text_number, so "abc" gives NaN.
    static double to_number(const XPathValue& v) {
        switch (v.kind) {
        case XPathValue::Kind::Number: return v.number;
        case XPathValue::Kind::Boolean: return v.boolean ? 1 : 0;
        default: return text_number(to_text(v));
        }
    }
    // NaN is false, just as zero is.
    static bool to_boolean(const XPathValue& v) {
        switch (v.kind) {
        case XPathValue::Kind::Nodes: return !v.nodes.empty();
        case XPathValue::Kind::Text: return !v.text.empty();
        case XPathValue::Kind::Number: return v.number != 0 && !std::isnan(v.number);
        case XPathValue::Kind::Boolean: return v.boolean;
        }
        return false;
    }

    // For = and !=, a boolean operand wins, then a number, and only then text. Example: "1.0" = 1
    // is true, but "1.0" = "1" is false. Ordering comparisons are always numeric, so "b" < "c" is
    // NaN < NaN, which is false.
    static bool compare_atoms(Operator op, const XPathValue& a, const XPathValue& b) {
        if (op == Operator::Equal || op == Operator::NotEqual) {
            bool equal;
            if (a.kind == XPathValue::Kind::Boolean || b.kind == XPathValue::Kind::Boolean)
                equal = to_boolean(a) == to_boolean(b);
            else if (a.kind == XPathValue::Kind::Number || b.kind == XPathValue::Kind::Number)
                equal = to_number(a) == to_number(b);
            else
                equal = to_text(a) == to_text(b);
            return op == Operator::Equal ? equal : !equal;
        }
        double x = to_number(a), y = to_number(b);
        switch (op) {
        case Operator::Less: return x < y;
        case Operator::LessEqual: return x <= y;
        case Operator::Greater: return x > y;
        default: return x >= y;
        }
    }

    // Node-sets compare when some member (as text, or as number against a number) satisfies
    // the comparison; against a boolean the node-set counts as its boolean.
    static bool compare(Operator op, const XPathValue& a, const XPathValue& b) {
        bool a_nodes = a.kind == XPathValue::Kind::Nodes, b_nodes = b.kind == XPathValue::Kind::Nodes;
        if (a_nodes && b.kind == XPathValue::Kind::Boolean) return compare_atoms(op, boolean(to_boolean(a)), b);
        if (b_nodes && a.kind == XPathValue::Kind::Boolean) return compare_atoms(op, a, boolean(to_boolean(b)));
        if (a_nodes) {
            for (const Node* n : a.nodes)
                if (compare(op, text(string_value(*n)), b)) return true;
            return false;
        }
        if (b_nodes) {
            for (const Node* n : b.nodes)
                if (compare(op, a, text(string_value(*n)))) return true;
            return false;
        }
        return compare_atoms(op, a, b);
    }

    XPathValue binary(const Expr& e, const Node& node, size_t position, size_t size) {
        // C++ || and && leave the right operand unevaluated once the left decides the result.
        if (e.op == Operator::Or)
            return boolean(to_boolean(evaluate(*e.left, node, position, size)) || to_boolean(evaluate(*e.right, node, position, size)));
        if (e.op == Operator::And)
            return boolean(to_boolean(evaluate(*e.left, node, position, size)) && to_boolean(evaluate(*e.right, node, position, size)));
        XPathValue a = evaluate(*e.left, node, position, size), b = evaluate(*e.right, node, position, size);
        switch (e.op) {
        case Operator::Union: {
            if (a.kind != XPathValue::Kind::Nodes || b.kind != XPathValue::Kind::Nodes) throw XPathError("'|' joins node-sets only");
            a.nodes.insert(a.nodes.end(), b.nodes.begin(), b.nodes.end());
            return nodes(sorted(std::move(a.nodes)));
        }
        case Operator::Add: return number(to_number(a) + to_number(b));
        case Operator::Subtract: return number(to_number(a) - to_number(b));
        case Operator::Multiply: return number(to_number(a) * to_number(b));
        // Division follows IEEE rules: 1 div 0 gives Infinity and 0 div 0 gives NaN.
        case Operator::Divide: return number(to_number(a) / to_number(b));
        // fmod keeps the sign of the dividend: 5 mod -2 is 1, and -5 mod 2 is -1.
        case Operator::Modulo: return number(std::fmod(to_number(a), to_number(b)));
        default: return boolean(compare(e.op, a, b));
        }
    }

    // ---- location paths ----

    static bool principal_matches(const Node& n, Axis axis) {
        // Name tests and * select the principal node type: attributes on the attribute axis,
        // elements everywhere else. So child::* skips text and comments.
        return axis == Axis::Attribute ? n.type() == NodeType::Attribute : n.type() == NodeType::Element;
    }

    static bool test_matches(const NodeTest& test, const Node& n, Axis axis) {
        switch (test.kind) {
        case NodeTest::Kind::AnyNode: return true;
        // A text() test also matches CDATA sections.
        case NodeTest::Kind::Text: return n.type() == NodeType::Text || n.type() == NodeType::CData;
        case NodeTest::Kind::Comment: return n.type() == NodeType::Comment;
        case NodeTest::Kind::ProcessingInstruction:
            return n.type() == NodeType::ProcessingInstruction && (test.name.empty() || n.name() == test.name);
        case NodeTest::Kind::AnyName: return principal_matches(n, axis);
        // prefix:* and plain names are matched against the qualified name as written. Prefixes are
        // not resolved to namespace URIs.
        case NodeTest::Kind::PrefixAnyName: return principal_matches(n, axis) && n.name().starts_with(test.name + u":");
        case NodeTest::Kind::Name: return principal_matches(n, axis) && n.name() == test.name;
        }
        return false;
    }

    static void visible_children(const Node& n, NodeList& out) {
        for (auto const& child : n.children())
            if (visible(*child)) out.push_back(child.get());
    }

    // Collects nodes in document order, each node before its own subtree. Attributes are never
    // included, and hidden nodes are skipped together with their subtrees.
    static void descendants(const Node& n, NodeList& out) {
        for (auto const& child : n.children()) {
            if (!visible(*child)) continue;
            out.push_back(child.get());
            descendants(*child, out);
        }
    }

    static NodeList siblings(const Node& n, bool following) {
        NodeList out;
        const Node* parent = n.parent();
        // Attributes and the top node have no siblings.
        if (!parent || n.type() == NodeType::Attribute) return out;
        NodeList all;
        visible_children(*parent, all);
        auto at = std::find(all.begin(), all.end(), &n);
        if (at == all.end()) return out;
        if (following) out.assign(at + 1, all.end());
        else out.assign(std::make_reverse_iterator(at), all.rend());
        return out;
    }

    // The nodes of an axis in its own order (reverse axes nearest first).
    static NodeList axis_nodes(const Node& n, Axis axis) {
        NodeList out;
        switch (axis) {
        case Axis::Self: out.push_back(&n); break;
        case Axis::Child: visible_children(n, out); break;
        case Axis::Attribute:
            for (auto const& a : n.attributes())
                if (!is_namespace_declaration(*a)) out.push_back(a.get());
            break;
        case Axis::Parent:
            if (n.parent()) out.push_back(n.parent());
            break;
        case Axis::Ancestor:
        case Axis::AncestorOrSelf:
            if (axis == Axis::AncestorOrSelf) out.push_back(&n);
            for (const Node* p = n.parent(); p; p = p->parent()) out.push_back(p);
            break;
        case Axis::Descendant: descendants(n, out); break;
        case Axis::DescendantOrSelf:
            out.push_back(&n);
            descendants(n, out);
            break;
        case Axis::FollowingSibling: out = siblings(n, true); break;
        case Axis::PrecedingSibling: out = siblings(n, false); break;
        case Axis::Following:
            // After an attribute come its element's contents.
            if (n.type() == NodeType::Attribute && n.parent()) descendants(*n.parent(), out);
            for (const Node* p = n.type() == NodeType::Attribute ? n.parent() : &n; p; p = p->parent())
                for (const Node* s : siblings(*p, true)) {
                    out.push_back(s);
                    descendants(*s, out);
                }
            break;
        case Axis::Preceding:
            // Each preceding sibling's descendants are added reversed, followed by the sibling
            // itself. This gives reverse document order, nearest first, and ancestors are left
            // out.
            for (const Node* p = n.type() == NodeType::Attribute ? n.parent() : &n; p; p = p->parent())
                for (const Node* s : siblings(*p, false)) {
                    NodeList inner;
                    descendants(*s, inner);
                    out.insert(out.end(), inner.rbegin(), inner.rend());
                    out.push_back(s);
                }
            break;
        case Axis::Namespace: break;  // namespace nodes are not modelled
        }
        return out;
    }

    // Predicates are applied one after another, and positions restart at 1 over the nodes that
    // survived the previous predicate. Positions follow the list's order, which is the axis order
    // inside a step. So preceding-sibling::*[1] is the immediately previous sibling. A numeric
    // result is a position test: [2] keeps only the second node.
    NodeList filter(NodeList list, const std::vector<ExprPtr>& predicates) {
        for (auto const& predicate : predicates) {
            NodeList kept;
            for (size_t i = 0; i < list.size(); ++i) {
                XPathValue v = evaluate(*predicate, *list[i], i + 1, list.size());
                bool keep = v.kind == XPathValue::Kind::Number ? v.number == double(i + 1) : to_boolean(v);
                if (keep) kept.push_back(list[i]);
            }
            list = std::move(kept);
        }
        return list;
    }

    NodeList path(const Expr& e, const Node& node, size_t position, size_t size) {
        NodeList current;
        // A filter expression must yield a node-set. Its own predicates see that set in document
        // order.
        if (e.filter) {
            XPathValue v = evaluate(*e.filter, node, position, size);
            if (v.kind != XPathValue::Kind::Nodes) throw XPathError("a path or predicate needs a node-set to work on");
            current = filter(std::move(v.nodes), e.filter_predicates);
        } else if (e.absolute) {
            // An absolute path starts at the topmost ancestor of the context, whatever type that
            // node has.
            const Node* top = &node;
            while (top->parent()) top = top->parent();
            current = {top};
        } else {
            current = {&node};
        }
        for (const Step& step : e.steps) {
            NodeList next;
            for (const Node* n : current) {
                NodeList matched;
                for (const Node* candidate : axis_nodes(*n, step.axis))
                    if (test_matches(step.test, *candidate, step.axis)) matched.push_back(candidate);
                matched = filter(std::move(matched), step.predicates);
                next.insert(next.end(), matched.begin(), matched.end());
            }
            // Results from all context nodes are merged, then put into document order with
            // duplicates removed before the next step.
            current = sorted(std::move(next));
        }
        return current;
    }

    // ---- functions ----

    XPathValue function(const Expr& e, const Node& node, size_t position, size_t size) {
        const std::u16string& name = e.text;
        size_t count = e.arguments.size();
        // Throws unless the argument count is within low..high.
        auto arity = [&](size_t low, size_t high) {
            if (count < low || count > high) throw XPathError("wrong number of arguments to " + to_utf8(name) + "()");
        };
        auto arg = [&](size_t k) { return evaluate(*e.arguments[k], node, position, size); };
        auto text_arg = [&](size_t k) { return to_text(arg(k)); };
        auto node_set_arg = [&](size_t k) {
            XPathValue v = arg(k);
            if (v.kind != XPathValue::Kind::Nodes) throw XPathError(to_utf8(name) + "() needs a node-set");
            return v.nodes;
        };
        // The optional node-set argument of the name functions: its first node, else the context.
        auto first_or_context = [&]() -> const Node* {
            arity(0, 1);
            if (count == 0) return &node;
            NodeList list = node_set_arg(0);
            return list.empty() ? nullptr : list.front();
        };
        auto context_text = [&] {
            arity(0, 1);
            return count == 0 ? string_value(node) : text_arg(0);
        };

        // The comma operator runs the arity check before the value is built.
        if (name == u"last") return arity(0, 0), number(double(size));
        if (name == u"position") return arity(0, 0), number(double(position));
        if (name == u"count") return arity(1, 1), number(double(node_set_arg(0).size()));
        if (name == u"name") {
            const Node* n = first_or_context();
            bool named = n && (n->type() == NodeType::Element || n->type() == NodeType::Attribute ||
                               n->type() == NodeType::ProcessingInstruction);
            return text(named ? n->name() : u"");
        }
        if (name == u"local-name") {
            const Node* n = first_or_context();
            bool named = n && (n->type() == NodeType::Element || n->type() == NodeType::Attribute ||
                               n->type() == NodeType::ProcessingInstruction);
            return text(named ? local_name(n->name()) : u"");
        }
        if (name == u"namespace-uri") {
            const Node* n = first_or_context();
            return text(n ? namespace_uri(*n) : u"");
        }
        if (name == u"string") return text(context_text());
        if (name == u"concat") {
            if (count < 2) throw XPathError("concat() needs at least two arguments");
            std::u16string out;
            for (size_t k = 0; k < count; ++k) out += text_arg(k);
            return text(out);
        }
        // An empty second argument makes both starts-with and contains true.
        if (name == u"starts-with") return arity(2, 2), boolean(text_arg(0).starts_with(text_arg(1)));
        if (name == u"contains") return arity(2, 2), boolean(text_arg(0).find(text_arg(1)) != std::u16string::npos);
        if (name == u"substring-before" || name == u"substring-after") {
            arity(2, 2);
            std::u16string s = text_arg(0), part = text_arg(1);
            // Uses the first occurrence. Example: substring-after("a=b=c", "=") gives "b=c", and a
            // missing part gives "".
            size_t at = s.find(part);
            if (at == std::u16string::npos) return text(u"");
            return text(name == u"substring-before" ? s.substr(0, at) : s.substr(at + part.size()));
        }
        if (name == u"substring") return arity(2, 3), text(substring(e, node, position, size));
        // Counts code points, so a character outside the BMP counts as 1.
        if (name == u"string-length") return number(double(code_points(context_text()).size()));
        if (name == u"normalize-space") {
            std::u16string out;
            // Runs of whitespace collapse to one space. Leading runs vanish because out is still
            // empty, and one trailing space is removed. Example: "  a \n b " gives "a b".
            for (char16_t c : context_text()) {
                if (!is_xml_space(c)) out += c;
                else if (!out.empty() && out.back() != u' ') out += u' ';
            }
            if (!out.empty() && out.back() == u' ') out.pop_back();
            return text(out);
        }
        if (name == u"translate") {
            arity(3, 3);
            std::u32string s = code_points(text_arg(0)), from = code_points(text_arg(1)), to = code_points(text_arg(2));
            std::u32string out;
            for (char32_t c : s) {
                // The first occurrence in from wins. A character whose index in from has no
                // counterpart in to is deleted. Example: translate("abc", "abc", "X") gives "X".
                size_t at = from.find(c);
                if (at == std::u32string::npos) out += c;
                else if (at < to.size()) out += to[at];
            }
            return text(from_code_points(out));
        }
        if (name == u"boolean") return arity(1, 1), boolean(to_boolean(arg(0)));
        if (name == u"not") return arity(1, 1), boolean(!to_boolean(arg(0)));
        if (name == u"true") return arity(0, 0), boolean(true);
        if (name == u"false") return arity(0, 0), boolean(false);
        if (name == u"number") return arity(0, 1), number(count == 0 ? text_number(string_value(node)) : to_number(arg(0)));
        if (name == u"sum") {
            arity(1, 1);
            double total = 0;
            // Each member's string value goes through text_number, so a single non-numeric member
            // makes the total NaN.
            for (const Node* n : node_set_arg(0)) total += text_number(string_value(*n));
            return number(total);
        }
        if (name == u"floor") return arity(1, 1), number(std::floor(to_number(arg(0))));
        if (name == u"ceiling") return arity(1, 1), number(std::ceil(to_number(arg(0))));
        if (name == u"round") return arity(1, 1), number(round_half_up(to_number(arg(0))));
        throw XPathError("unknown function " + to_utf8(name) + "()");
    }

    // Rounds halves towards positive infinity. Examples: 2.5 gives 3, -2.5 gives -2, and -0.3
    // gives -0.0, keeping the negative zero. NaN and infinities are returned unchanged.
    static double round_half_up(double x) {
        if (std::isnan(x) || std::isinf(x)) return x;
        if (x < 0 && x >= -0.5) return -0.0;
        return std::floor(x + 0.5);
    }

    // substring(s, start, length): the characters whose position p satisfies
    // round(start) <= p < round(start) + round(length).
    std::u16string substring(const Expr& e, const Node& node, size_t position, size_t size) {
        // Example: substring("12345", 1.5, 2.6) gives first = 2 and end = 2 + 3 = 5, so positions
        // 2 to 4 are kept, giving "234". A NaN start fails every comparison and yields "".
        std::u32string s = code_points(to_text(evaluate(*e.arguments[0], node, position, size)));
        double first = round_half_up(to_number(evaluate(*e.arguments[1], node, position, size)));
        double end = e.arguments.size() == 3
                         ? first + round_half_up(to_number(evaluate(*e.arguments[2], node, position, size)))
                         : std::numeric_limits<double>::infinity();
        std::u32string out;
        for (size_t p = 1; p <= s.size(); ++p)
            if (double(p) >= first && double(p) < end) out += s[p - 1];
        return from_code_points(out);
    }
};

}  // namespace

std::u16string string_value(const Node& node) { return node.text(); }

// Whole numbers below 1e15 in magnitude are written without a fraction, and -0 is written as "0".
// Everything else uses 15 significant digits: 1/3 gives "0.333333333333333" and 1e20 gives
// "1e+20".
std::u16string number_text(double number) {
    if (std::isnan(number)) return u"NaN";
    if (std::isinf(number)) return number > 0 ? u"Infinity" : u"-Infinity";
    char buffer[64];
    if (number == std::floor(number) && std::fabs(number) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", number == 0 ? 0.0 : number);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", number);
    return from_utf8(buffer);
}

// Every call parses the expression again and renumbers the context's whole tree.
XPathValue evaluate(const Node& context, std::u16string_view expression) {
    ExprPtr parsed = parse(expression);
    Evaluator evaluator(context);
    return evaluator.evaluate(*parsed, context, 1, 1);
}

NodeList select(const Node& context, std::u16string_view expression) {
    XPathValue v = evaluate(context, expression);
    // A result that is not a node-set throws, with the expression quoted in the message.
    if (v.kind != XPathValue::Kind::Nodes) throw XPathError("'" + to_utf8(expression) + "' selects no nodes");
    return v.nodes;
}

}  // namespace kv::xml
