/*
 * Gives each pending change statement that is not marked "C" a header code and stores the code and
 * the statement's index as pairs in payload.command_headers; command_header_of reads those pairs
 * back. The code is derived from the product code and the statement identifier, and one set shared
 * across the walk keeps every code unique.
 */
#include "builder/command_headers.h"

#include "base/text.h"
#include "builder/name_guid.h"
#include "script/catalogue.h"

#include <set>

namespace kv::builder {

namespace {

bool takes_header(const script::Payload& payload, size_t index) {
    // A statement marked "C" never takes a header, whatever its kind.
    if (payload.marks[index] == u"C") return false;
    const script::StatementInfo* info = script::find_statement(payload.names[index]);
    return info && info->change == script::ChangeEntry::Pending;
}

// The first eight digits of a name GUID ("{XXXXXXXX-..."); a clash with an earlier statement
// is settled by deriving again with a counter, which keeps the outcome deterministic.
std::u16string header_code(const script::Payload& payload, size_t index, std::set<std::u16string>& taken) {
    std::u16string name = u"command-header:" + payload.identifiers[index];
    for (int attempt = 0;; ++attempt) {
        std::u16string salted = attempt == 0 ? name : name + u"#" + from_utf8(std::to_string(attempt));
        // substr(1, 8) skips the GUID's opening brace and keeps its first eight characters; a
        // taken code is retried as "name#1", "name#2" and so on.
        std::u16string code = name_guid(payload.product_code, salted).substr(1, 8);
        if (taken.insert(code).second) return code;
    }
}

}  // namespace

void assign_command_headers(script::Payload& payload) {
    std::set<std::u16string> taken;
    payload.command_headers.clear();
    for (size_t i = 0; i < payload.names.size(); ++i) {
        if (!takes_header(payload, i)) continue;
        payload.command_headers.push_back(header_code(payload, i, taken));
        // The index is stored as decimal text after its code, which is the pair order
        // command_header_of searches.
        payload.command_headers.push_back(from_utf8(std::to_string(i)));
    }
}

std::u16string command_header_of(const script::Payload& payload, size_t index) {
    std::u16string wanted = from_utf8(std::to_string(index));
    const script::Lines& pairs = payload.command_headers;
    // Entries are (code, index text) pairs: an odd trailing line is never read, and an index
    // missing from the list gives an empty code.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i + 1] == wanted) return pairs[i];
    return {};
}

}  // namespace kv::builder
