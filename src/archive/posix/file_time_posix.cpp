/*
 * Sets a file's modification time from a Windows FILETIME count of 100 ns ticks since 1601,
 * converting it to the file clock through system time.
 */
#include "archive/file_time.h"

#include <chrono>

namespace kv::archive {

bool set_modification_time(const std::filesystem::path& path, uint64_t filetime) {
    constexpr int64_t k_unix_epoch = 116444736000000000;  // 1970-01-01 in 100 ns units since 1601
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // Example: 116444736000000000 gives zero, the Unix epoch.
    auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(Ticks(int64_t(filetime) - k_unix_epoch));
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing.
    std::filesystem::last_write_time(
        path, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since_unix)), ec);
    return !ec;
}

}  // namespace kv::archive
