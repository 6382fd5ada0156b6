// Every statement handler of the portable engine, registered in one place: a statement's code
// is found from here in one hop, and a test holds the registrations against the catalogue.
#pragma once

#include "changes/component_statements.h"
#include "changes/native/native_statements.h"
#include "engine/cache/engine_cache.h"
#include "media/archive_operations.h"
#include "script/statement_context.h"
#include "statements/string_statements.h"
#include "wizard/dialog_layer.h"

#include <memory>

namespace kv::engine {

// Services that live as long as the engine process. They must outlive the handlers.
struct EngineStatementServices {
    statements::StringServices strings;
    wizard::DialogLayer& dialogs;
    std::shared_ptr<media::ArchiveOperations> archives;
};

// The string, dialog and archive statements.
void add_engine_statements(script::StatementHandlers& handlers, const EngineStatementServices& services);

// Services that live for one script run.
struct RunStatementServices {
    changes::ComponentServices& components;
    EngineCache* cache = nullptr;  // none: this machine keeps no engine cache
    changes::native::NativeStatementServices* native = nullptr;  // none: no native change engine
};

// The component, engine cache, language and native change statements.
void add_run_statements(script::StatementHandlers& handlers, const RunStatementServices& services);

}  // namespace kv::engine
