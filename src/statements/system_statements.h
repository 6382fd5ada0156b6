// The handlers of the system information statements.
#pragma once

#include "script/statement_context.h"
#include "statements/file_system.h"
#include "statements/machine_facts.h"

#include <string>

namespace kv::statements {

struct SystemServices {
    MachineFacts& facts;
    FileSystem& files;
    const std::u16string& bitness_mode;
};

// Registers "Get System Settings", "Get OS or SP Level" and "Get Folder Location". The services
// must outlive the handlers.
void add_system_statements(script::StatementHandlers& handlers, const SystemServices& services);

}  // namespace kv::statements
