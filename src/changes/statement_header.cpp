/*
 * Looks up a statement's command header by its index in the payload. A missing header becomes an
 * empty result when the payload holds no headers at all, and a ScriptError when it holds some.
 */
#include "changes/statement_header.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "script/interpreter.h"

namespace kv::changes {

std::optional<std::u16string> command_header(const script::Payload& payload, size_t index) {
    std::u16string wanted = to_text(int64_t(index));
    // command_headers is read as pairs: a code, then its index as text. The i + 1 < size test
    // skips a trailing unpaired entry, and the first match wins. For example, {"A","0","B","1"}
    // with index 1 gives "B".
    for (size_t i = 0; i + 1 < payload.command_headers.size(); i += 2)
        if (payload.command_headers[i + 1] == wanted) return payload.command_headers[i];
    return std::nullopt;
}

std::u16string statement_header(script::StatementContext& s) {
    const script::Payload& payload = s.interpreter().payload();
    if (auto header = command_header(payload, s.index())) return *header;
    if (payload.command_headers.empty()) return {};
    throw ScriptError(std::string(k_missing_header_error));
}

}  // namespace kv::changes
