// kvbuild decompile: a setup executable back to a project that builds the same executable.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "builder/project.h"
#include "builder/source_format.h"
#include "script/payload.h"

namespace kv::builder {

// A file an "Install Files" statement carries: where the setup's data folder holds it, and
// where the project must hold it so that the statement's source line finds it again.
struct RecoveredFile {
    std::u16string data_path;   // inside the data folder, backslash separated
    std::string project_path;   // inside the project folder, slash separated
};

struct DecompiledScript {
    Project project;
    std::vector<SourceFile> sources;
    std::vector<RecoveredFile> carried_files;
    std::vector<std::u16string> carried_folders;  // the data folder's command-header folders
};

// Where the project must hold the files of every active "Install Files" statement. Raises
// std::invalid_argument when a statement's files cannot be placed where its source line finds
// them: a source outside the project (an absolute path, or one that climbs out with "..")
// could only be carried by rewriting that line, and the rebuild would differ.
std::vector<RecoveredFile> recover_install_files(const script::Payload& payload);

// The project and sources of a payload. Raises std::invalid_argument when the payload holds
// lists the source format cannot carry yet (media, components) or files it cannot place.
DecompiledScript decompile_payload(const script::Payload& payload, const std::u16string& base_name);

// Exit status: 0 written, and the project rebuilds the same payload; 1 the payload cannot be
// carried exactly (what could be written is written); 2 usage or I/O errors.
int run_decompile_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::builder
