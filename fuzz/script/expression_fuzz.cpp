// Feeds arbitrary UTF-16 text to the expression evaluator and the compiler's syntax check.
#include "script/expression.h"

#include "base/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    bool syntax_ok = kv::script::expression_syntax_ok(text);
    try {
        std::u16string_view result = kv::script::evaluate_expression(text);
        // The check and the evaluation must agree on what is well formed.
        if ((result != u"ERROR") != syntax_ok) std::abort();
    } catch (const kv::ConversionError&) {
        // An integer operand beyond 32 bits; the check may still find a later syntax error.
    }
    return 0;
}
