// Writes pictures as PNG files: 8-bit RGBA, unfiltered rows in stored deflate blocks. Small
// pictures only need to be correct, not small.
#pragma once

#include "wizard/glass.h"

#include <string>

namespace kv::wizard {

std::string encode_png(const glass::Image& image);

}  // namespace kv::wizard
