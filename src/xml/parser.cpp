/*
 * Turns the bytes of an XML file into a Document, or into an error message with a line and column.
 * parse picks the encoding, a mark first and then the XML declaration, decodes the bytes and hands
 * the text to Parser. Parser normalises line breaks, checks every character, then walks the text
 * with a single cursor m_pos, appending nodes as it goes. Errors are thrown as SyntaxError from
 * fail and turned into text only in run, so any step can stop the parse at once. Elements are read
 * with an explicit stack bounded by k_max_depth rather than by recursion.
 */
#include "xml/parser.h"

#include "base/text.h"
#include "xml/encoding.h"

#include <cstdio>
#include <stdexcept>

namespace kv::xml {

namespace {

// Carries the offset into the normalised text, which position_text turns into a line and column.
struct SyntaxError : std::runtime_error {
    SyntaxError(size_t at, const std::string& what) : std::runtime_error(what), position(at) {}
    size_t position;
};

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Every unit from 0x80 up counts as a name character, so non-ASCII names pass with no finer check.
bool is_name_start(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

bool is_name_char(char16_t c) {
    return is_name_start(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Characters XML allows: tab, line feed, carriage return, and everything from the blank up
// except the two non-characters at the end of the basic plane.
bool is_allowed(char16_t c) { return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == 9 || c == 10 || c == 13; }

std::string quoted(std::u16string_view text) { return "'" + to_utf8(text) + "'"; }

// The encoding named in an XML declaration, read from bytes that are ASCII up to its end.
std::u16string declared_encoding(std::u16string_view declaration) {
    // Takes the first 'encoding' and the text between the next quote and the next quote of the
    // same kind; e.g. version="1.0" encoding='latin1' yields latin1. Any missing part gives an
    // empty name.
    size_t at = declaration.find(u"encoding");
    if (at == std::u16string_view::npos) return {};
    at = declaration.find_first_of(u"\"'", at);
    if (at == std::u16string_view::npos) return {};
    size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::u16string_view::npos) return {};
    return std::u16string(declaration.substr(at + 1, end - at - 1));
}

class Parser {
public:
    Parser(std::u16string text, Document& document) : m_text(std::move(text)), m_document(document) {}

    // Empty on success, else the error with its line and column.
    std::string run() {
        // Runs before parsing, so every position, error positions included, refers to text that
        // has line feeds only.
        normalise_line_breaks();
        try {
            parse_document();
            return {};
        } catch (const SyntaxError& e) {
            return position_text(e.position) + ": " + e.what();
        }
    }

private:
    std::u16string m_text;
    Document& m_document;
    size_t m_pos = 0;

    void parse_document() {
        // Rejects disallowed characters up front, so later steps see only allowed text; a
        // surrogate half passes only as part of a pair.
        for (size_t i = 0; i < m_text.size(); ++i)
            if (!is_allowed(m_text[i]) && !is_surrogate_pair_at(i))
                fail(i, "character U+" + hex(m_text[i]) + " is not allowed in XML");
        Node& root = *m_document.root;
        // The declaration is read only when '<?xml' at offset 0 is followed by a blank, so a
        // target such as xml-stylesheet is left to the loop as an ordinary instruction.
        if (starts_with(u"<?xml") && m_pos + 5 < m_text.size() && is_space(m_text[m_pos + 5])) parse_processing_instruction(root);
        bool seen_element = false, seen_doctype = false;
        while (m_pos < m_text.size()) {
            // Whitespace between top-level nodes is kept as text nodes rather than skipped.
            if (is_space(m_text[m_pos])) {
                size_t start = m_pos;
                while (m_pos < m_text.size() && is_space(m_text[m_pos])) ++m_pos;
                root.append(make_text(m_text.substr(start, m_pos - start)));
            } else if (starts_with(u"<!--")) {
                parse_comment(root);
            } else if (starts_with(u"<?")) {
                parse_processing_instruction(root);
            } else if (starts_with(u"<!DOCTYPE")) {
                if (seen_doctype || seen_element) fail(m_pos, "a document type declaration is only allowed once, before the root element");
                parse_doctype(root);
                seen_doctype = true;
            } else if (m_text[m_pos] == u'<' && !seen_element) {
                parse_element(root);
                seen_element = true;
            } else {
                fail(m_pos, seen_element ? "content after the root element" : "expected the root element");
            }
        }
        if (!seen_element) fail(m_pos, "the document has no root element");
    }

    std::string position_text(size_t at) const {
        size_t line = 1, column = 1;
        for (size_t i = 0; i < at && i < m_text.size(); ++i) {
            column = m_text[i] == u'\n' ? 1 : column + 1;
            line += m_text[i] == u'\n';
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    bool is_surrogate_pair_at(size_t i) const {
        char16_t c = m_text[i];
        if (c >= 0xD800 && c < 0xDC00) return i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 && m_text[i + 1] < 0xE000;
        if (c >= 0xDC00 && c < 0xE000) return i > 0 && m_text[i - 1] >= 0xD800 && m_text[i - 1] < 0xDC00;
        return false;
    }

    static std::string hex(char32_t c) {
        char buffer[16];
        snprintf(buffer, sizeof buffer, "%04X", unsigned(c));
        return buffer;
    }

    // Line breaks are read as line feeds; the kind the file used is kept for saving.
    void normalise_line_breaks() {
        // Each CR LF pair and each lone CR becomes one LF. The first break seen ('\r\n', '\r' or
        // '\n') becomes the document's line break, and a file without breaks keeps the Document
        // default.
        std::u16string out, first_break;
        out.reserve(m_text.size());
        for (size_t i = 0; i < m_text.size(); ++i) {
            if (m_text[i] == u'\r') {
                bool pair = i + 1 < m_text.size() && m_text[i + 1] == u'\n';
                if (first_break.empty()) first_break = pair ? u"\r\n" : u"\r";
                if (pair) ++i;
                out += u'\n';
            } else {
                if (m_text[i] == u'\n' && first_break.empty()) first_break = u"\n";
                out += m_text[i];
            }
        }
        m_text = std::move(out);
        if (!first_break.empty()) m_document.line_break = first_break;
    }

    [[noreturn]] void fail(size_t at, const std::string& what) const { throw SyntaxError(at, what); }

    // When m_pos equals the text's length, compare sees an empty remainder and reports a mismatch
    // for any non-empty prefix.
    bool starts_with(std::u16string_view prefix) const { return m_text.compare(m_pos, prefix.size(), prefix) == 0; }

    void expect(std::u16string_view token, const std::string& context) {
        if (!starts_with(token)) fail(m_pos, "expected " + quoted(token) + " " + context);
        m_pos += token.size();
    }

    void skip_spaces() {
        while (m_pos < m_text.size() && is_space(m_text[m_pos])) ++m_pos;
    }

    std::u16string read_name(const std::string& what) {
        if (m_pos >= m_text.size() || !is_name_start(m_text[m_pos])) fail(m_pos, "expected " + what);
        size_t start = m_pos;
        while (m_pos < m_text.size() && is_name_char(m_text[m_pos])) ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // The text up to `terminator`, which is consumed.
    std::u16string read_until(std::u16string_view terminator, const std::string& what) {
        // Leaves m_pos just past the terminator; an unclosed construct is reported where its
        // content began.
        size_t end = m_text.find(terminator, m_pos);
        if (end == std::u16string::npos) fail(m_pos, what + " is not closed with " + quoted(terminator));
        std::u16string content = m_text.substr(m_pos, end - m_pos);
        m_pos = end + terminator.size();
        return content;
    }

    void parse_comment(Node& parent) {
        size_t start = m_pos;
        m_pos += 4;
        std::u16string content = read_until(u"-->", "a comment");
        // Rejects '--' anywhere in the content and a trailing '-', which would form '--->' with
        // the closing marker.
        if (content.find(u"--") != std::u16string::npos || (!content.empty() && content.back() == u'-'))
            fail(start, "'--' is not allowed inside a comment");
        parent.append(std::make_unique<Node>(NodeType::Comment, u"#comment", std::move(content)));
    }

    void parse_processing_instruction(Node& parent) {
        size_t start = m_pos;
        m_pos += 2;
        std::u16string target = read_name("a processing instruction target");
        // A target spelled 'xml' in any case is refused unless it is the lowercase declaration at
        // offset 0, which is where parse_document reads it.
        if (upper(target) == u"XML" && (start != 0 || target != u"xml"))
            fail(start, "the XML declaration is only allowed at the very start");
        // The target must be followed by a blank or directly by '?>', so '<?a"b?>' is refused.
        if (m_pos < m_text.size() && !is_space(m_text[m_pos]) && !starts_with(u"?>"))
            fail(m_pos, "expected a blank after the processing instruction target");
        skip_spaces();
        std::u16string data = read_until(u"?>", "a processing instruction");
        parent.append(std::make_unique<Node>(NodeType::ProcessingInstruction, std::move(target), std::move(data)));
    }

    void parse_doctype(Node& parent) {
        size_t start = m_pos;
        // Skips '<!DOCTYPE'; the stored value is everything after those nine characters up to the
        // closing '>', the root name and the blank before it included.
        m_pos += 9;
        skip_spaces();
        std::u16string name = read_name("the document type's root name");
        // The internal subset may hold '>' inside brackets and quotes; the declaration is kept
        // as written and not interpreted.
        char16_t quote = 0;
        int brackets = 0;
        for (; m_pos < m_text.size(); ++m_pos) {
            char16_t c = m_text[m_pos];
            // Brackets are counted only outside quotes, so a '>' inside a quoted literal or inside
            // [...] does not end the declaration.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'[') {
                ++brackets;
            } else if (c == u']') {
                --brackets;
            } else if (c == u'>' && brackets <= 0) {
                std::u16string declaration = m_text.substr(start + 9, m_pos - start - 9);
                ++m_pos;
                parent.append(std::make_unique<Node>(NodeType::DocumentType, std::move(name), std::move(declaration)));
                return;
            }
        }
        fail(start, "the document type declaration is not closed");
    }

    // A reference after '&': one of the five predefined entities or a character reference.
    void read_reference(std::u16string& out) {
        // The name must end in ';' within twelve characters, which bounds both the search and the
        // digits read.
        size_t start = m_pos++;
        size_t end = m_text.find(u';', m_pos);
        if (end == std::u16string::npos || end - m_pos > 12) fail(start, "'&' must start a reference ending in ';' (write '&amp;' for '&')");
        std::u16string name = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        static constexpr std::pair<std::u16string_view, char16_t> k_entities[] = {
            {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
        for (auto const& [entity, c] : k_entities)
            if (name == entity) {
                out += c;
                return;
            }
        if (name.size() < 2 || name[0] != u'#') fail(start, "unknown entity " + quoted(u"&" + name + u";"));
        // Only a lowercase 'x' selects hexadecimal; e.g. '&#x41;' reads the digits '41' as 0x41,
        // 'A', while '&#X41;' fails on the 'X'.
        bool is_hex = name[1] == u'x';
        std::u16string digits = name.substr(is_hex ? 2 : 1);
        char32_t code = 0;
        for (char16_t d : digits) {
            int value = d >= u'0' && d <= u'9' ? d - u'0'
                      : is_hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                      : is_hex && d >= u'A' && d <= u'F' ? d - u'A' + 10 : -1;
            if (value < 0) fail(start, "bad character reference " + quoted(u"&" + name + u";"));
            code = code * (is_hex ? 16 : 10) + value;
            // Stops adding digits once past U+10FFFF, so a long run of digits cannot wrap char32_t
            // back under the limit.
            if (code > 0x10FFFF) break;
        }
        // Empty digits, surrogate values and disallowed control characters fail; every value from
        // U+10000 to U+10FFFF is allowed.
        bool allowed = !digits.empty() && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000) &&
                       (code >= 0x10000 || is_allowed(char16_t(code)));
        if (!allowed) fail(start, "character reference " + quoted(u"&" + name + u";") + " names no allowed character");
        // Values from U+10000 become a surrogate pair: &#x1F600; gives 0xF600 after the
        // subtraction, then 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }

    std::u16string read_attribute_value() {
        if (m_pos >= m_text.size() || (m_text[m_pos] != u'"' && m_text[m_pos] != u'\'')) fail(m_pos, "expected a quoted attribute value");
        char16_t quote = m_text[m_pos++];
        std::u16string value;
        while (true) {
            if (m_pos >= m_text.size()) fail(m_pos, "an attribute value is not closed");
            char16_t c = m_text[m_pos];
            if (c == quote) break;
            if (c == u'<') fail(m_pos, "'<' is not allowed in an attribute value");
            // A reference is expanded without the blank substitution below, so '&#10;' keeps its
            // line feed while a literal one becomes a blank.
            if (c == u'&') {
                read_reference(value);
                continue;
            }
            value += c == u'\t' || c == u'\n' ? u' ' : c;  // attribute values read blanks for line breaks and tabs
            ++m_pos;
        }
        ++m_pos;
        return value;
    }

    // The start tag at m_pos; true when it was an empty-element tag.
    bool parse_start_tag(Node& element) {
        while (true) {
            // Records whether a blank came before this token, since a further attribute must be
            // separated by one from the element name or from the previous value.
            bool spaced = m_pos < m_text.size() && is_space(m_text[m_pos]);
            skip_spaces();
            if (starts_with(u"/>")) {
                m_pos += 2;
                return true;
            }
            if (starts_with(u">")) {
                ++m_pos;
                return false;
            }
            if (!spaced) fail(m_pos, "expected '>', '/>' or a blank before the next attribute of " + quoted(element.name()));
            size_t at = m_pos;
            std::u16string name = read_name("an attribute name or the end of the tag of " + quoted(element.name()));
            skip_spaces();
            expect(u"=", "after attribute " + quoted(name));
            skip_spaces();
            std::u16string value = read_attribute_value();
            // The duplicate check runs only after the value is read, and it reports the position
            // of the second name.
            if (element.attribute(name)) fail(at, "attribute " + quoted(name) + " appears twice");
            element.set_attribute(name, std::move(value));
        }
    }

    Node& open_element(Node& parent) {
        ++m_pos;
        // Reads the name right after '<'; a blank there fails, because read_name needs a name
        // start character.
        Node& element = parent.append_element(read_name("an element name after '<'"));
        return element;
    }

    // The element at m_pos and all its content, without recursion.
    void parse_element(Node& parent) {
        // open holds the elements whose end tag is still awaited. An empty-element tag is never
        // pushed, so a root written '<a/>' skips the loop entirely.
        std::vector<Node*> open;
        Node& first = open_element(parent);
        if (!parse_start_tag(first)) open.push_back(&first);
        std::u16string text;
        // Character data, with references already expanded, collects in text and becomes one text
        // node of the innermost open element when the next markup starts.
        auto flush_text = [&] {
            if (!text.empty()) open.back()->append(make_text(std::move(text)));
            text.clear();
        };
        while (!open.empty()) {
            if (m_pos >= m_text.size()) fail(m_pos, "element " + quoted(open.back()->name()) + " is not closed");
            char16_t c = m_text[m_pos];
            if (c == u'&') {
                read_reference(text);
                continue;
            }
            if (c != u'<') {
                if (starts_with(u"]]>")) fail(m_pos, "']]>' is not allowed in text");
                text += c;
                ++m_pos;
                continue;
            }
            flush_text();
            if (starts_with(u"</")) {
                size_t at = m_pos;
                m_pos += 2;
                std::u16string name = read_name("an element name after '</'");
                skip_spaces();
                expect(u">", "to close the end tag of " + quoted(name));
                // An end tag must name exactly the innermost open element; e.g. '<a><b></a>' fails
                // on '</a>' against 'b'.
                if (name != open.back()->name())
                    fail(at, "end tag " + quoted(name) + " does not match start tag " + quoted(open.back()->name()));
                open.pop_back();
            } else if (starts_with(u"<!--")) {
                parse_comment(*open.back());
            } else if (starts_with(u"<![CDATA[")) {
                m_pos += 9;
                // CDATA content is kept verbatim as its own node, with no reference expansion and
                // no ']]>' check.
                open.back()->append(std::make_unique<Node>(NodeType::CData, u"#cdata-section", read_until(u"]]>", "a CDATA section")));
            } else if (starts_with(u"<?")) {
                parse_processing_instruction(*open.back());
            } else if (starts_with(u"<!")) {
                fail(m_pos, "unexpected declaration inside an element");
            } else {
                // Depth is checked before each nested element is opened, so very deep nesting
                // fails with an error instead of growing open without bound.
                if (open.size() >= size_t(k_max_depth)) fail(m_pos, "elements are nested too deeply");
                Node& element = open_element(*open.back());
                if (!parse_start_tag(element)) open.push_back(&element);
            }
        }
    }
};

// The encoding to decode with: a byte order mark wins, then the declaration.
std::string choose_encoding(std::string_view bytes, const Sniffed& sniffed, std::string& error) {
    // A mark, or UTF-16 seen from '<?' without one, decides at once; only UTF-8 without a mark
    // consults the declaration.
    if (sniffed.mark_length > 0 || sniffed.encoding != "UTF-8") return sniffed.encoding;
    if (bytes.substr(0, 5) != "<?xml") return "UTF-8";
    size_t end = bytes.find("?>");
    if (end == std::string_view::npos) return "UTF-8";
    // The bytes up to '?>' are read as UTF-8, which is exact while they are ASCII, as
    // declared_encoding expects.
    std::u16string declared = declared_encoding(from_utf8(bytes.substr(0, end)));
    if (declared.empty()) return "UTF-8";
    auto canonical = canonical_encoding(declared);
    if (!canonical) {
        // An unsupported name is the only case here that sets error; parse then returns before
        // using the empty encoding.
        error = "unsupported encoding " + quoted(declared);
        return {};
    }
    // A UTF-16 declaration in a file without a byte order mark and read as bytes is a lie.
    return *canonical == "UTF-16" || *canonical == "UTF-16BE" ? "UTF-8" : *canonical;
}

}  // namespace

ParseResult parse(std::string_view bytes) {
    ParseResult result;
    Sniffed sniffed = sniff_encoding(bytes);
    std::string encoding = choose_encoding(bytes, sniffed, result.error);
    if (!result.error.empty()) return result;
    // Decoding starts after the mark, so the mark never appears as a character of the text.
    auto text = decode(bytes.substr(sniffed.mark_length), encoding);
    if (!text) {
        result.error = "the bytes are not valid " + encoding;
        return result;
    }
    // UTF-16 found from '<?' without a mark is recorded with byte_order_mark false.
    result.document.encoding = encoding;
    result.document.byte_order_mark = sniffed.mark_length > 0;
    result.error = Parser(std::move(*text), result.document).run();
    // After an error, resetting to a fresh Document discards the half-built tree and the recorded
    // encoding.
    if (!result.ok()) result.document = Document{};
    return result;
}

}  // namespace kv::xml
