// Command lines for the programs the script starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::statements {

// One argument quoted so that the system's command-line splitting (CommandLineToArgvW and the
// C runtimes) reads it back unchanged: quotes and blanks can neither end nor split it.
std::u16string quote_argument(std::u16string_view argument);

// The program, quoted, a blank, then the author's arguments as written.
std::u16string program_command_line(std::u16string_view program, std::u16string_view arguments);

// An environment block from lines "NAME=value" separated by CR LF: the entries each ended by a
// zero character, then one more. Empty lines are left out; an empty text gives an empty block
// (meaning: inherit).
std::u16string environment_block(std::u16string_view lines);

}  // namespace kv::statements
