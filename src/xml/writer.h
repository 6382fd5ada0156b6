// Writes nodes and documents back as XML text.
#pragma once

#include "xml/node.h"

#include <string>

namespace kv::xml {

enum class Layout {
    AsLoaded,  // every node as it stands
    Flat,      // no line breaks or blanks added
    Indented,  // one element per line, two blanks per level, where an element holds no text
};

// Whether text that is only whitespace survives a Flat or Indented save (AsLoaded keeps it).
enum class Whitespace { Drop, Keep };

// The XML text of one node, with line feeds as they stand in the model. Attributes read
// name="value".
std::u16string xml_text(const Node& node);

// The document's bytes: in the encoding its declaration names (else the one it was read in),
// with its line breaks, characters the encoding cannot hold written as character references.
std::string save(const Document& document, Layout layout, Whitespace whitespace = Whitespace::Drop);

}  // namespace kv::xml
