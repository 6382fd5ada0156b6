// The version a program image carries in its version resource (its fixed part).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::win32 {

// Major, minor, build, revision; nothing when the file has no readable version resource.
std::optional<std::array<uint16_t, 4>> file_version(std::u16string_view path);

}  // namespace kv::win32
