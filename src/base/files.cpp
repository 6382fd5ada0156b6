/*
 * Works on paths as text alone, without asking the file system: joining, parent and last step,
 * absoluteness and normal steps all go by separators and, on Windows, a drive colon. Reading and
 * writing whole files go through open_file and stdio, so either platform's open_file serves them.
 */
#include "base/files.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace kv {
namespace {

// Scans from the end, so the result is the last separator; npos when there is none.
size_t last_separator(std::u16string_view path) {
    for (size_t i = path.size(); i-- > 0;)
        if (is_path_separator(path[i])) return i;
    return std::u16string_view::npos;
}

// The length of the part no step can remove: "/", "\\", "C:\" or "C:".
size_t root_length(std::u16string_view path) {
    // "C:\a" gives 3, "C:a" gives 2 and "//x" gives 2; separators after the root all count as
    // root.
    size_t n = 0;
    if (k_path_separator == u'\\' && path.size() >= 2 && path[1] == u':') n = 2;
    while (n < path.size() && is_path_separator(path[n])) ++n;
    return n;
}

}  // namespace

std::u16string join_path(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && !is_path_separator(path.back()) && !name.empty()) path += k_path_separator;
    path += name;
    return path;
}

std::u16string parent_path(std::u16string_view path) {
    size_t root = root_length(path);
    size_t slash = last_separator(path);
    // No separator past the root leaves only the root: "a" gives "", "/a" gives "/", "C:a" gives
    // "C:".
    if (slash == std::u16string_view::npos || slash < root) return std::u16string(path.substr(0, root));
    size_t end = slash;
    while (end > root && is_path_separator(path[end - 1])) --end;
    return std::u16string(path.substr(0, end));
}

std::u16string last_step(std::u16string_view path) {
    size_t slash = last_separator(path);
    // On Windows a drive prefix without a separator is not part of the step: "C:name" gives
    // "name".
    if (slash == std::u16string_view::npos && path.size() >= 2 && path[1] == u':' && k_path_separator == u'\\')
        return std::u16string(path.substr(2));
    // A trailing separator gives an empty step: "a/" gives "".
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool is_absolute_path(std::u16string_view path) {
    if (k_path_separator == u'\\') return path.size() >= 3 && path[1] == u':' && is_path_separator(path[2]);
    return !path.empty() && path[0] == u'/';
}

std::vector<std::u16string> normal_steps(std::u16string_view path) {
    std::vector<std::u16string> steps;
    size_t start = 0;
    // The bound includes the end so the step after the last separator is still read; an empty path
    // yields no steps.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !is_path_separator(path[end])) ++end;
        std::u16string_view step = path.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == u".") continue;
        // A ".." with nothing to cancel stays, and the root is lost: "../a/.." gives [".."], "/a"
        // gives ["a"].
        if (step == u".." && !steps.empty() && steps.back() != u"..") {
            steps.pop_back();
            continue;
        }
        steps.emplace_back(step);
    }
    return steps;
}

std::string path_text(std::u16string_view path) { return to_utf8(path); }

std::string errno_text() { return std::strerror(errno); }

std::optional<std::string> read_file_bytes(std::u16string_view path) {
    std::FILE* file = open_file(path, "rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) != 0) bytes.append(buffer, got);
    // The error flag is read before fclose, which ends the stream; on a read error the bytes read
    // so far are dropped.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

FileError write_file_bytes(std::u16string_view path, std::string_view bytes, WriteMode mode) {
    std::FILE* file = open_file(path, mode == WriteMode::append ? "ab" : "wb");
    if (!file) return {errno_text()};
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::string why = written ? std::string() : errno_text();
    // A failing close after a full write still counts as a failure, since buffered bytes may not
    // have reached the file; an earlier write error's text is kept.
    if (std::fclose(file) != 0 && written) why = errno_text();
    // A failure never comes back with an empty message, which would read as success, so "write
    // error" is used when errno gave no text.
    if (!why.empty() || !written) return {why.empty() ? "write error" : why};
    return {};
}

}  // namespace kv
