// A journal file held open for appending on Windows.
#pragma once

#include "changes/native/native_system.h"

#include <memory>
#include <string_view>

namespace kv::changes::native::win32 {

// Opens (creating when missing) `path` for appending; others may read it meanwhile. Nothing
// with `status` set when it cannot be opened.
std::unique_ptr<AppendFile> open_append_file(std::u16string_view path, Status& status);

}  // namespace kv::changes::native::win32
