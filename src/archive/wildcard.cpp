#include "archive/wildcard.h"

#include "base/text.h"

namespace kv::archive {

bool has_wildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

namespace {

// Letters compare without case, and the two folder separators alike.
bool same_char(char16_t a, char16_t b) {
    if (a == u'\\') a = u'/';
    if (b == u'\\') b = u'/';
    return to_upper(a) == to_upper(b);
}

}  // namespace

bool wildcard_match(std::u16string_view pattern, std::u16string_view text) {
    // Greedy matching with one backtrack point: the last star seen.
    size_t p = 0, t = 0, star = std::u16string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || same_char(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = t;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace kv::archive
