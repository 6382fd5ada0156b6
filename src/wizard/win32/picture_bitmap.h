// Turns the picture of a form file (a .bmp, .png or .ico file) into a 32-bit premultiplied
// bitmap through WIC, so that transparent pictures blend over their background.
#pragma once

#include <string_view>

#include <windows.h>

namespace kv::wizard::win32 {

// Null when the bytes are no picture WIC can read.
HBITMAP picture_bitmap(std::string_view file_bytes);

}  // namespace kv::wizard::win32
