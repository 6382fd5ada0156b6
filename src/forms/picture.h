// Pictures embedded in form files. "Picture.Data" holds the graphic's class name (a short
// string) and then that class's data; "Glyph.Data" and "Bitmap.Data" hold a bitmap's data and
// "Icon.Data" an icon's, without a class name. A bitmap's data is a 4-byte size and then the
// .bmp file; PNG and icon data are the .png or .ico file itself.
#pragma once

#include <string>
#include <string_view>

#include "forms/form_error.h"
#include "forms/model.h"

namespace kv::forms {

enum class PictureKind { empty, bitmap, png, icon, other };

struct Picture {
    PictureKind kind = PictureKind::empty;
    std::string class_name;  // as stored ("TBitmap", "TPngImage", ...); empty when none was stored
    std::string bytes;       // the .bmp, .png or .ico file (other: the class's data as stored)
};

// Data that starts with the class name ("Picture.Data").
Result<Picture> decode_picture_data(std::string_view data);
// Data of a graphic whose class is known from its property ("Glyph.Data": "TBitmap").
Result<Picture> decode_graphic_data(std::string_view class_name, std::string_view data);
// Chooses by the property's name: "...Picture.Data", "...Glyph.Data", "...Bitmap.Data",
// "...Icon.Data" (ASCII case ignored). Fails for other properties and values that are not binary.
Result<Picture> decode_picture_property(const Property& property);

}  // namespace kv::forms
