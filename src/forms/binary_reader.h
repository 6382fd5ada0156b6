// Reads a binary form file ("TPF0" followed by the root component).
#pragma once

#include <cstdint>
#include <span>

#include "forms/form_error.h"
#include "forms/model.h"

namespace kv::forms {

// Damaged input (a wrong signature, truncation, an unknown value tag, a length past the end,
// nesting deeper than any designer writes, bytes after the root) fails with a message naming
// the byte offset; nothing is read past the end of `data`.
Result<Component> read_binary_form(std::span<const uint8_t> data);

// True when the data start with the binary form signature.
bool is_binary_form(std::span<const uint8_t> data);

}  // namespace kv::forms
