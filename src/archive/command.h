// The "7z" command: a|x|l|t|d ARCHIVE [FILES...] [-p PASSWORD] [-mx N] [-o DIR].
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kv::archive {

// Arguments are UTF-8. Returns 0 on success; otherwise prints one clear message to `err` and
// returns 2 (a failed operation) or 7 (a bad command line), as 7-Zip does.
int run_7z_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::archive
