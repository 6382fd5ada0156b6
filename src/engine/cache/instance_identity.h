// The identity of the product a setup installs, and the small texts the engine cache reads:
// "instance.dat", GUID-named folders and the uninstall command of a cached engine.
#pragma once

#include "base/guid.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::engine {

struct InstanceIdentity {
    std::u16string product_code;
    std::u16string revision_code;
    std::u16string title;
};

// "instance.dat": product code, revision code and title on three lines (UTF-8, a byte order
// mark accepted). Nothing when a line is missing.
std::optional<InstanceIdentity> parse_instance_file(std::string_view bytes);

// The revision folder's name from an uninstall command that starts the cached engine: the
// first double quote removed, everything from the next one on cut off, then the last name of
// the folder part.
std::u16string revision_of_uninstall_command(std::u16string_view command);

}  // namespace kv::engine
