/*
 * Pure geometry, state and pixel rules for glass-aware controls. touches_glass and glass_fallback
 * decide how a page treats its glass frame. glow_extent feeds glow_label_loaded,
 * adjust_glow_bounds and glow_text_box, which keep a label's stored bounds, including any glow,
 * consistent across resizes. PressState turns mouse and key events into clicks, while button_face
 * and push_button_state choose a look from flags. The picture functions derive greyed, lightened
 * and half-transparent variants from a button image, and draw the back-arrow artwork.
 */
#include "wizard/glass.h"

#include <algorithm>
#include <cmath>

namespace kv::wizard::glass {

// A sheet is glass everywhere, so every control touches it. Otherwise, with a top margin of 20, a
// control whose top is 10 lies outside the inner rectangle and touches glass.
bool touches_glass(const Frame& frame, const Box& control, int client_width, int client_height) {
    if (frame.is_sheet()) return true;
    auto inside = [&](int x, int y) {
        return x >= frame.left && y >= frame.top && x < client_width - frame.right && y < client_height - frame.bottom;
    };
    // The last pixel of the control, not the point past it: a control flush with an edge that
    // has no glass does not touch glass.
    return !inside(control.left, control.top) ||
           !inside(control.left + control.width - 1, control.top + control.height - 1);
}

// Half the glow size rounded up, plus one. Size 10 gives 6, and size 1 gives 2.
int glow_extent(bool glow, int glow_size) {
    if (!glow || glow_size <= 0) return 0;
    return (glow_size + 1) / 2 + 1;
}

// After loading, the stored bounds count as including the glow. Its size is remembered so the glow
// can be taken out later even if glow_size changes.
void glow_label_loaded(GlowLabel& label) {
    if (glow_extent(label.glow, label.glow_size) == 0) return;
    label.bounds_with_glow = true;
    label.old_glow_size = label.glow_size;
}

// The old glow is removed first so the measured size replaces the bare text box. Bounds
// {0,0,112,32} with an old glow of 10 (extent 6) become {6,6,100,20}, then grow by the current
// glow's extent. Without a glow, bounds_with_glow stays false.
void adjust_glow_bounds(GlowLabel& label, std::optional<std::pair<int, int>> measured_text, Alignment alignment) {
    Box b = label.bounds;
    if (label.bounds_with_glow) {
        int old = glow_extent(true, label.old_glow_size);
        b = {b.left + old, b.top + old, b.width - 2 * old, b.height - 2 * old};
        label.bounds_with_glow = false;
    }
    if (label.auto_size && measured_text) {
        int right = b.left + b.width;
        b.width = measured_text->first;
        b.height = measured_text->second;
        if (alignment == Alignment::right) b.left = right - b.width;
    }
    if (int extent = glow_extent(label.glow, label.glow_size)) {
        b = {b.left - extent, b.top - extent, b.width + 2 * extent, b.height + 2 * extent};
        label.bounds_with_glow = true;
        label.old_glow_size = label.glow_size;
    }
    label.bounds = b;
}

// Horizontal and vertical shifts are independent. Centred alignment or layout leaves that axis
// unmoved.
Box glow_text_box(const Box& client, int extent, Alignment alignment, Layout layout) {
    Box b = client;
    if (alignment == Alignment::left) b.left += extent;
    if (alignment == Alignment::right) b.left -= extent;
    if (layout == Layout::top) b.top += extent;
    if (layout == Layout::bottom) b.top -= extent;
    return b;
}

// Returns whether the pressed look changed, not whether the button clicked. A press needs the
// button enabled and focused.
bool PressState::mouse_down(bool enabled, bool focused) {
    if (!enabled || !focused) return false;
    bool changed = !m_down;
    m_down = m_dragging = true;
    return changed;
}

// Only while tracking. The pressed look follows the pointer as it leaves or re-enters the button.
bool PressState::mouse_move(bool inside) {
    if (!m_dragging || m_down == inside) return false;
    m_down = inside;
    return true;
}

// A click needs a tracked press released inside the button. A release outside just ends tracking.
bool PressState::mouse_up(bool inside) {
    if (!m_dragging) return false;
    m_down = m_dragging = false;
    return inside;
}

// Enter clicks at once. Space only starts a tracked press, which key_up completes.
bool PressState::key_down(Key key, bool enabled) {
    if (key == Key::enter) return true;
    if (key == Key::space && enabled) m_down = m_dragging = true;
    return false;
}

// Any tracked press, including one begun with the mouse, ends in a click here.
bool PressState::key_up() {
    if (!m_dragging) return false;
    m_down = m_dragging = false;
    return true;
}

// Checks run in order, so the first true flag decides the face.
Face button_face(bool enabled, bool down, bool mouse_over) {
    if (!enabled) return Face::disabled;
    if (down) return Face::down;
    if (mouse_over) return Face::hot;
    return Face::normal;
}

std::pair<int, int> image_button_size(int image_width, int image_height) { return {image_width + 4, image_height + 4}; }

// Focus shows as the default look only when the button is not disabled, pressed or hot.
PushState push_button_state(bool enabled, bool pressed, bool hot, bool focused) {
    if (!enabled) return PushState::disabled;
    if (pressed) return PushState::pressed;
    if (hot) return PushState::hot;
    if (focused) return PushState::defaulted;
    return PushState::normal;
}

// "&&x" gives "&x", "&File" gives "File", and a trailing lone "&" is dropped. Each "&" consumes
// the character after it.
std::u16string strip_accelerators(std::u16string_view caption) {
    std::u16string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') out += u'&';
            ++i;
            if (i < caption.size() && caption[i] != u'&') out += caption[i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

bool buffered_with_glass(std::string_view class_name) {
    static constexpr std::string_view classes[] = {
        "TEdit", "TMemo", "TButton", "TListBox", "TComboBox", "TGroupBox", "TPanel", "TBitBtn", "TRzBmpButton",
        "TMaskEdit", "TStaticText", "TPageControl", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView",
        "THtmlViewer", "TFlashFrame", "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox",
        "TPTShellTree", "TPTShellList", "TPTShellCombo"};
    // Exact, case-sensitive comparison against the fixed list.
    return std::find(std::begin(classes), std::end(classes), class_name) != std::end(classes);
}

// ---- pictures ----

Image greyed(const Image& image) {
    Image out = image;
    for (auto& p : out.pixels) {
        // The weights sum to 1, so the grey level stays within 0..255.
        auto grey = static_cast<uint8_t>(std::lround(0.30 * p.r + 0.59 * p.g + 0.11 * p.b));
        p.r = p.g = p.b = grey;
    }
    return out;
}

namespace {

constexpr int k_hls_max = 240;

struct Hls {
    double h, l, s;  // on the 0..240 scale
};

// Standard RGB to hue-luminance-saturation, scaled to 0..240. A grey keeps hue and saturation 0,
// and pure red gives h 0, l 120, s 240.
Hls to_hls(const Pixel& p) {
    double r = p.r / 255.0, g = p.g / 255.0, b = p.b / 255.0;
    double high = std::max({r, g, b}), low = std::min({r, g, b});
    double l = (high + low) / 2, h = 0, s = 0;
    if (high != low) {
        double d = high - low;
        s = l <= 0.5 ? d / (high + low) : d / (2 - high - low);
        if (high == r)
            h = (g - b) / d;
        else if (high == g)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
        // Hue wraps into 0..1, so magenta-side hues come out near 240 rather than negative.
        if (h < 0) h += 1;
    }
    return {h * k_hls_max, l * k_hls_max, s * k_hls_max};
}

// Channel value for hue position h (wrapped into 0..1), ramping between the low value m1 and the
// high value m2.
double hue_channel(double m1, double m2, double h) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
    if (h < 0.5) return m2;
    if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

void from_hls(const Hls& c, Pixel& p) {
    double h = c.h / k_hls_max, l = c.l / k_hls_max, s = c.s / k_hls_max;
    double r = l, g = l, b = l;
    if (s > 0) {
        // m2 is the channel maximum and m1 the minimum, chosen by whether luminance is above half.
        double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
        r = hue_channel(m1, m2, h + 1.0 / 3);
        g = hue_channel(m1, m2, h);
        b = hue_channel(m1, m2, h - 1.0 / 3);
    }
    // Clamped before narrowing, so rounding cannot wrap past 255.
    auto channel = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    p.r = channel(r);
    p.g = channel(g);
    p.b = channel(b);
}

}  // namespace

Image shifted_luminance(const Image& image, int delta) {
    Image out = image;
    for (auto& p : out.pixels) {
        Hls c = to_hls(p);
        // Luminance is clamped to the scale. A delta of +240 turns every pixel white, and -240
        // black.
        c.l = std::clamp(c.l + delta, 0.0, static_cast<double>(k_hls_max));
        from_hls(c, p);
    }
    return out;
}

Image half_opaque(const Image& image) {
    Image out = image;
    // 255 becomes round(127.5) = 128, and 0 stays 0.
    for (auto& p : out.pixels) p.a = static_cast<uint8_t>(std::lround(p.a * 128 / 256.0));
    return out;
}

namespace {

// Whether a point (in units of the picture's side) lies on the arrow pointing left.
bool on_arrow(double x, double y) {
    // The head: a triangle with its tip at the left.
    double tip_x = 0.24, base_x = 0.50, half = 0.24;
    // The head's half-height grows linearly from 0 at the tip to 0.24 at its base.
    if (x >= tip_x && x <= base_x) {
        double reach = (x - tip_x) / (base_x - tip_x) * half;
        if (std::abs(y - 0.5) <= reach) return true;
    }
    // The shaft.
    return x >= base_x - 0.01 && x <= 0.76 && std::abs(y - 0.5) <= 0.075;
}

}  // namespace

Image back_arrow(int size, bool flat_style) {
    // Pixels start zeroed, so anything outside the disc stays fully transparent.
    Image image{size, size, std::vector<Pixel>(static_cast<size_t>(size) * size)};
    constexpr int k_samples = 4;
    // The radius stops half a pixel short of the edge so the disc fits. Only the flat style has a
    // ring, 0.075 of the side wide.
    double radius = 0.5 - 0.5 / size, ring = flat_style ? 0.075 : 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < k_samples; ++sy) {
                for (int sx = 0; sx < k_samples; ++sx) {
                    // A 4x4 grid of sample points at sub-pixel centres, in units of the picture's
                    // side.
                    double u = (x + (sx + 0.5) / k_samples) / size, v = (y + (sy + 0.5) / k_samples) / size;
                    double distance = std::hypot(u - 0.5, v - 0.5);
                    if (distance > radius) continue;
                    double cr, cg, cb;
                    if (flat_style) {
                        bool outline = distance >= radius - ring;
                        if (!outline && !on_arrow(u, v)) continue;
                        cr = cg = cb = 0x33 / 255.0;
                    } else if (on_arrow(u, v)) {
                        cr = cg = cb = 1.0;
                    } else {
                        // A disc lit from above: a lighter blue at the top, a deeper one below.
                        double shade = 1 - v;
                        // shade falls from 1 at the top to 0 at the bottom, so the disc darkens
                        // downward.
                        cr = (0x1E + 0x30 * shade) / 255.0;
                        cg = (0x5A + 0x50 * shade) / 255.0;
                        cb = (0xB4 + 0x40 * shade) / 255.0;
                    }
                    r += cr;
                    g += cg;
                    b += cb;
                    a += 1;
                }
            }
            Pixel& p = image.pixels[static_cast<size_t>(y) * size + x];
            // a counts the samples that were painted. The colour is their average, and alpha their
            // share of all 16, so 8 samples give alpha 128.
            if (a == 0) continue;
            p.r = static_cast<uint8_t>(std::lround(r / a * 255));
            p.g = static_cast<uint8_t>(std::lround(g / a * 255));
            p.b = static_cast<uint8_t>(std::lround(b / a * 255));
            p.a = static_cast<uint8_t>(std::lround(a / (k_samples * k_samples) * 255));
        }
    }
    return image;
}

GlassFallback glass_fallback(const Frame& frame, GlassSupport support, int width, bool white, bool has_separator,
                             Border border) {
    GlassFallback fallback;
    // A disabled frame, or one the system composites, changes nothing.
    if (!frame.enabled || support == GlassSupport::composited) return fallback;
    fallback.button_face = support == GlassSupport::none && white;
    // Only a single-bordered page with a top margin, on a system with glass but without
    // composition, takes the sizeable border.
    fallback.sizeable_border = support == GlassSupport::without_composition && border == Border::single && frame.top > 0;
    // A sheet of glass has no edge to mark.
    if (has_separator || frame.is_sheet() || frame.top <= 0) return fallback;
    fallback.separator = Box{0, frame.top, width, 1};
    // Grey where there is no glass at all, a bluish grey otherwise.
    fallback.separator_rgb = support == GlassSupport::none ? 0xDFDFDF : 0xA9BFD6;
    return fallback;
}

}  // namespace kv::wizard::glass
