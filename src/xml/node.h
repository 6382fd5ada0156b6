// The XML document model: a tree of nodes that keeps everything the input held (whitespace,
// comments, processing instructions, the document type) so that a document saved unchanged
// reads as it was loaded.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xml {

enum class NodeType { Document, Element, Attribute, Text, CData, Comment, ProcessingInstruction, DocumentType };

class Node {
public:
    Node(NodeType type, std::u16string name, std::u16string value = {});
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType type() const { return m_type; }
    // Elements and attributes: their qualified name as written; processing instructions: the
    // target; the document type: the root name; other kinds: "#text", "#cdata-section",
    // "#comment", "#document".
    const std::u16string& name() const { return m_name; }
    // Attributes: the value; text, comments, processing instructions: their content; the
    // document type: its declaration text after the root name. Empty for the other kinds.
    const std::u16string& value() const { return m_value; }
    void set_value(std::u16string value) { m_value = std::move(value); }
    Node* parent() const { return m_parent; }

    const std::vector<std::unique_ptr<Node>>& children() const { return m_children; }
    const std::vector<std::unique_ptr<Node>>& attributes() const { return m_attributes; }

    Node& append(std::unique_ptr<Node> child);
    Node& insert_before(std::unique_ptr<Node> child, const Node* before);
    Node& append_element(std::u16string name);
    // Removes and hands back a child of this node.
    std::unique_ptr<Node> remove(const Node& child);
    void clear_children() { m_children.clear(); }

    Node* attribute(std::u16string_view name) const;
    void set_attribute(std::u16string_view name, std::u16string value);
    bool remove_attribute(std::u16string_view name);
    void clear_attributes() { m_attributes.clear(); }

    // The concatenated text and CDATA content of the node and its descendants; for an
    // attribute, comment or processing instruction its value.
    std::u16string text() const;
    // Replaces the element's children by one text node (none for an empty text).
    void set_text(std::u16string text);

    // Documents only: the single element child, or nullptr.
    Node* document_element() const;
    // Documents only: replaces the document element (or appends one).
    Node& replace_document_element(std::u16string name);

    // Child elements only, in document order.
    std::vector<Node*> child_elements() const;

private:
    NodeType m_type;
    std::u16string m_name;
    std::u16string m_value;
    Node* m_parent = nullptr;
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Node>> m_attributes;
};

std::unique_ptr<Node> make_document();
std::unique_ptr<Node> make_element(std::u16string name);
std::unique_ptr<Node> make_text(std::u16string text);

// A loaded document together with how its bytes were encoded, so saving writes them back the
// same way.
struct Document {
    std::unique_ptr<Node> root = make_document();
    std::string encoding = "UTF-8";  // canonical name of the byte encoding
    bool byte_order_mark = false;
    std::u16string line_break = u"\r\n";  // how the file broke its lines; new documents use CR LF
};

}  // namespace kv::xml
