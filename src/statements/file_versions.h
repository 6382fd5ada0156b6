// Version numbers of files and of version texts, as "Get File Version" and "Check File
// Version" read and compare them.
#pragma once

#include "statements/file_system.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::statements {

// "major.minor.release.build" in decimal.
std::u16string version_text(const FileVersion& version);

// Four numbers from the front of a text such as "4.2.0.17": missing ones are 0 and those after
// the fourth ignored; the last number reads as 0 when it is no integer. Raises
// ConversionError when a number followed by a dot is no integer.
std::array<uint32_t, 4> parse_version(std::u16string_view text);

// True only when `version` is strictly newer than `reference`.
bool newer_than(const FileVersion& version, const std::array<uint32_t, 4>& reference);

}  // namespace kv::statements
