// Entry names as paths below a destination folder, refusing every name that could land
// elsewhere: parent steps, absolute paths, drive letters, alternate streams, device names.
#pragma once

#include <string>
#include <string_view>

namespace kv::archive {

// The entry's path relative to the destination, its steps joined by the platform's separator;
// ArchiveError(unsafe_path) when refused. Both '/' and '\' separate folders; empty and "."
// steps are dropped.
std::u16string safe_relative_path(std::u16string_view entry_name);

// True for the names Windows reserves for devices (CON, NUL, COM1 ...), with any extension.
bool is_device_name(std::u16string_view step);

}  // namespace kv::archive
