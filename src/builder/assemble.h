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
    std::vector<int> parameter_lines;  // the line of each parameter written, counted from 0; -1 for one not written

    // The line an author should look at for parameter k (from 1), counted from 1.
    int line_of(int k) const {
        return k >= 1 && size_t(k) <= parameter_lines.size() && parameter_lines[k - 1] >= 0 ? parameter_lines[k - 1] + 1 : line + 1;
    }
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
// The same, appending the faults to `errors` instead; the payload then holds what could be read.
AssembledScript assemble(const Project& project, const std::vector<SourceFile>& sources, std::vector<Diagnostic>& errors);

}  // namespace kv::builder
