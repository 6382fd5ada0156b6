/*
 * Parses "description|masks|..." filter strings into pairs, and tests a file name against a
 * semicolon-separated list of wildcard masks, ignoring ASCII letter case.
 */
#include "wizard/file_filter.h"

#include "base/text.h"

namespace kv::wizard {

std::vector<FileFilter> parse_filters(std::u16string_view filter) {
    std::vector<FileFilter> filters;
    if (filter.empty()) return filters;
    std::vector<std::u16string> parts = split(filter, u'|');
    // Parts are taken two at a time. "Text|*.txt|All" gives {Text, *.txt} and {All, *.*}.
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::u16string masks = i + 1 < parts.size() ? parts[i + 1] : u"*.*";
        // A pair with both halves empty, as from "||", is dropped.
        if (parts[i].empty() && masks.empty()) continue;
        filters.push_back({parts[i], masks});
    }
    return filters;
}

namespace {

std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

// Folds only ASCII capitals; other characters compare as they are.
char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Greedy wildcard matching that backtracks to the latest "*". On a mismatch, the star swallows one
// more name character and matching resumes. "a*c" against "abbc" retries at "b", then "b" again,
// then matches "c".
bool match(std::u16string_view name, std::u16string_view mask) {
    size_t n = 0, m = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || fold(mask[m]) == fold(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            star = m++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') ++m;
    return m == mask.size();
}

}  // namespace

bool matches_masks(std::u16string_view name, std::u16string_view masks) {
    for (auto const& raw : split(masks, u';')) {
        std::u16string_view mask = trim(raw);
        if (mask.empty()) continue;
        // "*.*" is accepted before matching, because match would need a dot and would reject
        // "README".
        if (mask == u"*.*" || match(name, mask)) return true;
    }
    return false;
}

}  // namespace kv::wizard
