// Any bytes: the component state file reader answers a file or the damage it found. A file it
// read whole writes out, and that text reads back to a file that writes the very same text.
#include <cstdlib>

#include "changes/component_state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::changes;
    ParsedStateFile parsed = parse_component_state_file({reinterpret_cast<const char*>(data), size});
    if (parsed.damage) return 0;
    std::string written;
    try {
        written = write_component_state_file(parsed.file);
    } catch (const StateFileError&) {
        return 0;  // an entry no line can carry is reported, not written
    }
    ParsedStateFile again = parse_component_state_file(written);
    if (again.damage || write_component_state_file(again.file) != written) std::abort();
    return 0;
}
