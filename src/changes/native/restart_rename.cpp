/*
 * Adds a "target=source" line to the first [rename] section of an INI-style text and returns the
 * new text, leaving every other byte as it was. The section name is matched case-insensitively,
 * and the entry goes after the section's last line that is not blank.
 */
#include "changes/native/restart_rename.h"

#include <vector>

namespace kv::changes::native {

namespace {

std::string_view trim(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

bool is_section(std::string_view line) {
    line = trim(line);
    // A section line starts with '[' and has a ']' somewhere after it.
    return line.size() >= 2 && line.front() == '[' && line.find(']') != std::string_view::npos;
}

bool is_rename_section(std::string_view line) {
    line = trim(line);
    if (!is_section(line)) return false;
    std::string_view name = trim(line.substr(1, line.find(']') - 1));
    constexpr std::string_view wanted = "rename";
    if (name.size() != wanted.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (char(name[i] | 0x20) != wanted[i]) return false;
    return true;
}

}  // namespace

std::string add_restart_rename(std::string_view text, std::string_view target, std::string_view source) {
    // Lines with their own ends, so that what is not touched is kept byte for byte.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    std::string entry = std::string(target) + "=" + std::string(source) + "\r\n";
    // lines.size() stands for no [rename] section found.
    size_t section = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (is_rename_section(lines[i])) {
            section = i;
            break;
        }
    std::string out;
    // With no section, a new one goes at the end; CRLF is added first when the text does not end
    // in a newline.
    if (section == lines.size()) {
        out.append(text);
        if (!out.empty() && out.back() != '\n') out += "\r\n";
        return out + "[rename]\r\n" + entry;
    }
    // After the section's last line that is not blank (blank lines before the next section stay
    // where they are).
    size_t insert_at = section + 1;
    // insert_at stays at section + 1 when the section holds only blank lines.
    for (size_t i = section + 1; i < lines.size() && !is_section(lines[i]); ++i)
        if (!trim(lines[i]).empty()) insert_at = i + 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == insert_at) out += entry;
        out.append(lines[i]);
        // A line that had no newline and now precedes the entry gets CRLF so that the two do not
        // run together.
        if (i + 1 == insert_at && !lines[i].ends_with('\n')) out += "\r\n";
    }
    // The loop cannot insert after the last line, so an entry due there is added here.
    if (insert_at == lines.size()) out += entry;
    return out;
}

}  // namespace kv::changes::native
