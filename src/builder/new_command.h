// kvbuild new: a starter project an author edits into a setup.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::builder {

// One file of the starter project: the example project the sources carry, built in.
struct StarterFile {
    std::string_view path;  // relative, '/' separated
    std::string_view text;
};

std::span<const StarterFile> starter_files();

// Writes the starter project into the folder NAME, which must not exist yet or be empty; its
// title is the folder's name. Exit status: 0 written, 2 usage or I/O errors.
int run_new_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::builder
