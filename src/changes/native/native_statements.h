// The statements of the native engine: the recorded change statements (each builds its record
// and spools it, now or into the deferred queue; under the Windows Installer engine each only
// activates its package entries) and the statements of the family that act at
// once ("Set 64 Bit Mode", "Delete Registry", "Register Library").
#pragma once

#include "changes/native/native_engine.h"
#include "changes/package_activation.h"
#include "script/statement_context.h"

#include <string>

namespace kv::changes::native {

struct NativeStatementServices {
    NativeEngine& engine;
    // The bitness mode of "Set 64 Bit Mode", shared with the component statements.
    std::u16string& bitness_mode;
    // What the statements leave for the Windows Installer engine when the native one is not in use.
    PackageActivation& package;
};

// Registers the handlers by their catalogue names. The services must outlive the handlers.
void add_native_statements(script::StatementHandlers& handlers, NativeStatementServices& services);

}  // namespace kv::changes::native
