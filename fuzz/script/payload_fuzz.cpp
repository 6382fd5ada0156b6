// Any bytes: the payload reader answers lists or a PayloadError, and what it read writes back.
#include "script/payload.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::script;
    try {
        Payload payload = parse_payload({data, size});
        ParameterSource source(payload.parameters);
        for (auto const& id : payload.identifiers) source.get_or_empty(id, 1);
        try {
            std::string written = write_payload(payload);
            Payload again = parse_payload({reinterpret_cast<const uint8_t*>(written.data()), written.size()});
            if (again.names != payload.names || again.parameters != payload.parameters) std::abort();
        } catch (const PayloadError&) {
            // Lists holding a lone "$" or "$DOLLAR$" cannot be written back; that is reported.
        }
    } catch (const PayloadError&) {
    }
    try {
        payload_offset({data, size});
    } catch (const PayloadError&) {
    }
    return 0;
}
