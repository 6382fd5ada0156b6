// The file helpers over POSIX calls: paths are UTF-16 to the engine, UTF-8 to the system.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"

namespace kv {
namespace {

// FILETIME counts 100 ns ticks from 1601, so this constant shifts Unix times onto that scale and
// back.
constexpr int64_t k_unix_epoch = 116444736000000000;  // 1970-01-01 in 100 ns units since 1601

std::string native(std::u16string_view path) { return to_utf8(path); }

// This reads errno, so it must be called straight after the failing system call.
FileError failed() { return {errno_text()}; }

}  // namespace

FileStatus file_status(std::u16string_view path, Links links) {
    struct stat s {};
    std::string name = native(path);
    FileStatus status;
    // Links::follow reports the target of a symbolic link; otherwise the link itself is reported.
    int got = links == Links::follow ? stat(name.c_str(), &s) : lstat(name.c_str(), &s);
    // When the path cannot be queried, the default-constructed status is answered.
    if (got != 0) return status;
    status.is_link = S_ISLNK(s.st_mode);
    status.kind = S_ISREG(s.st_mode) ? FileKind::file : S_ISDIR(s.st_mode) ? FileKind::folder : FileKind::other;
    if (status.kind == FileKind::file) status.size = uint64_t(s.st_size);
    // Seconds become ticks through ×10^7 and nanoseconds through /100, then 1601 is made the
    // origin.
    status.modified = uint64_t(int64_t(s.st_mtim.tv_sec) * 10000000 + s.st_mtim.tv_nsec / 100 + k_unix_epoch);
    return status;
}

FileError make_folders(std::u16string_view path) {
    // Parents are created first by recursion; a folder that already exists ends the walk early.
    if (path.empty() || is_folder(path)) return {};
    std::u16string parent = parent_path(path);
    // The check that the parent differs from the path stops the recursion at a root that has
    // itself as its parent.
    if (!parent.empty() && parent != path) {
        if (FileError e = make_folders(parent)) return e;
    }
    // EEXIST counts as success only when the path is now a folder, so a file of that name still
    // fails.
    if (mkdir(native(path).c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(path)))
        return failed();
    return {};
}

FileError rename_path(std::u16string_view from, std::u16string_view to) {
    if (std::rename(native(from).c_str(), native(to).c_str()) != 0) return failed();
    return {};
}

FileError remove_path(std::u16string_view path) {
    std::string name = native(path);
    // A missing path counts as removed.
    if (unlink(name.c_str()) == 0 || errno == ENOENT) return {};
    // unlink refuses folders with EISDIR or EPERM; only then is rmdir tried.
    if ((errno == EISDIR || errno == EPERM) && rmdir(name.c_str()) == 0) return {};
    return failed();
}

FileError list_folder(std::u16string_view path, std::vector<std::u16string>& names) {
    DIR* folder = opendir(path.empty() ? "." : native(path).c_str());
    if (!folder) return failed();
    while (dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
        // Names are appended to `names` without clearing it first, and "." and ".." are left out.
        if (name != "." && name != "..") names.push_back(from_utf8(name));
    }
    closedir(folder);
    return {};
}

bool set_modification_time(std::u16string_view path, uint64_t filetime) {
    int64_t since_unix = int64_t(filetime) - k_unix_epoch;
    // The division rounds toward negative infinity: since_unix = -1 gives seconds -1 and 999999900
    // ns.
    int64_t seconds = since_unix >= 0 ? since_unix / 10000000 : -((-since_unix + 9999999) / 10000000);
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long((since_unix - seconds * 10000000) * 100);
    return utimensat(AT_FDCWD, native(path).c_str(), times, 0) == 0;
}

std::FILE* open_file(std::u16string_view path, const char* mode) { return std::fopen(native(path).c_str(), mode); }

bool seek_file(std::FILE* file, uint64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }

}  // namespace kv
