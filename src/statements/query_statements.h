// The handlers of the settings-file, registry and environment queries.
#pragma once

#include "script/statement_context.h"
#include "statements/file_system.h"
#include "statements/query_system.h"

#include <string>

namespace kv::statements {

struct QueryServices {
    QuerySystem& system;
    FileSystem& files;
    const std::u16string& bitness_mode;
};

// Registers "Get INI File Settings", "Get XML File Settings", "Evaluate XPath Query", "Find All
// Registry", "Read Registry", "Check Registry" and "Get Environment". The services must
// outlive the handlers.
void add_query_statements(script::StatementHandlers& handlers, const QueryServices& services);

}  // namespace kv::statements
