// The interpreter's operations over the variable store: the assignment rule, expansion of
// variable and compiler variable references, and the comma-text form of all variables.
#pragma once

#include "script/payload.h"
#include "script/variable_manager.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::script {

using Assignment = std::pair<std::u16string, std::u16string>;  // NAME (upper-cased), VALUE

// Told of every assignment the rule lets through: the name, the value stored, the action label.
using AssignmentObserver = std::function<void(std::u16string_view, std::u16string_view, std::u16string_view)>;

class Variables {
public:
    explicit Variables(TVariableManager& store) : m_store(store) {}

    TVariableManager& store() { return m_store; }
    const TVariableManager& store() const { return m_store; }

    // Pairs of name (without "#") and value, as the payload carries them.
    void set_compiler_variables(Lines pairs) { m_compiler_variables = std::move(pairs); }
    void set_command_line(std::vector<Assignment> assignments) { m_command_line = std::move(assignments); }
    const std::vector<Assignment>& command_line() const { return m_command_line; }
    void set_silent(bool silent) { m_silent = silent; }
    bool silent() const { return m_silent; }

    std::u16string get(std::u16string_view name) const { return m_store.get(name); }
    bool exists(std::u16string_view name) const { return m_store.contains(name); }
    void remove(std::u16string_view name) { m_store.remove(name); }
    void clear() { m_store.clear(); }

    // The one assignment rule: a value that is the variable's own reference stores the empty
    // text; in a silent run a name given on the command line keeps its value unless the label
    // is the command-line injection itself.
    void set(std::u16string_view name, std::u16string_view value, std::u16string_view action_label);
    // The same rule through a handle of `name` (the spelling a variable created here keeps).
    void set(VariableHandle variable, std::u16string_view name, std::u16string_view value,
             std::u16string_view action_label);
    // Follows the assignments (the verbose trace); none by default.
    void observe(AssignmentObserver observer) { m_observer = std::move(observer); }

    // Creates a statement's result variable (upper-cased, empty) when it does not exist yet;
    // `name` may be written bare or as a reference.
    void ensure_result_variable(std::u16string_view name, std::u16string_view statement_name);

    std::u16string expand(std::u16string_view text) const { return m_store.substitute(text); }
    std::u16string expand_for_expression(std::u16string_view text) const { return m_store.substitute(text, true); }
    std::u16string expand_path(std::u16string_view text) const;
    std::u16string expand_compiler_variables(std::u16string_view text) const;

    std::u16string to_comma_text() const;
    void load_comma_text(std::u16string_view text);

private:
    // Whether a silent run keeps the command line's value of `name` against this assignment
    // (when the variable exists).
    bool command_line_keeps(std::u16string_view name, std::u16string_view action_label) const;

    TVariableManager& m_store;
    Lines m_compiler_variables;
    std::vector<Assignment> m_command_line;
    bool m_silent = false;
    AssignmentObserver m_observer;
};

// The name inside a whole-text reference ("$TITLE$" gives "TITLE"), else the empty text.
std::u16string strip_reference(std::u16string_view text);
// A parameter that names a variable, written bare or as a reference.
std::u16string variable_name(std::u16string_view parameter);
// The same name as a view into `parameter`.
std::u16string_view referenced_name(std::u16string_view parameter);
// Collapses doubled backslashes, keeping a leading network prefix.
std::u16string collapse_backslashes(std::u16string_view text);

// Compiler variable expansion settles within this many passes; a longer chain stays as it is.
inline constexpr int k_max_compiler_variable_passes = 32;

}  // namespace kv::script
