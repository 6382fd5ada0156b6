// The handlers of the string and number statements: they read parameters, call the rules of
// strings.h and assign the results.
#pragma once

#include "script/statement_context.h"
#include "statements/strings.h"

namespace kv::statements {

struct StringServices {
    const CaseMapping& case_mapping;
    const PathSystem& path_system;
};

// Registers "Parse String", "Replace String", "Convert Case", "Convert Path", "Extract Path",
// "Mathematics" and "Evaluate Expression". The services must outlive the handlers.
void add_string_statements(script::StatementHandlers& handlers, const StringServices& services);

}  // namespace kv::statements
