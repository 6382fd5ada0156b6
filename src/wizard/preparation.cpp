/*
 * Lays out the preparation window. place_preparation picks its screen position, and setup_picture
 * draws its icon by sampling shapes in coordinates from 0 to 1. preparation_form describes the
 * window as a form tree whose picture data is passed in already encoded.
 */
#include "wizard/preparation.h"

#include <algorithm>
#include <cmath>

namespace kv::wizard {

Rect place_preparation(std::optional<Rect> splash, int window_width, int window_height, int screen_width, int screen_height) {
    if (!splash) return {(screen_width - window_width) / 2, (screen_height - window_height) / 2, window_width, window_height};
    // Example: a splash at 100,100 sized 200 by 150, a window of 369 by 89 and a screen of 1024 by
    // 768 give left 100+100+50 = 250 and top 100+150+25 = 275; the limits 768-89-45 = 634 and
    // 1024-369-25 = 630 leave both unchanged.
    int left = splash->left + splash->width / 2 + 50;
    int top = splash->top + splash->height + 25;
    top = std::min(top, screen_height - window_height - 45);
    left = std::min(left, screen_width - window_width - 25);
    return {left, top, window_width, window_height};
}

glass::Image setup_picture(int size) {
    glass::Image image{size, size, std::vector<glass::Pixel>(static_cast<size_t>(size) * size)};
    // Each pixel is sampled on a 4 by 4 grid, 16 points at the centres of its sub-cells.
    constexpr int k_samples = 4;
    auto inside_box = [](double u, double v) {
        // A rounded square from 0.08 to 0.92 with corners of 0.14.
        double dx = std::max({0.22 - u, u - 0.78, 0.0}), dy = std::max({0.36 - v, v - 0.92, 0.0});
        return u >= 0.08 && u <= 0.92 && v >= 0.22 && v <= 0.92 && dx * dx + dy * dy <= 0.14 * 0.14;
    };
    auto on_arrow = [](double u, double v) {
        if (std::abs(u - 0.5) <= 0.09 && v >= 0.04 && v <= 0.5) return true;  // the shaft
        // The head is 0.54 wide at v = 0.42 and narrows to its tip at v = 0.72.
        return v >= 0.42 && v <= 0.72 && std::abs(u - 0.5) <= (0.72 - v) * 0.9;  // the head, pointing down
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < k_samples; ++sy)
                for (int sx = 0; sx < k_samples; ++sx) {
                    double u = (x + (sx + 0.5) / k_samples) / size, v = (y + (sy + 0.5) / k_samples) / size;
                    bool arrow = on_arrow(u, v), box = inside_box(u, v);
                    // Where arrow and box meet the sample is white. Box samples alone get a
                    // gradient that is lighter toward the top, since shade = 1 - v; at v = 0.5 red
                    // is 0x1E + 0x20 = 62.
                    if (arrow && box) {
                        r += 1, g += 1, b += 1, a += 1;
                    } else if (arrow) {
                        // Above the box the arrow is blue, so that it reads on a light ground.
                        r += 24 / 255.0, g += 84 / 255.0, b += 176 / 255.0, a += 1;
                    } else if (box) {
                        double shade = 1 - v;
                        r += (0x1E + 0x40 * shade) / 255.0;
                        g += (0x64 + 0x50 * shade) / 255.0;
                        b += (0xC8 + 0x30 * shade) / 255.0;
                        a += 1;
                    }
                }
            // A pixel that no sample covers is left as constructed.
            if (a == 0) continue;
            auto& p = image.pixels[static_cast<size_t>(y) * size + x];
            // Colour is averaged over the covered samples only, and alpha is the covered share: 8
            // of 16 samples give lround(0.5 * 255) = 128.
            p.r = static_cast<uint8_t>(std::lround(r / a * 255));
            p.g = static_cast<uint8_t>(std::lround(g / a * 255));
            p.b = static_cast<uint8_t>(std::lround(b / a * 255));
            p.a = static_cast<uint8_t>(std::lround(a / (k_samples * k_samples) * 255));
        }
    return image;
}

namespace {

forms::Property property(std::string name, forms::Value value) { return {std::move(name), std::move(value)}; }

forms::Component component(std::string class_name, std::string name, int left, int top, int width, int height) {
    forms::Component c;
    c.class_name = std::move(class_name);
    c.name = std::move(name);
    c.properties = {property("Left", forms::Value::of_integer(left)), property("Top", forms::Value::of_integer(top)),
                    property("Width", forms::Value::of_integer(width)), property("Height", forms::Value::of_integer(height))};
    return c;
}

}  // namespace

forms::Component preparation_form(std::u16string_view caption, std::u16string_view notice, std::string_view picture_png) {
    forms::Component form;
    form.class_name = "TSetupInit";
    form.name = "SetupInit";
    forms::Value no_icons;
    no_icons.kind = forms::ValueKind::set;
    // An empty set value for BorderIcons gives the window no border icons.
    form.properties = {
        property("BorderIcons", no_icons),
        property("BorderStyle", forms::Value::of_ident("bsSingle")),
        property("Caption", forms::Value::of_text(caption)),
        property("ClientHeight", forms::Value::of_integer(k_preparation_height)),
        property("ClientWidth", forms::Value::of_integer(k_preparation_width)),
        property("Font.Height", forms::Value::of_integer(-11)),
        property("Font.Name", forms::Value::of_text(u"Tahoma")),
        property("GlassFrame.Enabled", forms::Value::of_bool(true)),
        property("GlassFrame.SheetOfGlass", forms::Value::of_bool(true)),
    };
    forms::Component picture = component("TAeroPngImage", "AeroPngImage1", 16, 16, 32, 32);
    picture.properties.push_back(property("PngImage.Data", forms::Value::of_binary(std::string(picture_png))));
    forms::Component notice_label = component("TGlowLabel", "GlowLabel1", 50, 10, 309, 45);
    for (auto p : {property("AutoSize", forms::Value::of_bool(false)), property("Caption", forms::Value::of_text(notice)),
                   property("WordWrap", forms::Value::of_bool(true)), property("Glow", forms::Value::of_bool(true)),
                   property("GlowSize", forms::Value::of_integer(10))})
        notice_label.properties.push_back(p);
    forms::Component progress = component("TProgressBar", "ProgressBar", 16, 56, 337, 17);
    // The children are listed picture, progress bar, label; the label starts at 50, right of the
    // 32-pixel picture placed at 16.
    form.children = {picture, progress, notice_label};
    return form;
}

}  // namespace kv::wizard
