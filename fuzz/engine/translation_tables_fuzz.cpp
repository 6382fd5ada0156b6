// Any bytes as each translation table: lines are read, and a control's text looked up in
// tables made of them.
#include "engine/language/translation_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::language;
    std::vector<std::u16string> lines = text_file_lines({data, size});
    TranslationTables tables{lines, lines, lines, lines};
    if (!lines.empty()) translate_control_text(tables, lines.front(), lines.back());
    return 0;
}
