// Disk space for the component dialogs: the display form of a byte count and the free and
// remaining space on the target drive.
#pragma once

#include "changes/component_store.h"
#include "script/variables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::changes {

// The three unit words come from the language tables; these are the engine's defaults.
struct SpaceUnits {
    std::u16string bytes = u"bytes";
    std::u16string kilobytes = u"KB";
    std::u16string megabytes = u"MB";
};

// Below 1 MiB (and every negative count) in bytes, below 1 GiB in KB, else in MB, with ","
// between groups of three digits: 1048575 gives "1,048,575 bytes".
std::u16string FormatSpace(int64_t bytes, const SpaceUnits& units = {});

// Asks the machine for the free bytes of the drive that holds a path.
class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    virtual std::optional<int64_t> free_bytes(std::u16string_view path) const = 0;
};

// <windows.h> still defines the 16-bit GetFreeSpace as a macro; it must not rename ours.
#ifdef GetFreeSpace
#undef GetFreeSpace
#endif

// Free bytes on the drive of "TARGETDIR"; -1 when it is empty, undefined or cannot be asked.
int64_t GetFreeSpace(const script::Variables& variables, const DiskSpace& disk);
int64_t GetRemainingSpace(const TComponentStore& store, const script::Variables& variables, const DiskSpace& disk);

}  // namespace kv::changes
