// Facts about the system that the predefined variables report.
#pragma once

#include "script/host.h"

namespace kv::engine::win32 {

script::SystemFacts read_system_facts();

}  // namespace kv::engine::win32
