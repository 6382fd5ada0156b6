// The statement catalogue: every statement the engine knows, by exact name, with its
// parameter slots. The compiler, the interpreter's dispatch, the builder's source format and
// the decompiler all read it; nothing else hard-codes parameter positions.
#pragma once

#include <string_view>
#include <vector>

namespace kv::script {

// How a slot's text is meant to be read by the statement.
enum class SlotKind {
    Text,        // expanded text
    Path,        // expanded, then path-expanded
    Variable,    // a variable name, bare or as a reference; not expanded
    Boolean,     // boolean text
    Number,      // an integer (after expansion)
    Expression,  // an expression or condition operand
    Choice,      // one of a fixed set of codes or keywords
    List,        // a vertical-bar or separator list
};

struct Slot {
    std::u16string_view name;  // short, lower-case, dash-separated; unique within the statement
    SlotKind kind = SlotKind::Text;
    bool translatable = false;  // looked up in the translation tables when a language is selected
};

// What compilation checks for a variable-name slot.
enum class VariableCheck {
    Declare,          // declare the (upper-cased) name when not empty
    RequireDeclare,   // "Variable required" when empty, then declare
    Defined,          // the variable must already exist ("Variable not defined: ")
};

struct VariableRule {
    int slot;  // parameter number, counted from 1
    VariableCheck check;
};

// The entry a statement gets in the per-run change table.
enum class ChangeEntry { Skip, Pending };

struct StatementInfo {
    std::u16string_view name;          // exact, with case
    std::vector<Slot> slots;           // slot i is parameter i + 1
    std::vector<VariableRule> variables;  // the generic compile checks; special ones live in the compiler
    ChangeEntry change = ChangeEntry::Skip;
};

// All statements, in a stable order (grouped by the subsystem that carries them out).
const std::vector<StatementInfo>& statement_catalogue();

// The statement with exactly this name, or nullptr.
const StatementInfo* find_statement(std::u16string_view name);

// The parameter number (from 1) of the named slot of a statement, for handlers that read their
// parameters by the catalogue's names. Raises std::logic_error when the catalogue has no such
// statement or slot, which is a mistake in the handler, found the first time it runs.
int slot_number(std::u16string_view statement, std::u16string_view slot);

// Where parameter `parameter` (from 1) stands among the statement's translatable slots (from
// 1): the translation tables keep a statement's texts in that order under its identifier.
// 0 when the parameter is not translatable.
int translation_slot(const StatementInfo& statement, int parameter);

// The parameter number (from 1) of the slot `slot` of the statement `statement`. Handlers take
// their parameter positions from here; a name the catalogue does not have raises
// std::logic_error, so a handler out of step with the catalogue fails as the engine starts.
int parameter_number(std::u16string_view statement, std::u16string_view slot);

}  // namespace kv::script
