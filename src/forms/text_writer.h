// Writes a component tree as a text form, laid out as the designer lays it out: two blanks of
// indent per level, long strings cut into '+'-joined pieces, binary data 32 bytes a line.
#pragma once

#include <string>

#include "forms/form_error.h"
#include "forms/model.h"

namespace kv::forms {

// Characters outside printable ASCII are written as #nnn codes, so the text is plain ASCII
// whenever the names are. Fails for a floating value that is infinite or not a number.
Result<std::string> write_text_form(const Component& root);

}  // namespace kv::forms
