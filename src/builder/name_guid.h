// Name-based GUIDs: the same inputs give the same identifier on every build and every host.
#pragma once

#include "base/guid.h"

#include <string>
#include <string_view>

namespace kv::builder {

// The namespace under which product and revision codes are derived from a title.
inline constexpr std::u16string_view k_builder_namespace = u"{6F1C2A7E-4B9D-4E35-9A0C-3D8E5B27F614}";

// A version-5 (SHA-1) name-based UUID of `name` (UTF-8) in the namespace `space`, a GUID in
// registry form, in registry form with upper-case digits. Raises std::invalid_argument when
// `space` is no GUID.
std::u16string name_guid(std::u16string_view space, std::u16string_view name);

}  // namespace kv::builder
