// The handlers of the component statements: "Define Component" and its companions, and the
// two statements that save and load feature selections.
#pragma once

#include "changes/component_state_file.h"
#include "changes/component_store.h"
#include "script/statement_context.h"

#include <functional>
#include <string>

namespace kv::changes {

struct ComponentServices {
    TComponentStore& store;
    StateFileSystem& files;
    // The bitness mode of "Set 64 Bit Mode"; loading a state file restores it.
    std::u16string& bitness_mode;
    // Adds a name to the run's remembered variables (the interpreter's list); loading feature
    // selections remembers the variables the file carries.
    std::function<void(const std::u16string&)> remember_variable;
};

// Registers the ten component statements. The services must outlive the handlers.
void add_component_statements(script::StatementHandlers& handlers, ComponentServices& services);

}  // namespace kv::changes
