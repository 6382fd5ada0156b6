// Facts about the system that the predefined variables report.
#pragma once

#include "engine/language/language_names.h"
#include "script/host.h"

namespace kv::engine::win32 {

script::SystemFacts read_system_facts();
// The user's default language and the system's English name of it.
language::UserLanguage read_user_language();

}  // namespace kv::engine::win32
