// The text forms in which property rules read and write control properties:
//   booleans   "True" / "False" (written: any letter case)
//   integers   decimal ("-12"; written also as "$" and hexadecimal digits, "$FF")
//   texts      as they stand
//   names      of enumerations, colours and the like: the identifier ("taCenter", "clRed")
//   sets       "[akLeft,akTop]" (written with or without blanks after the commas)
//   lines      the lines joined by CR LF
//   numbers    decimal with a "." ("1.5")
#pragma once

#include "forms/model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::wizard {

std::u16string bool_text(bool value);
std::optional<bool> bool_from_text(std::u16string_view text);
std::optional<int64_t> integer_from_text(std::u16string_view text);

// A form value in its text form; empty for kinds that have none (binary data, collections).
std::u16string property_text(const forms::Value& value);

// The text read as a value of the same kind as `like`; nothing when it does not fit (a word for
// an integer, a blank inside a name) or the kind takes no text.
std::optional<forms::Value> value_from_text(std::u16string_view text, const forms::Value& like);

}  // namespace kv::wizard
