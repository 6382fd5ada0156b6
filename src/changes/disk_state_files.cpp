/*
 * Carries out the state-file disk operations through the base file helpers. A failed read, write
 * or rename becomes a StateFileError naming the verb, the path and the reason.
 */
#include "changes/component_state_file.h"

#include "base/files.h"
#include "base/text.h"

namespace kv::changes {

namespace {

// For example, fail("read", u"state.dat", "denied") throws "cannot read 'state.dat': denied".
[[noreturn]] void fail(const char* doing, std::u16string_view path, const std::string& why) {
    throw StateFileError(std::string("cannot ") + doing + " '" + to_utf8(path) + "': " + why);
}

}  // namespace

bool DiskStateFiles::exists(std::u16string_view path) { return is_file(path); }

std::optional<std::string> DiskStateFiles::read(std::u16string_view path) {
    // A missing file gives nothing rather than an error; only a failed read of an existing file
    // throws.
    if (!exists(path)) return std::nullopt;
    std::optional<std::string> bytes = read_file_bytes(path);
    if (!bytes) fail("read", path, errno_text());
    return bytes;
}

void DiskStateFiles::write(std::u16string_view path, std::string_view bytes) {
    if (FileError error = write_file_bytes(path, bytes)) fail("write", path, error.message);
}

void DiskStateFiles::replace(std::u16string_view from, std::u16string_view to) {
    // The error names the destination path, not the source.
    if (FileError error = rename_path(from, to)) fail("replace", to, error.message);
}

Lines DiskStateFiles::list_folder(std::u16string_view folder) {
    std::vector<std::u16string> found;
    (void)kv::list_folder(folder, found);
    Lines names;
    for (auto& name : found)
        if (is_file(join_path(folder, name))) names.push_back(name);
    return names;
}

}  // namespace kv::changes
