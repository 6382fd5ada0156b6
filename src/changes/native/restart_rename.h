// The restart list of systems without a delayed move (MoveFileEx answers "not implemented"):
// the [rename] section of wininit.ini in the Windows folder, which the system works through
// before it starts, in order. Each line is "target=source"; a target "NUL" deletes the source.
// The file is ANSI text with CR LF line ends, and its names must be short (8.3) names.
#pragma once

#include <string>
#include <string_view>

namespace kv::changes::native {

inline constexpr std::string_view k_restart_delete = "NUL";

// `text` (the file as it is, possibly empty) with "target=source" added as the last line of its
// [rename] section (found without regard to case; added at the end when missing). Every other
// line stays as it was, duplicate names included: the list must keep each entry it holds.
std::string add_restart_rename(std::string_view text, std::string_view target, std::string_view source);

}  // namespace kv::changes::native
