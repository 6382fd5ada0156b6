// Giving an extracted file or folder its modification time. Folders need the platform's own
// call on Windows, where the standard library can set file times only on files.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kv::archive {

// `filetime` is a Windows file time (100 ns units since 1601, UTC). False when the file system
// refuses; the caller then keeps the time of extraction.
bool set_modification_time(const std::filesystem::path& path, uint64_t filetime);

}  // namespace kv::archive
