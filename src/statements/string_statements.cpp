/*
 * Registers the string and number statements. Each handler reads its parameters by position from
 * the statement context, hands them to the rules of strings.h and assigns the answer to a
 * variable. Parse String, Mathematics and Evaluate Expression ensure their result variables before
 * they work. Mathematics shares one Generator across all of its calls, so its pseudo-random state
 * carries from one statement to the next. Convert Case and Convert Path reach their services
 * through captured references.
 */
#include "statements/string_statements.h"

#include "base/text.h"
#include "script/expression.h"

#include <memory>

namespace kv::statements {

namespace {

using script::StatementContext;

// The value of the variable a statement works on, expanded and path-expanded.
std::u16string variable_value(StatementContext& s, const std::u16string& name) {
    return s.variables().expand_path(s.variables().get(name));
}

void parse_string_statement(StatementContext& s) {
    // Source and delimiter are path-expanded once more after s.path has read them.
    std::u16string source = s.variables().expand_path(s.path(1));
    std::u16string delimiter = s.variables().expand_path(s.path(2));
    std::u16string left_name = s.raw(3), right_name = s.raw(4);
    s.variables().ensure_result_variable(left_name, s.name());
    s.variables().ensure_result_variable(right_name, s.name());
    // Mode, trim and case flags are taken raw; a mode that is not plain decimal makes parse_string
    // throw.
    SplitParts parts = parse_string(source, delimiter, s.raw(5), is_true(s.raw(6)) ? Trim::Yes : Trim::No,
                                    is_true(s.raw(7)) ? Search::IgnoreCase : Search::MatchCase);
    // An empty name skips that half, and names are upper-cased when assigned.
    if (!left_name.empty()) s.set_result(upper(left_name), parts.left);
    if (!right_name.empty()) s.set_result(upper(right_name), parts.right);
}

void replace_string_statement(StatementContext& s) {
    std::u16string target = s.variable(1);
    // The variable's stored value is used as it is, without the expansion that Extract Path and
    // the Convert statements apply.
    std::u16string result = replace_string(s.variables().get(target), s.text(2), s.text(3),
                                           is_true(s.raw(4)) ? Search::IgnoreCase : Search::MatchCase,
                                           is_true(s.raw(5)) ? Occurrences::All : Occurrences::First);
    s.set_result(upper(target), result);
}

void extract_path_statement(StatementContext& s) {
    std::u16string target = s.variable(1);
    s.set_result(target, extract_path(variable_value(s, target), s.raw(2)));
}

void mathematics_statement(StatementContext& s, Generator& generator) {
    std::u16string result_name = s.raw(4);
    s.variables().ensure_result_variable(result_name, s.name());
    std::u16string result = mathematics(s.text(1), s.text(2), s.text(3), generator);
    // Without a result name the computation still runs, so a generator operation still changes the
    // shared state.
    if (!result_name.empty()) s.set_result(result_name, result);
}

void evaluate_expression_statement(StatementContext& s) {
    std::u16string result_name = s.variable(2);
    s.variables().ensure_result_variable(result_name, s.name());
    // The first parameter is expanded for expression use before it is evaluated.
    std::u16string_view outcome = script::evaluate_expression(s.variables().expand_for_expression(s.raw(1)));
    s.set_result(result_name, outcome);
}

}  // namespace

void add_string_statements(script::StatementHandlers& handlers, const StringServices& services) {
    handlers.add(u"Parse String", parse_string_statement);
    handlers.add(u"Replace String", replace_string_statement);
    handlers.add(u"Extract Path", extract_path_statement);
    handlers.add(u"Evaluate Expression", evaluate_expression_statement);
    // The generator lives as long as the engine's handlers do.
    auto generator = std::make_shared<Generator>();
    // The lambda holds a shared_ptr copy, which keeps one generator alive across every Mathematics
    // call.
    handlers.add(u"Mathematics", [generator](StatementContext& s) { mathematics_statement(s, *generator); });
    handlers.add(u"Convert Case", [&mapping = services.case_mapping](StatementContext& s) {
        std::u16string target = s.variable(1);
        LetterCase to = is_true(s.raw(2)) ? LetterCase::Upper : LetterCase::Lower;
        s.set_result(target, convert_case(variable_value(s, target), to, mapping));
    });
    handlers.add(u"Convert Path", [&system = services.path_system](StatementContext& s) {
        std::u16string target = s.variable(1);
        // Relative paths are resolved against the expanded value of the SETUPPATH variable.
        std::u16string setup_path = s.variables().expand_path(s.variables().get(u"SETUPPATH"));
        PathForm form = is_true(s.raw(2)) ? PathForm::Short : PathForm::Long;
        s.set_result(target, convert_path(variable_value(s, target), setup_path, form, system));
    });
}

}  // namespace kv::statements
