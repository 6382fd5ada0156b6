/*
 * Keeps a build's output folder free of stale files. prepare runs first and uses the manifest the
 * last build left to decide whether the folder may be reused; it then removes the listed files and
 * any folders left empty. wrote records each path the build produces, and write_manifest stores
 * those records for the next prepare.
 */
#include "builder/output_folder.h"

#include "builder/file_io.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace kv::builder {

namespace fs = std::filesystem;

namespace {

std::string relative_text(const fs::path& path, const fs::path& folder) {
    return path_text(path.lexically_relative(folder));
}

}  // namespace

std::vector<std::string> OutputFolder::previous_files() const {
    std::vector<std::string> files;
    fs::path manifest = m_folder / std::string(k_manifest_name);
    // With no manifest nothing is listed, so prepare then accepts the folder only if it holds no
    // files at all.
    if (!fs::exists(manifest)) return files;
    std::vector<uint8_t> bytes = read_file(manifest);
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A listed path must stay inside the folder: a damaged or planted manifest removes nothing else.
        fs::path relative = utf8_path(line);
        if (!line.empty() && relative.is_relative() && !relative.lexically_normal().string().starts_with(".."))
            files.push_back(line);
        // A trailing newline ends the loop instead of adding an empty entry; empty lines elsewhere
        // are dropped by the check above.
        start = end + 1;
    }
    return files;
}

void OutputFolder::prepare() {
    if (!fs::exists(m_folder)) {
        fs::create_directories(m_folder);
        return;
    }
    if (!fs::is_directory(m_folder)) throw std::runtime_error("the output '" + path_text(m_folder) + "' is not a folder");
    std::vector<std::string> listed = previous_files();
    std::set<std::string> known(listed.begin(), listed.end());
    known.insert(std::string(k_manifest_name));
    // Every file is checked before anything is removed, so a refusal leaves the folder untouched;
    // subfolders are not files and pass.
    for (auto it = fs::recursive_directory_iterator(m_folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) continue;
        std::string file = relative_text(it->path(), m_folder);
        if (!known.contains(file))
            throw std::runtime_error("the output folder '" + path_text(m_folder) + "' holds '" + file +
                                     "', which no earlier build wrote there; empty the folder or choose another");
    }
    for (const std::string& file : listed) fs::remove(m_folder / utf8_path(file));
    fs::remove(m_folder / std::string(k_manifest_name));
    // Folders the previous build left empty go too, deepest first.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Reverse order puts "a/b" before "a", so a parent emptied by removing its child is found
    // empty in turn; the output folder itself is never iterated and stays.
    std::sort(folders.rbegin(), folders.rend());
    for (const fs::path& folder : folders)
        if (fs::is_empty(folder)) fs::remove(folder);
}

void OutputFolder::wrote(const fs::path& path) {
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (!entry.is_directory()) m_written.push_back(relative_text(entry.path(), m_folder));
        return;
    }
    m_written.push_back(relative_text(path, m_folder));
}

void OutputFolder::write_manifest() const {
    std::vector<std::string> files = m_written;
    std::sort(files.begin(), files.end());
    std::string text;
    // One path per line, each ending in a newline, in sorted order: the layout previous_files
    // splits back apart.
    for (const std::string& file : files) text += file + "\n";
    write_file(m_folder / std::string(k_manifest_name), text);
}

}  // namespace kv::builder
