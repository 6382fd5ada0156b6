// Where kvbuild finds the engine stubs it builds setups from, without being told.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::builder {

// The running program's own file: /proc/self/exe where there is one, else argv[0] made absolute.
std::filesystem::path program_file(const std::string& argv0);

// The engine folders beside a kvbuild at `program`, most likely first: after an install
// <bin>/../share/korvane/engines, in a build tree build/engines (kvbuild in build/<preset>/bin).
std::vector<std::filesystem::path> engine_folders_beside(const std::filesystem::path& program);

// The first of `folders` that holds <arch>/korvane.exe.
std::optional<std::filesystem::path> find_engine_folder(const std::vector<std::filesystem::path>& folders,
                                                        const std::string& arch);

}  // namespace kv::builder
