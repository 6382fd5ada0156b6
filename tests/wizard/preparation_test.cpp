// Where the preparation window goes beside the splash, and the PNG files we write.
#include "wizard/png_encoder.h"
#include "wizard/preparation.h"

#include <gtest/gtest.h>

namespace kv::wizard {
namespace {

// Expected rectangles follow left = splash left + half its width rounded down + 50 and top =
// splash bottom + 25. For example, 312 + 200 + 50 = 562, 234 + 300 + 25 = 559, and 0 + 200 + 50 =
// 250 for width 401. A window that would pass the bottom sits 45 above it (768 − 118 − 45 = 605),
// and one that would pass the right edge sits 25 inside it. With no splash it is centred: (1024 −
// 369) / 2 = 327.
TEST(Preparation, placement_beside_the_splash_and_within_the_screen) {
    struct Case { const char* what; std::optional<Rect> splash; Rect expected; };
    const Case cases[] = {
        {"no splash: centred", std::nullopt, {327, 325, 369, 118}},
        {"400 x 300 splash centred on 1024 x 768", Rect{312, 234, 400, 300}, {562, 559, 369, 118}},
        {"a tall splash lifts it", Rect{312, 34, 400, 700}, {562, 768 - 118 - 45, 369, 118}},
        {"a wide splash keeps it off the right edge", Rect{300, 234, 700, 300}, {1024 - 369 - 25, 559, 369, 118}},
        {"odd widths halve downwards", Rect{0, 0, 401, 100}, {250, 125, 369, 118}},
    };
    for (auto const& c : cases) EXPECT_EQ(place_preparation(c.splash, 369, 118, 1024, 768), c.expected) << c.what;
}

TEST(Preparation, png_has_its_chunks_and_picture_rows) {
    // Three by two pixels, each Pixel{1, 2, 3, 4}; the row searched for below shows the encoder
    // writes these fields as 3, 2, 1, 4.
    glass::Image image{3, 2, std::vector<glass::Pixel>(6, glass::Pixel{1, 2, 3, 4})};
    std::string png = encode_png(image);
    // At least the 8-byte signature, the 25-byte IHDR chunk (length, type, 13 data bytes,
    // checksum) and the 12-byte zero-length IEND chunk.
    ASSERT_GT(png.size(), 8u + 25 + 12);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\3\0\0\0\2", 8));  // width 3, height 2
    EXPECT_EQ(png.substr(24, 2), "\x08\x06");                           // 8 bits, RGBA
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    // Stored blocks keep the rows readable: a filter byte, then R, G, B, A for each pixel.
    EXPECT_NE(png.find(std::string("\0\3\2\1\4\3\2\1\4\3\2\1\4", 13)), std::string::npos);
    // setup_picture(n) gives an n by n picture: 32 × 32 = 1024 pixels.
    EXPECT_EQ(setup_picture(32).pixels.size(), 32u * 32);
}

// The third argument lands unchanged as the PngImage.Data bytes of AeroPngImage1.
TEST(Preparation, form_of_the_window) {
    forms::Component form = preparation_form(u"Caption", u"Notice", "png");
    EXPECT_EQ(form.class_name, "TSetupInit");
    ASSERT_NE(forms::find_component(form, "ProgressBar"), nullptr);
    const forms::Component* notice = forms::find_component(form, "GlowLabel1");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(forms::find_property(*notice, "Caption")->value.text(), u"Notice");
    EXPECT_EQ(forms::find_property(*forms::find_component(form, "AeroPngImage1"), "PngImage.Data")->value.bytes, "png");
}

}  // namespace
}  // namespace kv::wizard
