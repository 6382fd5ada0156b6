// Any bytes as a script source and as a translation file: faults are reported as diagnostics,
// and a translation file read without faults writes back to the same pairs.
#include <cstdlib>

#include "builder/source_format.h"
#include "builder/translations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::builder;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Diagnostic> errors;
    read_source(SourceFile{"fuzz.kvs", text}, {u"My Plugin Statement"}, errors);

    errors.clear();
    TranslationFile file = read_translation_file(text, u"Deutsch", "fuzz.lang", errors);
    if (!errors.empty()) return 0;
    TranslationFile again = read_translation_file(write_translation_file(file), u"Deutsch", "again.lang", errors);
    if (!errors.empty() || again.pairs != file.pairs) std::abort();
    return 0;
}
