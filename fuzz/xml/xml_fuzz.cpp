// Feeds arbitrary bytes to the XML reader; a document that loads is written in every layout,
// read back, and queried, so the writer and XPath see whatever the reader accepts.
#include "base/text.h"
#include "xml/parser.h"
#include "xml/writer.h"
#include "xml/xpath.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line, when there is one, is also tried as an XPath expression.
    size_t line_end = bytes.find('\n');
    std::u16string expression = line_end == std::string_view::npos ? u"//*" : kv::from_utf8(bytes.substr(0, line_end));
    kv::xml::ParseResult loaded = kv::xml::parse(bytes);
    if (!loaded.ok()) {
        if (line_end != std::string_view::npos) loaded = kv::xml::parse(bytes.substr(line_end + 1));
        if (!loaded.ok()) return 0;
    }
    for (auto layout : {kv::xml::Layout::AsLoaded, kv::xml::Layout::Flat, kv::xml::Layout::Indented}) {
        std::string saved = kv::xml::save(loaded.document, layout);
        // Whatever we write must read back.
        if (!kv::xml::parse(saved).ok()) std::abort();
    }
    try {
        kv::xml::evaluate(*loaded.document.root, expression);
    } catch (const kv::xml::XPathError&) {
    }
    return 0;
}
