// GUIDs in registry form, as product, revision and statement codes are written.
#pragma once

#include <string_view>

namespace kv {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of either case.
bool is_registry_guid(std::u16string_view text);

}  // namespace kv
