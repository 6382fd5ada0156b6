// Any bytes as a project file: it reads or raises ProjectError, and what it read writes out to
// a text that reads back and writes the very same text.
#include <cstdlib>

#include "builder/diagnostics.h"
#include "builder/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::builder;
    Project project;
    try {
        project = read_project({reinterpret_cast<const char*>(data), size});
    } catch (const ProjectError&) {
        return 0;
    }
    std::string written = write_project(project);
    if (write_project(read_project(written)) != written) std::abort();
    return 0;
}
