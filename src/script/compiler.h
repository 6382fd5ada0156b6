// Compile script: the validation every script passes before its first statement runs. It also
// resets the variable store and declares every variable the script can produce.
#pragma once

#include "script/catalogue.h"
#include "script/payload.h"
#include "script/variables.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv::script {

// The result index of errors that concern the script as a whole (unbalanced blocks).
inline constexpr int32_t k_whole_script_error = 2147483644;

struct CompileResult {
    int32_t index = -1;  // -1 on success, else the failing statement (or k_whole_script_error)
    std::u16string message = u"Script compiled successfully";
    std::vector<std::u16string> labels;        // upper-cased label names, in script order
    std::vector<std::u16string> change_table;  // per statement: "SKIP" or "FALSE"

    bool ok() const { return index == -1; }
};

// Each statement's catalogue entry, flow and parameter block, looked up once per script and
// shared by compile script and the interpreter (each lookup hashes a name or an identifier).
struct ResolvedStatements {
    static constexpr size_t k_no_block = SIZE_MAX;
    std::vector<const StatementInfo*> entries;  // nullptr for a name the catalogue lacks
    std::vector<Flow> flows;                    // Flow::None for such a name
    std::vector<size_t> blocks;                 // where the parameter block starts, or k_no_block
    std::vector<uint8_t> commented;             // 1 for a statement marked "C" (commented out)
    // The variable each assignment writes or condition reads, once the interpreter has taken
    // the handles (empty before; the empty handle for other statements).
    std::vector<VariableHandle> targets;
};

struct StatementLists;
ResolvedStatements resolve_statements(const StatementLists& script);

struct StatementLists {
    const Lines& names;
    const Lines& identifiers;
    const Lines& marks;
    const ParameterSource& parameters;
    // The lookups already made for these lists, or nullptr: compile script then makes them.
    const ResolvedStatements* resolved = nullptr;
};

CompileResult compile_script(const StatementLists& script, Variables& variables);

// The step of compile script that found a fault.
enum class CompileStage { Blocks, Counts, Labels, Statements, WizardLoops };

struct CompileFault {
    int32_t index;  // the statement, or k_whole_script_error
    std::u16string message;
    CompileStage stage;
    std::vector<int> parameters;  // the parameters (from 1) the fault is about; empty for the statement as a whole
};

// Every fault compile script meets when each step goes on past a faulty statement, in the
// order compile script meets them; the first is the one compile script answers. For the
// authoring side, which reports all of them at once.
std::vector<CompileFault> compile_faults(const StatementLists& script, Variables& variables);

}  // namespace kv::script
