/*
 * Decides what the verbose trace may print for a variable. The constructor splits the SECRETS list
 * once. secret() tests a name against the built-in password words and that list. shown() returns
 * the value, the mask, or for CMDLINE the command line with each secret assignment's value masked.
 */
#include "script/trace_mask.h"

#include "base/text.h"

#include <algorithm>

namespace kv::script {

TraceMask::TraceMask(std::u16string_view secrets) {
    if (secrets.starts_with(u"#")) return;  // #SECRETS# undefined: the reference came back
    size_t start = 0;
    // Splits on "|" up to and including the end and skips empty pieces, so "A||B|" lists A and B.
    while (start <= secrets.size()) {
        size_t end = std::min(secrets.find(u'|', start), secrets.size());
        std::u16string_view name = secrets.substr(start, end - start);
        if (!name.empty()) m_listed.emplace_back(name);
        start = end + 1;
    }
}

bool TraceMask::secret(std::u16string_view name) const {
    std::u16string upper_name = upper(name);
    // Matches anywhere in the name and in any case, so "db_Passwd2" is secret; a listed name must
    // match the whole name.
    if (upper_name.find(u"PASSWORD") != std::u16string::npos || upper_name.find(u"PASSWD") != std::u16string::npos) return true;
    for (const std::u16string& listed : m_listed)
        if (equals_ignore_case(listed, name)) return true;
    return false;
}

std::u16string TraceMask::shown(std::u16string_view name, std::u16string_view value) const {
    // An empty secret value stays empty, so the trace still shows that nothing was set.
    if (secret(name)) return value.empty() ? std::u16string() : std::u16string(k_masked);
    if (equals_ignore_case(name, u"CMDLINE")) return masked_command_line(value);
    return std::u16string(value);
}

// Each blank-separated NAME=VALUE argument whose NAME is a secret keeps its name only; a
// quoted value runs to its closing quote.
std::u16string TraceMask::masked_command_line(std::u16string_view text) const {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        bool quoted = false;
        // A quote toggles the state, so blanks inside quotes do not end the argument.
        while (i < text.size() && (quoted || text[i] != u' ')) {
            if (text[i] == u'"') quoted = !quoted;
            ++i;
        }
        std::u16string_view argument = text.substr(start, i - start);
        size_t equals = argument.find(u'=');
        // Arguments opening with "/" or "-" are switches and are never masked, even with an "=" in
        // them.
        bool assignment = equals != std::u16string_view::npos && !argument.starts_with(u"/") && !argument.starts_with(u"-");
        std::u16string_view name = assignment ? argument.substr(0, equals) : std::u16string_view();
        if (!name.empty() && name.front() == u'"') name.remove_prefix(1);
        // Keeps the name and the "=", so "PASSWORD=x" becomes "PASSWORD=***".
        if (assignment && secret(name)) out += std::u16string(argument.substr(0, equals + 1)) + std::u16string(k_masked);
        else out += argument;
        while (i < text.size() && text[i] == u' ') out += text[i++];
    }
    return out;
}

}  // namespace kv::script
