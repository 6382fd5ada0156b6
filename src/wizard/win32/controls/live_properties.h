// A control's published properties read and written in their text forms (wizard/property_text.h)
// while the page is on screen: the ones Windows holds (Enabled, Visible, Checked, Caption, Text,
// MaxLength, ReadOnly, ItemIndex, Position, bounds) from the window, every other one from the
// form file's values the control keeps.
#pragma once

#include "wizard/win32/controls/control.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::wizard::win32 {

// Nothing when the control has no such property.
std::optional<std::u16string> read_property(const Control& control, std::u16string_view property);
// False when the control has no such property or the text does not fit it.
bool write_property(Control& control, std::u16string_view property, std::u16string_view text);

// The maximum length that marks a read-only text as read to its end.
inline constexpr int64_t k_read_to_end = 2147483647;

}  // namespace kv::wizard::win32
