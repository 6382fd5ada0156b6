// "Get XML File Settings" and "Evaluate XPath Query" on a loaded document.
#pragma once

#include "xml/node.h"

#include <string>
#include <string_view>

namespace kv::statements {

// Walks the element path (names between backslashes) from the document element and joins the
// selected elements' attribute values (or texts), the last match first, with the line-break
// token.
std::u16string xml_file_setting(const xml::Document& document, std::u16string_view element_path,
                                std::u16string_view attribute);

// Evaluates the expressions joined by "+", each from the first node the previous one selected
// (the first from the document element), and joins what `mode_text` asks of each finally
// selected node: 0 its XML text, 1 its name, 2 its value, 3 its text. An expression after one
// that selected nothing has no context and selects nothing. Raises xml::XPathError for a
// malformed expression and ConversionError when nodes are selected and the mode is no integer.
std::u16string evaluate_xpath_query(const xml::Document& document, std::u16string_view query, std::u16string_view mode_text);

}  // namespace kv::statements
