/*
 * Checks the fixed 38-character shape: braces at both ends, dashes at positions 9, 14, 19 and 24,
 * hexadecimal digits everywhere else.
 */
#include "base/guid.h"

namespace kv {

bool is_registry_guid(std::u16string_view text) {
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        char16_t c = text[i];
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

}  // namespace kv
