// kvbuild decompile: a setup executable back to a project that builds the same executable.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "builder/project.h"
#include "builder/source_format.h"
#include "script/payload.h"

namespace kv::builder {

struct DecompiledScript {
    Project project;
    std::vector<SourceFile> sources;
};

// The project and sources of a payload. Raises std::invalid_argument when the payload holds
// lists the source format cannot carry yet (media, components, command headers).
DecompiledScript decompile_payload(const script::Payload& payload, const std::u16string& base_name);

// Exit status: 0 written, and the project rebuilds the same payload; 1 the payload cannot be
// carried exactly (what could be written is written); 2 usage or I/O errors.
int run_decompile_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::builder
