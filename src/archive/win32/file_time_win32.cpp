#include "archive/file_time.h"

#include <windows.h>

namespace kv::archive {

bool set_modification_time(const std::filesystem::path& path, uint64_t filetime) {
    // Backup semantics open folders as well as files; only the attributes are written.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME time{DWORD(filetime), DWORD(filetime >> 32)};
    bool set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
    CloseHandle(file);
    return set;
}

}  // namespace kv::archive
