// The statement catalogue: every statement the engine knows, by exact name, with its
// parameter slots. The compiler, the interpreter's dispatch, the builder's source format and
// the decompiler all read it; nothing else hard-codes parameter positions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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
    Guid,        // a GUID in registry form
};

// One value of a choice slot: the code the payload carries, the name an author writes for it
// (and the decompiler writes back), and an optional further spelling such as "=".
struct ChoiceValue {
    std::u16string_view code;
    std::u16string_view name;
    std::u16string_view alias = {};
};

struct Slot {
    std::u16string_view name;  // short, lower-case, dash-separated; unique within the statement
    SlotKind kind = SlotKind::Text;
    bool translatable = false;  // looked up in the translation tables when a language is selected
    std::span<const ChoiceValue> choices = {};  // the named codes of a choice slot
    int last_code = -1;  // a choice slot without names: the codes 0 to last_code
    bool option = false;  // the value may be followed by "|" and an option text
};

// The choice value an author's text names (the code itself, a name or an alias; names and
// aliases compared without regard to ASCII case), or nullptr.
const ChoiceValue* find_choice(const Slot& slot, std::u16string_view text);
// Whether `code` is one of the slot's codes.
bool is_choice_code(const Slot& slot, std::u16string_view code);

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

// Under the Windows Installer engine a recorded change statement switches on its entries of the
// installation package and passes its variable parameters as package properties: the k-th
// property (from 1) of its list is "P" + command header + "_" + k. The value is the slot's
// parameter, translated first when the slot is translatable, expanded, and path-normalized
// when the slot is a path.
enum class PackageValue : uint8_t {
    Always,
    WhenReferenced,  // only when the parameter as written refers to a variable (holds a "$")
    BeforeOption,    // the part before the first "|", the option part cut off
};

struct PackageProperty {
    std::u16string_view slot;
    PackageValue value = PackageValue::Always;
};

// The translated texts a statement hands to the package beside its properties, for the
// package's own tables (the shortcut's names, the file type's names).
enum class PackageTexts : uint8_t { None, Shortcut, FileType };

// Who carries a statement out at run time.
enum class Carrier : uint8_t {
    Interpreter,  // control flow and assignment, run by the interpreter itself
    Handler,      // a handler registered under the statement's name
    None,         // nothing yet: the engine passes it over, the builder warns
};

// The part a statement plays in blocks, loops and jumps, and which of the interpreter's own
// statements it is; Flow::None for every other statement. A dialog is where a wizard loop's
// navigation stops and the one statement a wizard loop may hold.
enum class Flow : uint8_t {
    None,
    If, ElseIf, Else, End, WizardLoop, Dialog,
    While, Wend, Repeat, Until, ForEach, Next, Break, Continue,
    Label, GoToLabel,
    Comment, Ignore, SetVariable,
    TerminateInstall, TerminateWithExitCode, RebootComputer, RebootAndResume, RebootAndLogin,
};

// The loops: an opener and the closer that ends it.
bool opens_loop(Flow flow);
bool closes_loop(Flow flow);
Flow loop_closer(Flow opener);
Flow loop_opener(Flow closer);
// "If" and "Wizard Loop": blocks closed by "End".
bool opens_conditional(Flow flow);
// Any block or loop, and what ends one.
bool opens_block(Flow flow);
bool closes_block(Flow flow);

// The compile check a statement needs beyond its variable rules.
enum class CompileRule : uint8_t {
    None,
    Condition,           // the compared variable is required and, like a referenced value, defined
    Assignment,          // the assigned variable is required and declared
    Arithmetic,          // the result variable is required unless the operation only seeds the numbers
    Split,               // at least one of the two result variables
    RegistryResult,      // the result variable, before any "|" option, is required and declared
    Expression,          // the expression parses; the result variable is required and declared
    LoopVariable,        // a new variable, valid until the loop's closer
    LoopVariableEnd,     // the loop variable goes out of scope
    LabelTarget,         // the label is defined somewhere in the script
    Dialog,              // a dialog name; a declared result; a defined skip variable
    RestorePoint,        // the result variable when a restore point begins
    DownloadBlock,       // a file name and at least one download address
    DeleteModes,         // at least one of the two delete modes
    InstallTarget,       // a target folder
};

// What the builder does with a statement beyond checking its slots.
enum class BuildRole : uint8_t {
    None,
    PackedSources,   // the files its "source" slot names travel in the setup under its command header
    TextByVariable,  // its translatable text is filed under its variable's key, not its identifier
    RunsChanges,     // carries out the recorded changes with the engine "NATIVE_ENGINE" chooses
};

struct StatementInfo {
    std::u16string_view name;          // exact, with case
    std::vector<Slot> slots;           // slot i is parameter i + 1
    std::vector<VariableRule> variables;  // the generic compile checks
    ChangeEntry change = ChangeEntry::Skip;
    std::vector<PackageProperty> package_properties;  // only for ChangeEntry::Pending
    PackageTexts package_texts = PackageTexts::None;
    Carrier carrier = Carrier::None;
    Flow flow = Flow::None;
    CompileRule rule = CompileRule::None;  // carried out by the compiler
    BuildRole build = BuildRole::None;
};

// All statements, in a stable order (grouped by the subsystem that carries them out).
const std::vector<StatementInfo>& statement_catalogue();

// The statement with exactly this name, or nullptr.
const StatementInfo* find_statement(std::u16string_view name);

// The parameter number (from 1) of the named slot of a statement, for handlers that read their
// parameters by the catalogue's names. Raises std::logic_error when the catalogue has no such
// statement or slot, which is a mistake in the handler, found the first time it runs.
int slot_number(std::u16string_view statement, std::u16string_view slot);

// The position of a statement in statement_catalogue(); dispatch tables are indexed by it.
size_t catalogue_index(const StatementInfo& statement);

// The flow of each named statement (Flow::None for names the catalogue lacks), computed once
// per script so that block scans and jumps compare roles, not names.
std::vector<Flow> statement_flows(const std::vector<std::u16string>& names);

// Where parameter `parameter` (from 1) stands among the statement's translatable slots (from
// 1): the translation tables keep a statement's texts in that order under its identifier.
// 0 when the parameter is not translatable.
int translation_slot(const StatementInfo& statement, int parameter);

// The parameter number (from 1) of the slot `slot` of the statement `statement`. Handlers take
// their parameter positions from here; a name the catalogue does not have raises
// std::logic_error, so a handler out of step with the catalogue fails as the engine starts.
int parameter_number(std::u16string_view statement, std::u16string_view slot);

}  // namespace kv::script
