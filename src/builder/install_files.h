// The files an "Install Files" statement carries: found on the author's machine at build time,
// copied into the setup's data folder, and listed in the payload as the statement's file block.
#pragma once

#include "builder/assemble.h"
#include "builder/diagnostics.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::builder {

// One file on its way into the setup.
struct CarriedFile {
    std::filesystem::path source;  // on the author's machine
    std::u16string data_path;      // inside the data folder, backslash separated
    std::u16string subfolder;      // below the statement's target folder; empty for the folder itself
    uint64_t size = 0;
};

struct FilePlan {
    std::vector<CarriedFile> files;  // in payload order
};

// Resolves the source parameter of every active "Install Files" statement against the project
// folder (a file, a folder taken with all its subfolders, or a wildcard mask in one folder),
// then fills the payload's header file list, the statements' media folders and the native
// progress total. Command headers must already be assigned. Faults go to `errors`, each at its
// statement's file and line.
FilePlan plan_install_files(AssembledScript& script, const std::filesystem::path& project_folder,
                            std::vector<Diagnostic>& errors);

// Copies the planned files below `data_folder`, keeping their modification times so that the
// engine's overwrite decisions see the author's dates.
void copy_carried_files(const FilePlan& plan, const std::filesystem::path& data_folder);

}  // namespace kv::builder
