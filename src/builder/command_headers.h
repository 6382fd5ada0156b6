// Command headers: the short codes that name a change statement's file block and its entries
// in an installation package. Derived from the statement identifier, so they survive rebuilds.
#pragma once

#include "script/payload.h"

#include <string>
#include <string_view>

namespace kv::builder {

// Gives every active change statement its header and writes the payload's header list (pairs
// of code and statement index). Codes are eight upper-case hexadecimal digits, unique within
// the setup; a statement keeps its code as long as it keeps its identifier.
void assign_command_headers(script::Payload& payload);

// The header of statement `index`, or empty when it has none.
std::u16string command_header_of(const script::Payload& payload, size_t index);

}  // namespace kv::builder
