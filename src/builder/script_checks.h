// The build's checks of an assembled script, each fault once and at the line an author has to
// fix: the engine's compile rules, the block structure, the parameter values the catalogue
// allows, and the statements the engine does not carry out yet.
#pragma once

#include "builder/assemble.h"
#include "builder/diagnostics.h"

#include <vector>

namespace kv::builder {

// Every compile fault of the script, and the block faults an author needs located at the
// statement that causes them (a block never closed, an "Else" outside an "If" block).
void check_compile_rules(const AssembledScript& script, std::vector<Diagnostic>& errors);

// The same; raises ProjectError with them when there are any.
void check_compiles(const AssembledScript& script);

// Parameter values that cannot mean what they say: truth values, whole numbers, choice codes
// (choice names were already mapped to codes when the source was read) and GUIDs.
void check_values(const AssembledScript& script, std::vector<Diagnostic>& errors);

// A warning for each statement the engine passes over because nothing carries it out yet.
void warn_not_carried_out(const AssembledScript& script, std::vector<Diagnostic>& warnings);
// Warns at each statement that runs the recorded changes when the script never chooses the
// native engine: they would go to the Windows Installer engine, which this engine lacks.
void warn_engine_not_chosen(const AssembledScript& script, std::vector<Diagnostic>& warnings);

}  // namespace kv::builder
