// Any bytes: a language strings file gives strings (the defaults where it fails) and an error
// text, for a language it names and for one it does not.
#include "engine/language/language_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::language;
    std::span<const uint8_t> file(data, size);
    load_engine_strings(file, u"Deutsch");
    load_engine_strings(file, u"");
    return 0;
}
