// Runs an author's command (the signing tool) directly, without a shell, so that a path with
// blanks, quotes or shell characters stays one argument and runs nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::builder {

// Splits a command line into arguments: blanks separate, double or single quotes group and are
// removed. Raises std::invalid_argument for an unclosed quote.
std::vector<std::string> split_command(std::string_view command);

// Runs the program with its arguments and waits; answers its exit status. Raises
// std::runtime_error when it cannot be started.
int run_program(const std::vector<std::string>& arguments);

}  // namespace kv::builder
