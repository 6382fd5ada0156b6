// Every statement handler of the portable engine, registered in one place: a statement's code
// is found from here in one hop, and a test holds the registrations against the catalogue.
#pragma once

#include "changes/apply_changes.h"
#include "changes/component_statements.h"
#include "changes/native/native_statements.h"
#include "engine/cache/engine_cache.h"
#include "media/archive_operations.h"
#include "script/statement_context.h"
#include "statements/immediate_statements.h"
#include "statements/string_statements.h"
#include "wizard/dialog_layer.h"
#include "wizard/message_statements.h"

#include <memory>

namespace kv::engine {

// Services that live as long as the engine process. They must outlive the handlers.
struct EngineStatementServices {
    statements::StringServices strings;
    wizard::DialogLayer& dialogs;
    std::shared_ptr<media::ArchiveOperations> archives;
    const statements::ImmediateServices* immediate = nullptr;  // none: no file, query, system or program statements
    wizard::UserSurface* surface = nullptr;  // with `tray`: the message box, balloon and tray statements
    wizard::TrayState* tray = nullptr;
};

// The string, dialog and archive statements, and those of the optional services given.
void add_engine_statements(script::StatementHandlers& handlers, const EngineStatementServices& services);

// Services that live for one script run.
struct RunStatementServices {
    changes::ComponentServices& components;
    EngineCache* cache = nullptr;  // none: this machine keeps no engine cache
    changes::native::NativeStatementServices* native = nullptr;  // none: no native change engine
    changes::ApplyChanges* apply = nullptr;  // none: nothing to apply changes with
};

// The component, engine cache, language, native change and "Apply Changes" statements.
void add_run_statements(script::StatementHandlers& handlers, const RunStatementServices& services);

}  // namespace kv::engine
