/*
 * Checks decode_picture_property against hand-built picture property values. Each accepted layout
 * must give the expected kind, class name and file bytes. Each damaged or unrelated value must
 * fail with an error that contains a given phrase. The sample files are short headers built with
 * the form_bytes helpers rather than whole images.
 */
#include <gtest/gtest.h>

#include "forms/form_bytes.h"
#include "forms/picture.h"

namespace kv::forms {
namespace {

using namespace test;

// Two signature bytes, a 4-byte size and eight zero bytes make 14 bytes, so the size field written
// here equals the sample's own length.
const std::string k_bmp = text_of(raw("BM") + le32(14) + seq({0, 0, 0, 0, 0, 0, 0, 0}));
const std::string k_png = text_of(raw("\x89PNG\r\n\x1A\n") + seq({0, 0, 0, 13}) + raw("IHDR"));
const std::string k_ico = text_of(seq({0, 0, 1, 0, 1, 0, 16, 16}));

Property binary(const std::string& name, const std::string& data) { return {name, Value::of_binary(data)}; }
// Puts the file's length in front of it as a 4-byte little-endian number. Glyph.Data and
// Bitmap.Data carry this form, and so does a bitmap or an unknown class after a class name.
std::string sized(const std::string& file) { return text_of(le32(uint32_t(file.size()))) + file; }
// Puts the class name, written by shortstr, in front of the data, the way Picture.Data stores it.
std::string named(const std::string& class_name, const std::string& data) {
    return text_of(shortstr(class_name)) + data;
}

TEST(FormPicture, decodes_the_stored_layouts) {
    struct Case { const char* what; Property property; PictureKind kind; const char* class_name; std::string file; };
    // Only Picture.Data starts with a class name, and after it only the bitmap and the unknown
    // class are size-prefixed. Glyph.Data and Bitmap.Data have no class name and read as TBitmap.
    // Icon.Data holds the icon bytes bare and reads as TIcon. Empty data gives the empty kind with
    // no class name.
    const Case cases[] = {
        {"bitmap picture", binary("Image1.Picture.Data", named("TBitmap", sized(k_bmp))), PictureKind::bitmap, "TBitmap", k_bmp},
        {"png picture", binary("Picture.Data", named("TPngImage", k_png)), PictureKind::png, "TPngImage", k_png},
        {"older png class", binary("Picture.Data", named("TPNGObject", k_png)), PictureKind::png, "TPNGObject", k_png},
        {"icon picture", binary("Picture.Data", named("TIcon", k_ico)), PictureKind::icon, "TIcon", k_ico},
        {"glyph", binary("Glyph.Data", sized(k_bmp)), PictureKind::bitmap, "TBitmap", k_bmp},
        {"bitmap property", binary("Bitmap.Data", sized(k_bmp)), PictureKind::bitmap, "TBitmap", k_bmp},
        {"form icon", binary("Icon.Data", k_ico), PictureKind::icon, "TIcon", k_ico},
        {"empty bitmap", binary("Glyph.Data", sized("")), PictureKind::empty, "TBitmap", ""},
        {"no picture", binary("Picture.Data", ""), PictureKind::empty, "", ""},
        {"unknown class kept", binary("Picture.Data", named("TJPEGImage", sized("\xFF\xD8\xFF"))), PictureKind::other,
         "TJPEGImage", "\xFF\xD8\xFF"},
    };
    for (const Case& c : cases) {
        auto picture = decode_picture_property(c.property);
        // ASSERT ends the test at the first failing case, because the checks after it dereference
        // the result.
        ASSERT_TRUE(picture) << c.what << ": " << picture.error();
        EXPECT_EQ(picture->kind, c.kind) << c.what;
        EXPECT_EQ(picture->class_name, c.class_name) << c.what;
        EXPECT_EQ(picture->bytes, c.file) << c.what;
    }
}

TEST(FormPicture, damaged_or_unrelated_data_is_refused) {
    struct Case { const char* what; Property property; const char* message; };
    // The 18 bytes in the first message are the 4-byte size field plus the 14-byte k_bmp, while
    // the field claims 400. In the second case the leading 0x20 claims a 32-character name, but
    // only four bytes follow.
    const Case cases[] = {
        {"bitmap size field too large", binary("Glyph.Data", text_of(le32(400)) + k_bmp),
         "bitmap data of 18 bytes does not match its size field"},
        {"class name past the end", binary("Picture.Data", "\x20TBit"), "does not start with a class name"},
        {"not binary", {"Picture.Data", Value::of_integer(1)}, "does not hold binary data"},
        {"not a picture property", binary("Items.NodeData", k_png), "is not a picture"},
    };
    for (const Case& c : cases) {
        auto picture = decode_picture_property(c.property);
        ASSERT_FALSE(picture) << c.what;
        // Only part of each message is matched, so the decoder may add context around it.
        EXPECT_NE(picture.error().find(c.message), std::string::npos) << c.what << ": " << picture.error();
    }
}

}  // namespace
}  // namespace kv::forms
