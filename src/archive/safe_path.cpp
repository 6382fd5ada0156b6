/*
 * Checks archive entry names one step at a time and rebuilds them as relative paths. The first
 * rule a name breaks raises an unsafe_path error naming the entry and the reason, and
 * is_device_name supplies the device-name rule.
 */
#include "archive/safe_path.h"

#include <array>

#include "archive/archive_error.h"
#include "base/files.h"
#include "base/text.h"

namespace kv::archive {
namespace {

// Never returns, so each check in safe_relative_path ends the call when it fires.
[[noreturn]] void refuse(std::u16string_view name, const char* why) {
    fail(ErrorCode::unsafe_path, "refused entry '" + to_utf8(name) + "': " + why);
}

}  // namespace

bool is_device_name(std::u16string_view step) {
    // Windows ignores the extension and trailing blanks and dots of a device name.
    std::u16string base = upper(step.substr(0, step.find(u'.')));
    while (!base.empty() && (base.back() == u' ' || base.back() == u'.')) base.pop_back();
    static constexpr std::array<std::u16string_view, 6> plain = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
    for (auto d : plain)
        if (base == d) return true;
    // Only four-character names qualify: "COM1" and "LPT0" do, "COM10" does not.
    if (base.size() != 4 || !(base.starts_with(u"COM") || base.starts_with(u"LPT"))) return false;
    // Windows also takes the superscript digits one to three as port numbers (COM¹).
    char16_t digit = base[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

std::u16string safe_relative_path(std::u16string_view name) {
    if (name.empty()) refuse(name, "the name is empty");
    // Drive-letter names such as "C:" are caught by the ':' check below.
    if (name.front() == u'/' || name.front() == u'\\') refuse(name, "absolute path");
    std::u16string result;
    size_t start = 0;
    // Using <= visits the empty step after a trailing separator. Example: "a//b/" gives the steps
    // "a", "", "b" and "", which join to a and b.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos) end = name.size();
        std::u16string_view step = name.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == u".") continue;
        if (step == u"..") refuse(name, "it steps out of the destination folder");
        for (char16_t c : step) {
            if (c == u':') refuse(name, "drive letters and alternate streams are not allowed");
            if (c < 0x20) refuse(name, "control characters are not allowed");
        }
        if (is_device_name(step)) refuse(name, "device names are not allowed");
        result = join_path(result, step);
    }
    // Names made only of separators and "." steps end here.
    if (result.empty()) refuse(name, "the name has no file part");
    return result;
}

}  // namespace kv::archive
