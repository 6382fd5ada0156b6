/*
 * Reports the space Windows says the caller may use on the drive holding a path, asking about the
 * path first and then each enclosing folder until one call succeeds.
 */
#include "wizard/win32/windows_disk_space.h"

#include "base/paths.h"
#include "base/win32/wide.h"

#include <windows.h>

namespace kv::wizard::win32 {

std::optional<int64_t> WindowsDiskSpace::free_bytes(std::u16string_view path) const {
    std::u16string folder = with_backslash(std::u16string(path));
    while (!folder.empty()) {
        ULARGE_INTEGER available{};
        if (GetDiskFreeSpaceExW(kv::win32::wide(folder).c_str(), &available, nullptr, nullptr))
            return static_cast<int64_t>(available.QuadPart);
        std::u16string parent = folder_of(without_backslash(folder));
        // A step up that returns the same path ends the search.
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return std::nullopt;
}

}  // namespace kv::wizard::win32
