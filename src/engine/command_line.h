// The engine's command line: switches, the four path options and NAME=VALUE assignments.
#pragma once

#include "script/variables.h"

#include <string>
#include <string_view>
#include <vector>

namespace kv::engine {

struct CommandLine {
    bool silent = false;         // "s" or "qn"
    bool no_splash = false;      // "update" or "updatesetup"
    std::u16string group_policy_path;  // "/g="
    std::u16string package_path;       // "/m="
    std::u16string trace_log_path;     // "/l=" or "-l=", or "/lv=" or "-lv="
    bool verbose_trace = false;        // "/lv=" or "-lv="
    std::u16string source_path;        // "/p=" or "-p="
    std::vector<script::Assignment> assignments;
    std::u16string text;  // the command line without the engine's own path
};

// Splits arguments the way the engine always has: blanks separate, double quotes group and
// are removed. The first argument (the program) is not included.
std::vector<std::u16string> split_arguments(std::u16string_view command_line);

// Reads the full process command line (program path first).
CommandLine parse_command_line(std::u16string_view command_line);

}  // namespace kv::engine
