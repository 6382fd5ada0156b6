/*
 * Turns a four-part file version into dotted text, reads dotted text back into four numbers, and
 * compares a version with a reference part by part, with the first part that differs deciding the
 * result.
 */
#include "statements/file_versions.h"

#include "base/numbers.h"

namespace kv::statements {

std::u16string version_text(const FileVersion& version) {
    std::u16string out;
    for (size_t i = 0; i < version.size(); ++i) {
        if (i) out += u'.';
        out += to_text(version[i]);
    }
    return out;
}

std::array<uint32_t, 4> parse_version(std::u16string_view text) {
    std::u16string rest(text);
    std::array<uint32_t, 4> numbers{};
    // Each pass takes the next number off the front of rest, and once rest is empty the remaining
    // parts stay 0, so "4.2" gives 4, 2, 0, 0.
    for (uint32_t& n : numbers) n = rest.empty() ? 0 : static_cast<uint32_t>(take_number_part(rest));
    return numbers;
}

bool newer_than(const FileVersion& version, const std::array<uint32_t, 4>& reference) {
    for (size_t i = 0; i < version.size(); ++i)
        if (version[i] != reference[i]) return version[i] > reference[i];
    // Versions that are equal in every part are not newer.
    return false;
}

}  // namespace kv::statements
