/*
 * Answers queries on a parsed XML document, each as a single string. xml_file_setting walks an
 * element path by name from the root and joins the attributes or texts of the last level.
 * evaluate_xpath_query runs XPath expressions separated by '+', each against the first node the
 * one before it selected, and joins the part of each final node chosen by a numeric mode. Both
 * join with the $NEWLINE$ token, and element text has its line breaks replaced by that token.
 */
#include "statements/xml_queries.h"

#include "base/numbers.h"
#include "base/text.h"
#include "xml/writer.h"
#include "xml/xml_edit.h"
#include "xml/xpath.h"

namespace kv::statements {

namespace {

constexpr std::u16string_view k_line_break_token = u"$NEWLINE$";

std::u16string with_tokens(std::u16string text) {
    // CRLF becomes LF first, so each CRLF yields one token and not two.
    return replace_all(replace_all(text, u"\r\n", u"\n"), u"\n", k_line_break_token);
}

std::u16string trim_end(std::u16string_view text) {
    // Only spaces are trimmed, not tabs or line breaks.
    size_t end = text.find_last_not_of(u' ');
    return std::u16string(end == std::u16string_view::npos ? std::u16string_view() : text.substr(0, end + 1));
}

std::u16string trim_start(std::u16string_view text) {
    size_t start = text.find_first_not_of(u' ');
    return std::u16string(start == std::u16string_view::npos ? std::u16string_view() : text.substr(start));
}

// What a selected node contributes, by the query's mode.
std::u16string node_part(const xml::Node& node, int mode) {
    // 0 gives the node's markup, 1 its name, 2 its value (empty for elements and documents), 3 its
    // text; any other mode gives empty.
    switch (mode) {
    case 0: return xml::xml_text(node);
    case 1: return node.name();
    case 2: return node.type() == xml::NodeType::Element || node.type() == xml::NodeType::Document ? u"" : node.value();
    case 3: return node.text();
    default: return {};
    }
}

}  // namespace

std::u16string xml_file_setting(const xml::Document& document, std::u16string_view element_path,
                                std::u16string_view attribute) {
    std::vector<std::u16string> names = xml::element_path(element_path);
    const xml::Node* root = document.root->document_element();
    // The first name must be the root element's own name; otherwise the result is empty.
    if (names.empty() || !root || root->name() != names.front()) return {};
    std::vector<const xml::Node*> selected{root};
    const xml::Node* current = root;
    for (size_t level = 1; level < names.size(); ++level) {
        std::vector<const xml::Node*> matches;
        for (const xml::Node* child : current->child_elements())
            if (child->name() == names[level]) matches.insert(matches.begin(), child);  // last match first
        if (level + 1 < names.size()) {
            if (matches.empty()) return {};
            current = matches.back();  // the first in document order
        } else {
            // A path of one name never reaches this point, so the root alone stays selected.
            selected = std::move(matches);
        }
    }
    std::u16string result;
    bool first = true;
    for (const xml::Node* element : selected) {
        std::u16string piece;
        if (!attribute.empty()) {
            const xml::Node* a = element->attribute(attribute);
            // Elements lacking the attribute are skipped and add no separator.
            if (!a) continue;
            piece = a->value();
        } else {
            piece = with_tokens(element->text());
        }
        if (!first) result += k_line_break_token;
        result += piece;
        first = false;
    }
    return result;
}

std::u16string evaluate_xpath_query(const xml::Document& document, std::u16string_view query, std::u16string_view mode_text) {
    const xml::Node* context = document.root->document_element();
    std::u16string rest(query);
    xml::NodeList selected;
    while (true) {
        size_t plus = rest.find(u'+');
        // Each expression has its ending spaces trimmed, except the last; the remaining text has
        // its leading spaces trimmed.
        std::u16string expression = plus == std::u16string::npos ? rest : trim_end(std::u16string_view(rest).substr(0, plus));
        selected = context ? xml::select(*context, expression) : xml::NodeList{};
        if (plus == std::u16string::npos) break;
        rest = trim_start(std::u16string_view(rest).substr(plus + 1));
        // The next expression runs against the first node selected so far. With none, every later
        // selection is empty.
        context = selected.empty() ? nullptr : selected.front();
    }
    std::u16string result;
    for (size_t i = 0; i < selected.size(); ++i) {
        if (i) result += k_line_break_token;
        // An unknown mode still emits the separators, so two nodes give just "$NEWLINE$".
        result += node_part(*selected[i], to_int32(mode_text));
    }
    return result;
}

}  // namespace kv::statements
