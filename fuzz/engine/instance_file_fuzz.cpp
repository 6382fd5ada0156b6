// Any bytes: "instance.dat" reads as an identity or as nothing.
#include "engine/cache/instance_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::engine::parse_instance_file({reinterpret_cast<const char*>(data), size});
    return 0;
}
