// The command header of a change statement: the short code the build gives it, which names its
// file block and its entries in the installation package.
#pragma once

#include "script/payload.h"
#include "script/statement_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::changes {

inline constexpr std::string_view k_missing_header_error = "Unable to obtain command headers. Please rebuild your project.";

// The code before the index's text in the payload's command-header section.
std::optional<std::u16string> command_header(const script::Payload& payload, size_t index);

// The command header of the statement `s` runs. A setup built to carry no headers at all gives
// an empty one; a setup with headers but none for this statement raises ScriptError, since it
// was built from another script than the one it carries.
std::u16string statement_header(script::StatementContext& s);

}  // namespace kv::changes
