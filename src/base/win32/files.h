// Small file-system questions that several Win32 layers ask.
#pragma once

#include <string_view>

namespace kv::win32 {

bool file_exists(std::u16string_view path);    // a file, not a folder
bool folder_exists(std::u16string_view path);

}  // namespace kv::win32
