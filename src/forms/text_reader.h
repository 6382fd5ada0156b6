// Reads the text form ("object Form1: TForm1 ... end"), UTF-8 with or without a byte-order mark.
#pragma once

#include <string_view>

#include "forms/form_error.h"
#include "forms/model.h"

namespace kv::forms {

// Values take the kind the designer stores for them: integers the narrowest integer kind,
// strings a short or long string when all ASCII and a wide string otherwise, floats extended
// unless suffixed s (single), c (currency) or d (date). Errors name the line and column.
Result<Component> read_text_form(std::string_view text);

}  // namespace kv::forms
