// The rules of the glass-aware controls that do not need Windows: where glass is, how a glowing
// label sizes itself and places its text, how an image button reacts to the mouse and keys and
// which picture it shows, and the pictures derived from a button's normal image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::wizard::glass {

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

// A form's glass frame: margins in pixels (-1 in any of them makes the frame a sheet of glass).
struct Frame {
    bool enabled = false;
    bool sheet = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool is_sheet() const { return sheet || left < 0 || top < 0 || right < 0 || bottom < 0; }
    bool extended() const { return enabled && (is_sheet() || left || top || right || bottom); }
};

// Whether a control (in the form's client coordinates) has its first or last pixel outside the
// frame's inner rectangle; the inner rectangle's right and bottom edges are not part of it.
bool touches_glass(const Frame& frame, const Box& control, int client_width, int client_height);

// ---- a page whose glass cannot show ----

enum class GlassSupport {
    composited,       // the frame is extended into the client area
    without_composition,  // a system with glass and visual styles, but composition is off
    none,             // an older system, or visual styles are off
};

enum class Border { single, other };

// The pixels a page that takes a sizeable border grows by, in width and in height.
inline constexpr int k_sizeable_growth = 10;

// What a page with a glass frame changes about itself where its glass cannot show: a one-pixel
// line along the top margin's edge (the separator "ZelkSmartShape"), and a white page takes the
// button face colour where the system has no glass at all. Where the system has glass but
// composition is off, a single-bordered page with a top margin takes the wider sizeable
// border, grows by k_sizeable_growth and from then on refuses to be resized.
struct GlassFallback {
    std::optional<Box> separator;
    uint32_t separator_rgb = 0;  // 0xRRGGBB
    bool button_face = false;
    bool sizeable_border = false;
};
GlassFallback glass_fallback(const Frame& frame, GlassSupport support, int width, bool white, bool has_separator,
                             Border border);

// ---- glowing labels ----

// The pixels a glow adds on each side: none when the glow is off or its size is not above 0.
int glow_extent(bool glow, int glow_size);

enum class Alignment { left, right, center };
enum class Layout { top, bottom, center };

struct GlowLabel {
    Box bounds;
    bool glow = false;
    int glow_size = 10;
    bool auto_size = true;
    bool bounds_with_glow = false;  // the bounds include a glow of old_glow_size
    int old_glow_size = 0;
};

// What the form file gave: the stored bounds include the glow that was active when it was saved.
void glow_label_loaded(GlowLabel& label);
// Re-adjusts the bounds: takes the glow out, takes the measured text size when auto-sized
// (keeping the right edge when right-aligned), and puts the current glow back in.
void adjust_glow_bounds(GlowLabel& label, std::optional<std::pair<int, int>> measured_text, Alignment alignment);
// The rectangle the text is drawn in: moved inward by the glow on the sides it is aligned to.
Box glow_text_box(const Box& client, int extent, Alignment alignment, Layout layout);

// ---- image buttons ----

enum class Key { enter, space, other };

// The press state of an image button: pressed and tracking between a mouse-down (while
// focused) or a Space press and the release. Each event answers whether the button clicks.
class PressState {
public:
    bool mouse_down(bool enabled, bool focused);
    // Answers whether the pressed look changed.
    bool mouse_move(bool inside);
    bool mouse_up(bool inside);
    bool key_down(Key key, bool enabled);
    bool key_up();

    bool down() const { return m_down; }
    bool dragging() const { return m_dragging; }

private:
    bool m_down = false, m_dragging = false;
};

enum class Face { normal, disabled, down, hot };
// Disabled over pressed over hot.
Face button_face(bool enabled, bool down, bool mouse_over);

// An image button takes its normal image's size plus 2 pixels on each side.
std::pair<int, int> image_button_size(int image_width, int image_height);

// The owner-drawn push button's look.
enum class PushState { normal, hot, pressed, disabled, defaulted };
PushState push_button_state(bool enabled, bool pressed, bool hot, bool focused);

// The caption without its accelerator marks: a single "&" goes, "&&" becomes "&".
std::u16string strip_accelerators(std::u16string_view caption);

// Whether setting a glass component's enabled flag changes the double buffering of a control
// of this class.
bool buffered_with_glass(std::string_view class_name);

// ---- pictures ----

// Straight (not premultiplied) 32-bit pixels.
struct Pixel {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};
struct Image {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;  // rows from the top
    bool empty() const { return width <= 0 || height <= 0; }
};

// round(0.30 R + 0.59 G + 0.11 B) in all three channels; alpha kept.
Image greyed(const Image& image);
// Each colour's luminance on the 0..240 hue-luminance-saturation scale moved by `delta`,
// kept within the scale.
Image shifted_luminance(const Image& image, int delta);
// Half opacity for a disabled image: every alpha a becomes round(a * 128 / 256).
Image half_opaque(const Image& image);

// Our own back button artwork: a blue disc with a white arrow pointing left, or (flat style)
// a circular outline with a dark arrow, anti-aliased, `size` pixels square.
Image back_arrow(int size, bool flat_style);

}  // namespace kv::wizard::glass
