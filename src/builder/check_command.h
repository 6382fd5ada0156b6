// kvbuild check: reads a payload (raw, or appended to an executable) and compiles it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kv::builder {

// Warns, with the recorded source positions, about each statement the engine does not carry
// out yet. Exit status: 0 compiles, 1 does not (or, with --strict, has such statements), 2 the
// payload cannot be read.
int run_check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::builder
