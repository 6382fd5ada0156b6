/*
 * Decodes the binary value of a picture property into a Picture holding the stored class name, the
 * kind judged from the data's leading bytes, and the file bytes. decode_picture_property picks a
 * path by the property's name. decode_picture_data strips a length-prefixed class name and passes
 * the rest to decode_graphic_data. decode_graphic_data drops a 4-byte size prefix when it matches
 * the remaining length, then classifies what is left.
 */
#include "forms/picture.h"

#include <cstdint>

#include "forms/names.h"

namespace kv::forms {

namespace {

constexpr std::string_view k_png_signature = "\x89PNG\r\n\x1A\n";
constexpr std::string_view k_icon_header("\0\0\1\0", 4);

// Only the leading bytes are looked at, so data that still carries a size prefix comes out as
// other.
PictureKind kind_of(std::string_view file) {
    if (file.empty()) return PictureKind::empty;
    if (file.starts_with("BM")) return PictureKind::bitmap;
    if (file.starts_with(k_png_signature)) return PictureKind::png;
    if (file.starts_with(k_icon_header)) return PictureKind::icon;
    return PictureKind::other;
}

uint32_t size_field(std::string_view data) {
    uint32_t size = 0;
    // Reads the first four bytes as a little-endian count, so bytes 0A 00 00 00 give 10. The
    // caller checks that at least four bytes exist.
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(data[i]);
    return size;
}

}  // namespace

Result<Picture> decode_graphic_data(std::string_view class_name, std::string_view data) {
    Picture picture;
    picture.class_name = class_name;
    PictureKind kind = kind_of(data);
    // PNG and icon data start with their own signature; bitmaps (and some other classes) store
    // a 4-byte size before the file.
    bool prefixed = kind != PictureKind::png && kind != PictureKind::icon && data.size() >= 4 &&
                    size_field(data) == data.size() - 4;
    // For 14 bytes whose field says 10, the prefix is dropped. A TBitmap whose field does not
    // match fails, while any other class keeps its data whole.
    if (prefixed) data.remove_prefix(4);
    else if (class_name == "TBitmap" && !data.empty())
        return Result<Picture>::failure("bitmap data of " + std::to_string(data.size()) +
                                        " bytes does not match its size field");
    picture.kind = kind_of(data);
    picture.bytes = data;
    return picture;
}

Result<Picture> decode_picture_data(std::string_view data) {
    if (data.empty()) return Picture{};
    auto length = static_cast<unsigned char>(data[0]);
    // The first byte is the length of the class name. With a length of 7 the name is bytes 1 to 7
    // and the data starts at byte 8. A zero length, or a name running past the end, fails.
    if (length == 0 || data.size() < 1u + length)
        return Result<Picture>::failure("picture data does not start with a class name");
    return decode_graphic_data(data.substr(1, length), data.substr(1 + length));
}

Result<Picture> decode_picture_property(const Property& property) {
    if (property.value.kind != ValueKind::binary)
        return Result<Picture>::failure("property " + property.name + " does not hold binary data");
    const std::string& name = property.name;
    const std::string& data = property.value.bytes;
    if (ends_with_ignore_ascii_case(name, "Picture.Data")) return decode_picture_data(data);
    if (ends_with_ignore_ascii_case(name, "Glyph.Data") || ends_with_ignore_ascii_case(name, "Bitmap.Data"))
        return decode_graphic_data("TBitmap", data);
    if (ends_with_ignore_ascii_case(name, "Icon.Data")) return decode_graphic_data("TIcon", data);
    return Result<Picture>::failure("property " + name + " is not a picture");
}

}  // namespace kv::forms
