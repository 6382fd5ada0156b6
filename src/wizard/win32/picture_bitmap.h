// Turns the picture of a form file (a .bmp, .png or .ico file) into a 32-bit premultiplied
// bitmap through WIC, so that transparent pictures blend over their background.
#pragma once

#include <string_view>

#include "forms/model.h"
#include "wizard/glass.h"

#include <windows.h>

namespace kv::wizard::win32 {

// Null when the bytes are no picture WIC can read.
HBITMAP picture_bitmap(std::string_view file_bytes);

// The picture of a form property ("Picture.Data", "Glyph.Data", "Bitmaps.Up.Data" ...), or null
// when the control has none or it cannot be read. The caller owns the bitmap.
HBITMAP property_bitmap(const forms::Component& component, std::string_view property);

// Blends a 32-bit premultiplied bitmap into a rectangle (stretched when the sizes differ) with
// an overall opacity of 0 to 255.
void draw_bitmap(HDC dc, HBITMAP bitmap, const RECT& target, BYTE opacity = 255);
SIZE bitmap_size(HBITMAP bitmap);

// Between premultiplied bitmaps and straight pixels, for the pictures the glass controls derive.
glass::Image image_of(HBITMAP bitmap);
HBITMAP bitmap_of(const glass::Image& image);

}  // namespace kv::wizard::win32
