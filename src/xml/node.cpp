/*
 * Implements the node tree. Each node owns its children and attributes through vectors of
 * unique_ptr, and each way of adding one sets its parent pointer. Removing a child hands ownership
 * back and clears that pointer. text() gathers content recursively, and the document helpers find
 * or swap the first element child while leaving comments, whitespace and other top-level nodes in
 * place.
 */
#include "xml/node.h"

#include <algorithm>

namespace kv::xml {

Node::Node(NodeType type, std::u16string name, std::u16string value)
    : m_type(type), m_name(std::move(name)), m_value(std::move(value)) {}

Node& Node::append(std::unique_ptr<Node> child) {
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return *m_children.back();
}

// When before is null or not a child, find_if stops at the end, so the child is appended.
Node& Node::insert_before(std::unique_ptr<Node> child, const Node* before) {
    auto at = std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == before; });
    child->m_parent = this;
    return **m_children.insert(at, std::move(child));
}

Node& Node::append_element(std::u16string name) { return append(make_element(std::move(name))); }

// Returns nullptr and changes nothing when child is not a direct child of this node.
std::unique_ptr<Node> Node::remove(const Node& child) {
    auto at = std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == &child; });
    if (at == m_children.end()) return nullptr;
    std::unique_ptr<Node> removed = std::move(*at);
    m_children.erase(at);
    removed->m_parent = nullptr;
    return removed;
}

Node* Node::attribute(std::u16string_view name) const {
    for (auto const& a : m_attributes)
        if (a->name() == name) return a.get();
    return nullptr;
}

// An existing attribute keeps its position and only its value changes, so attribute order survives
// an update.
void Node::set_attribute(std::u16string_view name, std::u16string value) {
    if (Node* existing = attribute(name)) {
        existing->set_value(std::move(value));
        return;
    }
    auto added = std::make_unique<Node>(NodeType::Attribute, std::u16string(name), std::move(value));
    added->m_parent = this;
    m_attributes.push_back(std::move(added));
}

bool Node::remove_attribute(std::u16string_view name) {
    auto at = std::find_if(m_attributes.begin(), m_attributes.end(), [&](const auto& a) { return a->name() == name; });
    if (at == m_attributes.end()) return false;
    m_attributes.erase(at);
    return true;
}

namespace {

// Skips comments, processing instructions and the document type; nested elements add their text in
// document order, e.g. <a>x<b>y</b>z</a> gives 'xyz'.
void append_text(const Node& node, std::u16string& out) {
    for (auto const& child : node.children()) {
        if (child->type() == NodeType::Text || child->type() == NodeType::CData)
            out += child->value();
        else if (child->type() == NodeType::Element)
            append_text(*child, out);
    }
}

}  // namespace

std::u16string Node::text() const {
    switch (m_type) {
    case NodeType::Document:
    case NodeType::Element: {
        std::u16string out;
        append_text(*this, out);
        return out;
    }
    case NodeType::DocumentType: return {};
    default: return m_value;
    }
}

// Drops every child, nested elements and comments included.
void Node::set_text(std::u16string text) {
    m_children.clear();
    if (!text.empty()) append(make_text(std::move(text)));
}

Node* Node::document_element() const {
    for (auto const& child : m_children)
        if (child->type() == NodeType::Element) return child.get();
    return nullptr;
}

// The new element takes the old one's place among the surrounding comments and whitespace, and
// only then is the old one removed and destroyed.
Node& Node::replace_document_element(std::u16string name) {
    Node* old = document_element();
    Node& added = insert_before(make_element(std::move(name)), old);  // at the end when there is none
    if (old) remove(*old);
    return added;
}

std::vector<Node*> Node::child_elements() const {
    std::vector<Node*> out;
    for (auto const& child : m_children)
        if (child->type() == NodeType::Element) out.push_back(child.get());
    return out;
}

std::unique_ptr<Node> make_document() { return std::make_unique<Node>(NodeType::Document, u"#document"); }
std::unique_ptr<Node> make_element(std::u16string name) {
    return std::make_unique<Node>(NodeType::Element, std::move(name));
}
std::unique_ptr<Node> make_text(std::u16string text) {
    return std::make_unique<Node>(NodeType::Text, u"#text", std::move(text));
}

}  // namespace kv::xml
