// The preparation window shown while a setup gets ready (its form, picture and placement
// beside the author's splash picture) and the language dialog's form.
#pragma once

#include "forms/model.h"
#include "wizard/dialog_layer.h"
#include "wizard/glass.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::wizard {

// The preparation window's client size.
inline constexpr int k_preparation_width = 369, k_preparation_height = 89;

// Where the preparation window goes: centred without a splash; with one, beside and below it
// (left at the splash's middle plus 50, top 25 below it), kept 45 pixels above the screen's
// bottom and 25 pixels left of its right edge.
Rect place_preparation(std::optional<Rect> splash, int window_width, int window_height, int screen_width, int screen_height);

// Our own picture for the window: a blue box with a white arrow into it, `size` pixels square.
glass::Image setup_picture(int size);

// The window as a form: caption, the notice as a glowing label, the picture, a progress bar.
forms::Component preparation_form(std::u16string_view caption, std::u16string_view notice, std::string_view picture_png);

}  // namespace kv::wizard
