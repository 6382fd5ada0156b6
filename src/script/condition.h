// The comparison behind "If", "Else If", "While" and "Until": a variable's value against a
// value, by operator code.
#pragma once

#include <string_view>

namespace kv::script {

// Compares two expanded values by operator code:
//   "0" equals, "1" contains, "2" greater than, "3" contains ignoring case,
//   "4" equals ignoring the case of A to Z, "6" dotted version greater than.
// When both values are 32-bit integers (the standard conversion), codes 0, 1, 3 and 4 test
// equality and code 2 compares the numbers. Any other code (5 included: the caller checks
// whether the variable exists) answers false. Negation is the caller's.
// Raises kv::ConversionError for code 6 when a version part before a dot is no integer.
bool compare_condition(std::u16string_view left, std::u16string_view op_code, std::u16string_view right);

}  // namespace kv::script
