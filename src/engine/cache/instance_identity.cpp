/*
 * Reads the two small texts the engine cache relies on: the three-line "instance.dat" identity,
 * and the revision folder name inside the uninstall command of a cached engine.
 */
#include "engine/cache/instance_identity.h"

#include "base/paths.h"
#include "base/text.h"

namespace kv::engine {

std::optional<InstanceIdentity> parse_instance_file(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::u16string lines[3];
    size_t at = 0;
    for (std::u16string& line : lines) {
        if (at > bytes.size()) return std::nullopt;
        size_t end = bytes.find_first_of("\r\n", at);
        std::string_view text = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        line = from_utf8(text);
        if (end == std::string_view::npos) {
            // A position past the end records that no line break was left, so the next pass
            // returns nothing; "P\nR" fails for want of a title line, while "P\nR\n" gives an
            // empty title.
            at = bytes.size() + 1;
        } else {
            at = end + 1;
            if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
        }
    }
    if (lines[0].empty() || lines[1].empty()) return std::nullopt;
    return InstanceIdentity{lines[0], lines[1], lines[2]};
}

std::u16string revision_of_uninstall_command(std::u16string_view command) {
    std::u16string text(command);
    if (size_t quote = text.find(u'"'); quote != std::u16string::npos) text.erase(quote, 1);
    if (size_t quote = text.find(u'"'); quote != std::u16string::npos) text.erase(quote);
    return file_name_of(without_backslash(folder_of(text)));
}

}  // namespace kv::engine
