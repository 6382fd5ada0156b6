// The statements "Display Dialog" and "Hide Dialog", and the list of dialogs a script shows.
#pragma once

#include "script/payload.h"
#include "script/statement_context.h"
#include "wizard/dialog_layer.h"

#include <string>
#include <vector>

namespace kv::wizard {

struct DialogToLoad {
    size_t index;      // of its "Display Dialog" statement: the dialog's key
    std::u16string name;  // parameter 1 as written
};

// Every "Display Dialog" that can run (not marked "C"), in statement order.
std::vector<DialogToLoad> dialogs_to_load(const script::Payload& payload);

void add_dialog_statements(script::StatementHandlers& handlers, DialogLayer& dialogs);

}  // namespace kv::wizard
