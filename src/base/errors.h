// Exceptions for unexpected failures; the interpreter turns them into the runtime-error report.
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// A failure inside a statement that the script cannot handle (for example a parameter that
// must be a number and is not). The message is UTF-8 and is shown to the user as it stands.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that should hold an integer and does not.
class ConversionError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

}  // namespace kv
