// The glass-aware controls' rules: where glass is, glowing labels' bounds and text placement,
// the image button's press states and faces, and the pictures derived from a normal image.
#include "wizard/glass.h"

#include <gtest/gtest.h>

namespace kv::wizard::glass {
namespace {

// Each case calls glass_fallback with a client width of 500 and Border::other, so sizeable_border
// must stay false throughout. A line is expected only when glass is wanted over a top margin,
// cannot be composited and has no separator yet. That line is one pixel high at y 40, the frame's
// fourth field, across all 500 pixels. A white page with no styles also gets the button face, and
// a sheet gets the face without any line.
TEST(Glass, a_page_whose_glass_cannot_show_marks_the_top_margin) {
    using S = GlassSupport;
    const Frame top_40{true, false, 0, 40, 0, 0};
    struct Case { const char* what; Frame frame; S support; bool white, has_separator; std::optional<Box> line; uint32_t rgb; bool face; };
    const Case cases[] = {
        {"composited", top_40, S::composited, true, false, std::nullopt, 0, false},
        {"frame off", {false, false, 0, 40, 0, 0}, S::none, true, false, std::nullopt, 0, false},
        {"styled, no composition", top_40, S::without_composition, true, false, Box{0, 40, 500, 1}, 0xA9BFD6, false},
        {"no styles, white page", top_40, S::none, true, false, Box{0, 40, 500, 1}, 0xDFDFDF, true},
        {"no styles, coloured page", top_40, S::none, false, false, Box{0, 40, 500, 1}, 0xDFDFDF, false},
        {"a separator already there", top_40, S::without_composition, true, true, std::nullopt, 0, false},
        {"no top margin", {true, false, 10, 0, 10, 10}, S::without_composition, true, false, std::nullopt, 0, false},
        {"a sheet of glass", {true, true, 0, 40, 0, 0}, S::none, true, false, std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        GlassFallback f = glass_fallback(c.frame, c.support, 500, c.white, c.has_separator, Border::other);
        EXPECT_EQ(f.separator, c.line) << c.what;
        // The colour is checked only when a line is expected.
        if (c.line) {
            EXPECT_EQ(f.separator_rgb, c.rgb) << c.what;
        }
        EXPECT_EQ(f.button_face, c.face) << c.what;
        EXPECT_FALSE(f.sizeable_border) << c.what;
    }
}

// The border turns sizeable only for a single border under without_composition, with the frame on
// and a top margin. An existing separator does not stop this. Any other support level or border, a
// frame that is off, a zero top margin, or margins of -1 leave the border as it is.
TEST(Glass, a_single_border_becomes_sizeable_only_where_glass_is_wanted_without_composition) {
    using S = GlassSupport;
    const Frame top_40{true, false, 0, 40, 0, 0};
    struct Case { const char* what; Frame frame; S support; Border border; bool has_separator; bool sizeable; };
    const Case cases[] = {
        {"styled, no composition", top_40, S::without_composition, Border::single, false, true},
        {"bound again: the separator is there", top_40, S::without_composition, Border::single, true, true},
        {"already sizeable, or a dialog border", top_40, S::without_composition, Border::other, false, false},
        {"composited", top_40, S::composited, Border::single, false, false},
        {"no glass on this system", top_40, S::none, Border::single, false, false},
        {"frame off", {false, false, 0, 40, 0, 0}, S::without_composition, Border::single, false, false},
        {"no top margin", {true, false, 10, 0, 10, 10}, S::without_composition, Border::single, false, false},
        {"a sheet of glass", {true, false, -1, -1, -1, -1}, S::without_composition, Border::single, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glass_fallback(c.frame, c.support, 500, false, c.has_separator, c.border).sizeable_border, c.sizeable) << c.what;
}

// Box reads as left, top, width and height, here in a 500 by 300 client with a top band of 60. A
// control at y 59 reaches into the band. A control at x 400 with width 101 ends at 501, past the
// edge, while width 100 ends exactly at 500 and does not touch glass.
TEST(Glass, controls_touch_glass_when_a_corner_leaves_the_inner_rectangle) {
    Frame top_band{true, false, 0, 60, 0, 0};
    struct Case { Box control; bool touches; const char* why; };
    const Case cases[] = {
        {{10, 10, 50, 20}, true, "inside the top band"},
        {{10, 60, 50, 20}, false, "just below the band"},
        {{10, 59, 50, 20}, true, "one pixel into the band"},
        {{400, 100, 100, 20}, false, "flush with the right edge, where there is no glass"},
        {{400, 100, 101, 20}, true, "one pixel past the client's right edge"},
    };
    for (auto const& c : cases) EXPECT_EQ(touches_glass(top_band, c.control, 500, 300), c.touches) << c.why;
    // A sheet touches glass everywhere, and a single margin of -1 is enough to make a frame a
    // sheet.
    Frame sheet{true, true, 0, 0, 0, 0};
    EXPECT_TRUE(touches_glass(sheet, {100, 100, 10, 10}, 500, 300));
    Frame minus_one{true, false, -1, 0, 0, 0};
    EXPECT_TRUE(minus_one.is_sheet());
    // There is no extension when all margins are zero without the sheet flag, or when the frame is
    // off even with the sheet flag set.
    EXPECT_FALSE((Frame{true, false, 0, 0, 0, 0}.extended()));
    EXPECT_FALSE((Frame{false, true, 0, 0, 0, 0}.extended()));
}

// Size 10 gives 5 + 1 = 6, and size 7 rounds its half up to 4, giving 5. A label without glow gets
// no extent at any size.
TEST(Glass, glow_extent_is_half_the_size_rounded_up_plus_one) {
    EXPECT_EQ(glow_extent(true, 10), 6);
    EXPECT_EQ(glow_extent(true, 7), 5);
    EXPECT_EQ(glow_extent(true, 0), 0);   // no glow margin with size 0
    EXPECT_EQ(glow_extent(false, 10), 0);
}

// Loading removes the glow of extent 6 from the stored bounds. Auto size then measures the text at
// 100 by 13 and adds 6 on each side. That gives 100 + 12 = 112 wide and 13 + 12 = 25 high, with
// the corner still at 50,10.
TEST(Glass, auto_sized_glowing_label_grows_by_the_glow_on_each_side) {
    GlowLabel label{{50, 10, 309, 45}, true, 10, true};
    glow_label_loaded(label);
    adjust_glow_bounds(label, std::pair{100, 13}, Alignment::left);
    // The stored bounds included the glow: 56,16 is where the text's own box starts.
    EXPECT_EQ(label.bounds, (Box{50, 10, 112, 25}));
    // Left or top placement shifts the text by the extent, right or bottom placement by minus the
    // extent, and centring does not shift it.
    EXPECT_EQ(glow_text_box({0, 0, 112, 25}, 6, Alignment::left, Layout::top), (Box{6, 6, 112, 25}));
    EXPECT_EQ(glow_text_box({0, 0, 112, 25}, 6, Alignment::right, Layout::bottom), (Box{-6, -6, 112, 25}));
    EXPECT_EQ(glow_text_box({0, 0, 112, 25}, 6, Alignment::center, Layout::center), (Box{0, 0, 112, 25}));
}

TEST(Glass, glowing_label_from_a_file_without_auto_size_keeps_its_bounds) {
    // Without auto size the measured text is ignored, so both passes keep the stored bounds.
    for (bool measured : {false, true}) {
        GlowLabel label{{50, 10, 309, 45}, true, 10, false};
        glow_label_loaded(label);
        adjust_glow_bounds(label, measured ? std::optional(std::pair{100, 13}) : std::nullopt, Alignment::left);
        EXPECT_EQ(label.bounds, (Box{50, 10, 309, 45}));
        // A later change of the glow size moves the bounds by the difference of the extents.
        label.glow_size = 20;
        adjust_glow_bounds(label, std::nullopt, Alignment::left);
        // Size 20 gives extent 11, which is 5 more than 6. Left and top drop by 5 to 45,5, and
        // width and height grow by 10 to 319 and 55.
        EXPECT_EQ(label.bounds, (Box{45, 5, 319, 55}));
    }
}

TEST(Glass, right_aligned_auto_size_keeps_the_right_edge) {
    GlowLabel label{{100, 0, 200, 20}, false, 10, true};
    // With no glow the 80 by 13 text is used as it is. Right alignment keeps the right edge at 100
    // + 200 = 300, so the new left is 300 - 80 = 220.
    adjust_glow_bounds(label, std::pair{80, 13}, Alignment::right);
    EXPECT_EQ(label.bounds, (Box{220, 0, 80, 13}));
}

TEST(Glass, image_button_clicks_only_when_released_inside) {
    PressState mouse;
    // mouse_down takes enabled first, then focused, and returns whether a press started.
    EXPECT_FALSE(mouse.mouse_down(true, false));  // not focused: no press
    EXPECT_FALSE(mouse.dragging());
    EXPECT_TRUE(mouse.mouse_down(true, true));
    EXPECT_TRUE(mouse.mouse_move(false));
    EXPECT_FALSE(mouse.down());
    EXPECT_FALSE(mouse.mouse_up(false));  // released outside: no click

    // Moving out and back in before the release still ends in a click, and the release clears the
    // down state.
    EXPECT_TRUE(mouse.mouse_down(true, true));
    mouse.mouse_move(false);
    EXPECT_TRUE(mouse.mouse_move(true));  // back inside before release
    EXPECT_TRUE(mouse.mouse_up(true));
    EXPECT_FALSE(mouse.down());

    EXPECT_FALSE(mouse.mouse_down(false, true));  // disabled
    PressState keys;
    EXPECT_TRUE(keys.key_down(Key::enter, true));  // Enter clicks at once, without a press
    EXPECT_FALSE(keys.down());
    // Space only marks the button down, and the first key_up turns that into a click. A second
    // key_up has nothing left to release.
    EXPECT_FALSE(keys.key_down(Key::space, true));
    EXPECT_TRUE(keys.down());
    EXPECT_TRUE(keys.key_up());  // Space clicks when released
    EXPECT_FALSE(keys.key_up());
}

// Precedence is disabled, then down, then hot, then normal. For push buttons it is disabled, then
// pressed, then hot, then defaulted when the fourth flag is set.
TEST(Glass, faces_and_push_states_follow_their_precedence) {
    EXPECT_EQ(button_face(false, true, true), Face::disabled);
    EXPECT_EQ(button_face(true, true, true), Face::down);
    EXPECT_EQ(button_face(true, false, true), Face::hot);
    EXPECT_EQ(button_face(true, false, false), Face::normal);
    EXPECT_EQ(push_button_state(false, true, true, true), PushState::disabled);
    EXPECT_EQ(push_button_state(true, true, true, true), PushState::pressed);
    EXPECT_EQ(push_button_state(true, false, true, true), PushState::hot);
    EXPECT_EQ(push_button_state(true, false, false, true), PushState::defaulted);
    // A 48 by 48 image gives a 52 by 52 button, 4 larger in each direction.
    EXPECT_EQ(image_button_size(48, 48), (std::pair{52, 52}));
}

TEST(Glass, accelerator_marks_are_removed) {
    struct Case { std::u16string_view caption, expected; };
    // A single & is dropped, && leaves one &, and a trailing & vanishes. In &&&A the pair gives &
    // and the third mark is dropped before A.
    const Case cases[] = {{u"&Next >", u"Next >"}, {u"Save && E&xit", u"Save & Exit"}, {u"End&", u"End"}, {u"&&&A", u"&A"}};
    for (auto const& c : cases) EXPECT_EQ(strip_accelerators(c.caption), c.expected);
}

TEST(Glass, glass_switch_buffers_the_listed_classes_but_not_the_owner_drawn_button) {
    EXPECT_TRUE(buffered_with_glass("TEdit"));
    EXPECT_TRUE(buffered_with_glass("TPTShellCombo"));
    EXPECT_FALSE(buffered_with_glass("TAeroButton"));
    EXPECT_FALSE(buffered_with_glass("TLabel"));
}

TEST(Glass, derived_pictures) {
    // Pixel fields run blue, green, red, alpha, as the weights in the next check show, so the
    // second pixel is pure red at alpha 64.
    Image image{2, 1, {{10, 200, 100, 255}, {0, 0, 255, 64}}};
    Image grey = greyed(image);
    EXPECT_EQ(grey.pixels[0], (Pixel{149, 149, 149, 255}));  // 0.30*100 + 0.59*200 + 0.11*10 = 149.1
    // Red alone gives 0.30 * 255 = 76.5, rounded to 77, and alpha is kept.
    EXPECT_EQ(grey.pixels[1], (Pixel{77, 77, 77, 64}));
    // Halving the alpha rounds up: 255 gives 128 and 64 gives 32.
    EXPECT_EQ(half_opaque(image).pixels[0].a, 128);
    EXPECT_EQ(half_opaque(image).pixels[1].a, 32);
    // Pure red has luminance 120 of 240: 20 less is darker red, 20 more lighter.
    Image darker = shifted_luminance(image, -20), lighter = shifted_luminance(image, 20);
    EXPECT_EQ(darker.pixels[1], (Pixel{0, 0, 213, 64}));
    EXPECT_EQ(lighter.pixels[1], (Pixel{43, 43, 255, 64}));
    // Black and white stay within the scale.
    Image extremes{2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}}};
    EXPECT_EQ(shifted_luminance(extremes, -20).pixels[0], (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(shifted_luminance(extremes, 20).pixels[1], (Pixel{255, 255, 255, 255}));
}

TEST(Glass, back_arrow_is_a_disc_with_a_light_arrow) {
    for (int size : {30, 38}) {
        Image disc = back_arrow(size, false);
        // Pixels are stored row by row, so (x, y) is at index y * size + x. For sizes 30 and 38
        // the centre is 15 and 19, and the sample below it is on row 25 and row 31.
        auto at = [&](int x, int y) { return disc.pixels[static_cast<size_t>(y) * size + x]; };
        EXPECT_EQ(at(0, 0).a, 0) << "corners are transparent";
        EXPECT_EQ(at(size / 2, size / 2), (Pixel{255, 255, 255, 255})) << "the arrow crosses the centre";
        Pixel below = at(size / 2, size * 5 / 6);
        EXPECT_GT(below.b, below.r) << "the disc is blue";
        Image flat = back_arrow(size, true);
        EXPECT_EQ(flat.pixels[static_cast<size_t>(size / 2) * size + size / 2].r, 0x33);
        EXPECT_EQ(flat.pixels[static_cast<size_t>(size * 5 / 6) * size + size / 2].a, 0) << "flat style is an outline";
    }
}

}  // namespace
}  // namespace kv::wizard::glass
