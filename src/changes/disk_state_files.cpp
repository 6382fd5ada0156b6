#include "changes/component_state_file.h"

#include "base/text.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kv::changes {

namespace {

namespace fs = std::filesystem;

fs::path native(std::u16string_view path) { return fs::path(std::u16string(path)); }

[[noreturn]] void fail(const char* doing, std::u16string_view path, const std::string& why) {
    throw StateFileError(std::string("cannot ") + doing + " '" + to_utf8(path) + "': " + why);
}

}  // namespace

bool DiskStateFiles::exists(std::u16string_view path) {
    std::error_code error;
    return fs::is_regular_file(native(path), error);
}

std::optional<std::string> DiskStateFiles::read(std::u16string_view path) {
    if (!exists(path)) return std::nullopt;
    std::error_code error;
    auto size = fs::file_size(native(path), error);
    if (error) fail("read", path, error.message());
    std::ifstream in(native(path), std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) fail("read", path, "read error");
    return bytes;
}

void DiskStateFiles::write(std::u16string_view path, std::string_view bytes) {
    std::ofstream out(native(path), std::ios::binary | std::ios::trunc);
    if (!out) fail("create", path, "the file cannot be opened for writing");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail("write", path, "write error");
}

void DiskStateFiles::replace(std::u16string_view from, std::u16string_view to) {
    std::error_code error;
    fs::rename(native(from), native(to), error);
    if (error) fail("replace", to, error.message());
}

Lines DiskStateFiles::list_folder(std::u16string_view folder) {
    Lines names;
    std::error_code error;
    fs::path where = folder.empty() ? fs::path(".") : native(folder);
    for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) names.push_back(it->path().filename().u16string());
    return names;
}

}  // namespace kv::changes
