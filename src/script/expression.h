// The boolean expression language of "Evaluate Expression": quoted operands compared with
// =, <>, <, <=, >, >= and joined by "and" / "or" strictly from left to right.
#pragma once

#include <string_view>

namespace kv::script {

// Evaluates a text already expanded with the quoting expansion (each value in double quotes).
// Answers u"TRUE", u"FALSE" or u"ERROR" (malformed, nested too deeply, or text left over).
// Raises kv::ConversionError when an operand looks like an integer but does not fit 32 bits.
std::u16string_view evaluate_expression(std::u16string_view expanded);

// The compiler's check, on a text whose "$" signs the caller has replaced by double quotes:
// whether the grammar accepts it. An integer operand outside 32 bits is a run-time value
// problem, not a syntax one, so it counts as well formed here and never raises.
bool expression_syntax_ok(std::u16string_view text);

}  // namespace kv::script
