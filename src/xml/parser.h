// Reads XML bytes into a document. Everything the input holds is kept (whitespace text,
// comments, processing instructions, the document type), line breaks are read as line feeds
// and their kind remembered for saving. Entities other than the five predefined ones and
// character references are refused: a document never pulls in outside text.
#pragma once

#include "xml/node.h"

#include <string>
#include <string_view>

namespace kv::xml {

struct ParseResult {
    Document document;
    std::string error;  // UTF-8, with line and column; empty on success
    bool ok() const { return error.empty(); }
};

ParseResult parse(std::string_view bytes);

// Nesting deeper than this is refused, so that damaged or hostile input cannot exhaust the stack
// of the recursive walks that work on a loaded document.
constexpr int k_max_depth = 512;

}  // namespace kv::xml
