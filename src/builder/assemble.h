// Turns a project and its script sources into the payload, with the checks that need the
// whole script: identifiers, parameter values the payload cannot carry, compilation.
#pragma once

#include <string>
#include <vector>

#include "builder/project.h"
#include "builder/source_format.h"
#include "script/payload.h"

namespace kv::builder {

// Where each statement of the payload came from, for diagnostics.
struct StatementOrigin {
    std::string file;
    int line = 0;  // counted from 0
};

struct AssembledScript {
    script::Payload payload;
    std::vector<StatementOrigin> origins;  // one per statement
};

// The identifier a statement gets when it has neither "@id:" nor "@tag:".
std::u16string derived_identifier(std::u16string_view product_code, const std::string& file, int ordinal);
// The identifier of a tagged statement.
std::u16string tagged_identifier(std::u16string_view product_code, std::u16string_view tag);
// The source position a statement gets when it has no "@at:".
std::u16string derived_position(const std::string& file, int line);

// Reads the sources (in project order) and builds the payload. Raises ProjectError listing
// every fault, each with its file and line.
AssembledScript assemble(const Project& project, const std::vector<SourceFile>& sources);

// Runs the engine's compile checks on the payload; raises ProjectError at the failing
// statement's file and line.
void check_compiles(const AssembledScript& script);

}  // namespace kv::builder
