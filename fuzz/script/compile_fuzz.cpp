// Any payload that reads: compile script answers a result and never crashes.
#include "script/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::script;
    Payload payload;
    try {
        payload = parse_payload({data, size});
    } catch (const PayloadError&) {
        return 0;
    }
    TVariableManager store;
    Variables variables(store);
    variables.set_compiler_variables(payload.compiler_variables);
    ParameterSource parameters(payload.parameters);
    compile_script({payload.names, payload.identifiers, payload.marks, parameters}, variables);
    return 0;
}
