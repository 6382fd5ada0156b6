// "Localization Variable": a variable whose text the translation tables may replace.
#pragma once

#include "script/statement_context.h"

namespace kv::language {

void add_language_statements(script::StatementHandlers& handlers);

}  // namespace kv::language
