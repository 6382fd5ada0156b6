/*
 * Registers the statement handlers in two groups: add_engine_statements for services that live as
 * long as the process, add_run_statements for those of one script run. Each function adds its
 * fixed groups every time and each optional group only when its service pointer is set, so a
 * missing service simply leaves those statements without handlers.
 */
#include "engine/statement_registry.h"

#include "engine/language/language_statements.h"
#include "media/archive_statements.h"
#include "wizard/dialog_statements.h"

namespace kv::engine {

void add_engine_statements(script::StatementHandlers& handlers, const EngineStatementServices& services) {
    statements::add_string_statements(handlers, services.strings);
    wizard::add_dialog_statements(handlers, services.dialogs);
    media::add_archive_statements(handlers, services.archives);
    if (services.immediate) statements::add_immediate_statements(handlers, *services.immediate);
    // The message box, balloon and tray statements need both the surface and the tray; with either
    // one missing, none of them is added.
    if (services.surface && services.tray) wizard::add_message_statements(handlers, *services.surface, *services.tray);
}

void add_run_statements(script::StatementHandlers& handlers, const RunStatementServices& services) {
    changes::add_component_statements(handlers, services.components);
    if (services.cache) add_cache_statements(handlers, *services.cache);
    language::add_language_statements(handlers);
    if (services.native) changes::native::add_native_statements(handlers, *services.native);
    if (services.apply) changes::add_apply_changes_statements(handlers, *services.apply);
}

}  // namespace kv::engine
