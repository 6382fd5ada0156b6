// Any bytes as a resource section, an icon file and a program image: each reads or raises its
// clear error; a section that reads writes out to one that reads back the same.
#include <cstdlib>
#include <stdexcept>

#include "builder/pe_resources.h"
#include "builder/setup_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::builder;
    std::span<const uint8_t> bytes(data, size);
    try {
        Resources resources = read_resource_section(bytes, 0x1000);
        if (read_resource_section(write_resource_section(resources, 0x1000), 0x1000) != resources) std::abort();
    } catch (const ImageError&) {
    }
    Resources icons;
    try {
        replace_icon(icons, bytes);
    } catch (const std::invalid_argument&) {
    }
    try {
        replace_image_resources(bytes, image_resources(bytes));
    } catch (const ImageError&) {
    }
    return 0;
}
