/*
 * Turns a node tree back into UTF-16 XML text and then into bytes. save first takes the output
 * encoding from the document's XML declaration (output_encoding). It then checks with markup_fits
 * that every name and literal section can be written in that encoding, and falls back to UTF-8
 * when one cannot, telling the Writer to rewrite the declaration to match. The Writer walks the
 * tree recursively from the node it is given and appends everything to one buffer that take()
 * hands over at the end. On the way it escapes text and attribute values, writes characters the
 * encoding lacks as numeric character references, and swaps model line feeds for the document's
 * line break.
 */
#include "xml/writer.h"

#include "xml/encoding.h"

namespace kv::xml {

namespace {

// An empty Text node counts as whitespace-only because the loop finds nothing to refuse. CDATA
// never counts, so reformatting keeps it.
bool whitespace_only(const Node& node) {
    if (node.type() != NodeType::Text) return false;
    for (char16_t c : node.value())
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
    return true;
}

// The XML declaration's data with its encoding pseudo-attribute naming `encoding`: replaced
// where it stands, or added after the version.
std::u16string with_encoding(const std::u16string& data, const std::u16string& encoding) {
    // Example: with data version="1.0" encoding='ISO-8859-1' and the name UTF-8, open and close
    // are the two single quotes, so the result is version="1.0" encoding='UTF-8'. The original
    // quote kind is kept because only the text between the quotes is swapped.
    size_t at = data.find(u"encoding");
    if (at != std::u16string::npos) {
        size_t open = data.find_first_of(u"\"'", at);
        size_t close = open == std::u16string::npos ? open : data.find(data[open], open + 1);
        if (close != std::u16string::npos) return data.substr(0, open + 1) + encoding + data.substr(close);
    }
    // version_end is the quote that closes the first quoted value, for example the second quote of
    // version="1.0". The new pseudo-attribute goes right after it, so anything that follows keeps
    // its place.
    size_t version_end = data.find_first_of(u"\"'", data.find_first_of(u"\"'") + 1);
    if (data.starts_with(u"version") && version_end != std::u16string::npos)
        return data.substr(0, version_end + 1) + u" encoding=\"" + encoding + u"\"" + data.substr(version_end + 1);
    // Data that does not start with version gets the pseudo-attribute at its end.
    return data + u" encoding=\"" + encoding + u"\"";
}

// Holds the layout choices and the output buffer for one save or one xml_text call. node() is the
// single entry point, and every other method appends to m_out.
class Writer {
public:
    Writer(Layout layout, Whitespace whitespace, std::u16string line_break, std::string encoding)
        : m_layout(layout), m_drop_blank_text(layout != Layout::AsLoaded && whitespace == Whitespace::Drop),
          m_line_break(std::move(line_break)), m_encoding(std::move(encoding)) {}

    // Moves the buffer out. Call it once, after the whole tree has been written.
    std::u16string take() { return std::move(m_out); }
    // The encoding the XML declaration is to name, when it must change.
    void declare(std::u16string encoding) { m_declared_encoding = std::move(encoding); }

    void node(const Node& n, int depth) {
        switch (n.type()) {
        case NodeType::Document: document(n); break;
        case NodeType::Element: element(n, depth); break;
        case NodeType::Attribute: attribute(n); break;
        case NodeType::Text: escaped(n.value(), Escape::Text); break;
        case NodeType::CData: m_out += u"<![CDATA[" + breaks(n.value()) + u"]]>"; break;
        case NodeType::Comment: m_out += u"<!--" + breaks(n.value()) + u"-->"; break;
        case NodeType::ProcessingInstruction: {
            // Children of the document node are written with depth 0, but the children of an
            // element are written with depth + 1. So only a declaration outside the root element
            // is rewritten.
            std::u16string data = depth == 0 && n.name() == u"xml" && !m_declared_encoding.empty()
                                      ? with_encoding(n.value(), m_declared_encoding) : n.value();
            // A processing instruction without data comes out as <?name?>. Data is separated from
            // the target by exactly one space.
            m_out += u"<?" + n.name() + (data.empty() ? u"" : u" " + breaks(data)) + u"?>";
            break;
        }
        // No space is added after the keyword, so the stored value is written immediately after
        // DOCTYPE.
        case NodeType::DocumentType: m_out += u"<!DOCTYPE" + breaks(n.value()) + u">"; break;
        }
    }

private:
    enum class Escape { Text, Attribute };
    Layout m_layout;
    bool m_drop_blank_text;
    std::u16string m_line_break;
    std::string m_encoding;
    std::u16string m_declared_encoding;  // empty: the declaration stays as loaded
    std::u16string m_out;

    // Comments, CDATA and PI data cannot hold character references, so their line feeds become the
    // document's line break literally. Example: with CR LF, "a\nb" becomes "a\r\nb".
    std::u16string breaks(const std::u16string& text) const {
        if (m_line_break == u"\n") return text;
        std::u16string out;
        for (char16_t c : text) out += c == u'\n' ? m_line_break : std::u16string(1, c);
        return out;
    }

    // Writes a decimal reference. Example: U+20AC becomes &#8364;.
    void reference(char32_t c) { m_out += u"&#" + to_u16(std::to_string(unsigned(c))) + u";"; }

    static std::u16string to_u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

    // A high surrogate followed by another unit is combined into one code point, e.g. D83D DE00
    // gives 0x1F600. The pair is then written either as both units or as one reference, and the
    // low unit is skipped.
    void escaped(const std::u16string& text, Escape mode) {
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            char32_t code = c;
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
                code = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // A carriage return is always written as &#13;, so that a reader's line-break
            // normalization cannot turn it into a line feed. Tab and line feed inside attribute
            // values become references, because XML attribute-value normalization would otherwise
            // read them back as spaces. In text, a line feed becomes the document's line break.
            switch (c) {
            case u'&': m_out += u"&amp;"; continue;
            case u'<': m_out += u"&lt;"; continue;
            case u'>': m_out += mode == Escape::Text ? u"&gt;" : u">"; continue;
            case u'"': m_out += mode == Escape::Attribute ? u"&quot;" : u"\""; continue;
            case u'\r': m_out += u"&#13;"; continue;
            case u'\t': m_out += mode == Escape::Attribute ? u"&#9;" : u"\t"; continue;
            case u'\n': m_out += mode == Escape::Attribute ? u"&#10;" : m_line_break; continue;
            default: break;
            }
            // Everything that reaches this point is written literally unless the output encoding
            // cannot hold it.
            if (!can_encode(code, m_encoding)) {
                reference(code);
            } else {
                m_out += c;
                if (code >= 0x10000) m_out += text[i + 1];
            }
            if (code >= 0x10000) ++i;
        }
    }

    void attribute(const Node& a) {
        m_out += a.name() + u"=\"";
        escaped(a.value(), Escape::Attribute);
        m_out += u"\"";
    }

    // Starts a new line with two blanks per level. Example: depth 2 gives the line break followed
    // by four spaces.
    void indent(int depth) {
        m_out += m_line_break;
        m_out.append(size_t(depth) * 2, u' ');
    }

    // When blank text is dropped, an element whose only children were whitespace text ends up with
    // no children and is written as a self-closing tag.
    std::vector<const Node*> written_children(const Node& n) const {
        std::vector<const Node*> out;
        for (auto const& child : n.children())
            if (!m_drop_blank_text || !whitespace_only(*child)) out.push_back(child.get());
        return out;
    }

    // Outside the root element whitespace is no content: reformatting puts each node on a line.
    void document(const Node& n) {
        // With any layout other than AsLoaded, whitespace text at the top level is dropped no
        // matter what the Whitespace setting says. Each remaining node is put on its own line, and
        // the file ends with one more line break.
        bool reformat = m_layout != Layout::AsLoaded, first = true;
        for (auto const& child : n.children()) {
            if (reformat && whitespace_only(*child)) continue;
            if (reformat && !first) m_out += m_line_break;
            node(*child, 0);
            first = false;
        }
        if (reformat && !first) m_out += m_line_break;
    }

    // Attributes are written in their stored order, each preceded by a single space.
    void element(const Node& n, int depth) {
        m_out += u"<" + n.name();
        for (auto const& a : n.attributes()) {
            m_out += u" ";
            attribute(*a);
        }
        std::vector<const Node*> children = written_children(n);
        // An element whose children were all dropped, or that never had any, comes out as <name/>.
        // So <a></a> is saved as <a/>.
        if (children.empty()) {
            m_out += u"/>";
            return;
        }
        m_out += u">";
        // Mixed content keeps its text where it stands; only element-only content is indented.
        bool indented = m_layout == Layout::Indented;
        for (const Node* child : children)
            if (child->type() == NodeType::Text || child->type() == NodeType::CData) indented = false;
        for (const Node* child : children) {
            if (indented) indent(depth + 1);
            node(*child, depth + 1);
        }
        // Under indentation, the closing tag goes on its own line at the element's own depth.
        if (indented) indent(depth);
        m_out += u"</" + n.name() + u">";
    }
};

// The encoding the document's declaration names, when it is one we can write.
std::string output_encoding(const Document& document) {
    // Only the first xml processing instruction among the document's children is examined, because
    // each path through it ends with break or return. Without one, or without a readable encoding
    // value, the encoding the file was read in is used.
    for (auto const& child : document.root->children()) {
        if (child->type() != NodeType::ProcessingInstruction || child->name() != u"xml") continue;
        const std::u16string& data = child->value();
        size_t at = data.find(u"encoding");
        if (at == std::u16string::npos) break;
        at = data.find_first_of(u"\"'", at);
        size_t end = at == std::u16string::npos ? at : data.find(data[at], at + 1);
        if (end == std::u16string::npos) break;
        if (auto canonical = canonical_encoding(data.substr(at + 1, end - at - 1))) {
            // A declared UTF-16 keeps the byte order the file had.
            if (*canonical == "UTF-16" && document.encoding == "UTF-16BE") return document.encoding;
            return *canonical;
        }
        break;
    }
    return document.encoding;
}

// Whether every name, comment, processing instruction and CDATA section fits the encoding:
// those cannot be written as character references.
bool markup_fits(const Node& node, const std::string& encoding) {
    // Checks one UTF-16 unit at a time.
    auto fits = [&](const std::u16string& text) {
        for (char16_t c : text)
            if (!can_encode(c, encoding)) return false;
        return true;
    };
    bool literal = node.type() == NodeType::Comment || node.type() == NodeType::CData ||
                   node.type() == NodeType::ProcessingInstruction || node.type() == NodeType::DocumentType;
    // Text and attribute values are not checked here, because escaped() can write any character
    // they hold as a reference. The recursion is as deep as the tree's nesting.
    if ((node.type() != NodeType::Text && !fits(node.name())) || (literal && !fits(node.value()))) return false;
    for (auto const& a : node.attributes())
        if (!fits(a->name())) return false;
    for (auto const& child : node.children())
        if (!markup_fits(*child, encoding)) return false;
    return true;
}

}  // namespace

std::u16string xml_text(const Node& node) {
    // Fixed to UTF-8 with line feeds, so no character is referenced for lack of encoding, and line
    // feeds stay as they are in the model.
    Writer writer(Layout::AsLoaded, Whitespace::Keep, u"\n", "UTF-8");
    writer.node(node, 0);
    return writer.take();
}

std::string save(const Document& document, Layout layout, Whitespace whitespace) {
    std::string encoding = output_encoding(document);
    // Markup the declared encoding cannot hold would be lost: the file is then written in
    // UTF-8 and its declaration says so.
    bool switched = !markup_fits(*document.root, encoding);
    if (switched) encoding = "UTF-8";
    // The Writer is given the possibly switched encoding, so references are decided against the
    // encoding the bytes will actually use.
    Writer writer(layout, whitespace, document.line_break, encoding);
    if (switched) writer.declare(u"UTF-8");
    writer.node(*document.root, 0);
    // A byte order mark is asked for with every non-UTF-8 encoding, and with UTF-8 only if the
    // loaded file had one. The starts_with check then limits it to encodings named UTF..., so an
    // encoding such as ISO-8859-1 never gets one.
    bool mark = encoding != "UTF-8" || document.byte_order_mark;
    return encode(writer.take(), encoding, mark && (encoding.starts_with("UTF")));
}

}  // namespace kv::xml
