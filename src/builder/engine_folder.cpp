/*
 * Finds the engine stubs from the program's own location: program_file gives the executable,
 * engine_folders_beside turns its folder into candidates, and find_engine_folder takes the first
 * candidate that holds <arch>/korvane.exe.
 */
#include "builder/engine_folder.h"

namespace kv::builder {

namespace fs = std::filesystem;

fs::path program_file(const std::string& argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self;
    // Without a readable /proc/self/exe, argv0 is resolved against the current folder instead; on
    // failure the returned path is empty.
    return fs::absolute(argv0, error);
}

std::vector<fs::path> engine_folders_beside(const fs::path& program) {
    fs::path bin = program.parent_path();
    return {(bin / ".." / "share" / "korvane" / "engines").lexically_normal(), (bin / ".." / ".." / "engines").lexically_normal()};
}

std::optional<fs::path> find_engine_folder(const std::vector<fs::path>& folders, const std::string& arch) {
    for (const fs::path& folder : folders)
        if (fs::is_regular_file(folder / arch / "korvane.exe")) return folder;
    return std::nullopt;
}

}  // namespace kv::builder
