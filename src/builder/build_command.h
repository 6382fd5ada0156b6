// kvbuild build: a setup project folder in, a ready setup folder out.
#pragma once

#include "builder/diagnostics.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "builder/assemble.h"
#include "builder/diagnostics.h"
#include "builder/project.h"
#include "builder/source_format.h"

namespace kv::builder {

// A project read from its folder: the project file and the script sources it lists.
struct LoadedProject {
    std::filesystem::path folder;
    Project project;
    std::vector<SourceFile> sources;
};

// `where` is the project folder or its project file. ProjectError for faults in the project.
LoadedProject load_project(const std::filesystem::path& where);
// The same, appending the faults to `errors` instead.
LoadedProject load_project(const std::filesystem::path& where, std::vector<Diagnostic>& errors);

struct BuildOptions {
    std::filesystem::path project;  // folder or project file
    std::filesystem::path output;
    std::string arch = "x86";
    std::filesystem::path engine_dir;
    bool strict = false;  // warnings fail the build
};

struct BuildResult {
    std::filesystem::path setup;  // the written executable
    size_t statements = 0;
    std::vector<Diagnostic> warnings;  // what was built, but not quite as written
};

// ProjectError for faults in the project (nothing is written then); std::runtime_error and
// std::filesystem::filesystem_error for I/O failures.
BuildResult build_setup(const BuildOptions& options);

// Exit status: 0 built, 1 the project has errors, 2 usage or I/O errors. `program` is how
// kvbuild was started (argv[0]): without --engine-dir and KV_ENGINE_DIR the engines are looked
// for beside it.
int run_build_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::string& program = {});

}  // namespace kv::builder
