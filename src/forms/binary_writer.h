// Writes a component tree as a binary form file, each value with the kind it carries.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/form_error.h"
#include "forms/model.h"

namespace kv::forms {

// Fails when the tree cannot be stored: a name longer than 255 bytes, an integer that does not
// fit its kind, or a data block of 4 GiB or more.
Result<std::vector<uint8_t>> write_binary_form(const Component& root);

}  // namespace kv::forms
