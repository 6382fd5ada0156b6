// Free bytes of the drive that holds a path, asked of Windows.
#pragma once

#include "changes/space.h"

namespace kv::wizard::win32 {

class WindowsDiskSpace : public changes::DiskSpace {
public:
    // The path need not exist: its nearest existing folder is asked, so a destination that is
    // still to be created shows the space of its drive.
    std::optional<int64_t> free_bytes(std::u16string_view path) const override;
};

}  // namespace kv::wizard::win32
