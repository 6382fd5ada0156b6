/*
 * Formats byte counts for display and reports free and remaining space on the drive of
 * "TARGETDIR".
 */
#include "changes/space.h"

#include <algorithm>

namespace kv::changes {

namespace {

constexpr int64_t k_kilobytes_from = 1'048'576;
constexpr int64_t k_megabytes_from = 1'073'741'824;

// Digits are pushed lowest first with a comma before every third one, then reversed: 1234567
// builds "765,432,1" and returns "1,234,567".
std::u16string grouped_digits(uint64_t value) {
    std::u16string digits;
    int count = 0;
    do {
        if (count > 0 && count % 3 == 0) digits.push_back(u',');
        digits.push_back(static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
        ++count;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace

std::u16string FormatSpace(int64_t bytes, const SpaceUnits& units) {
    const std::u16string* unit = &units.bytes;
    int64_t number = bytes;
    if (bytes >= k_megabytes_from) {
        unit = &units.megabytes;
        // Divides by 1,048,576 and truncates: 1,610,612,736 bytes gives "1,536 MB".
        number = bytes / k_kilobytes_from;
    } else if (bytes >= k_kilobytes_from) {
        unit = &units.kilobytes;
        // Truncating division: exactly 1,048,576 bytes gives "1,024 KB".
        number = bytes / 1024;
    }
    // Negated in unsigned arithmetic so that the smallest 64-bit value has a magnitude too.
    uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    return (number < 0 ? u"-" : u"") + grouped_digits(magnitude) + u" " + *unit;
}

int64_t GetFreeSpace(const script::Variables& variables, const DiskSpace& disk) {
    std::u16string target = variables.get(u"TARGETDIR");
    // An empty "TARGETDIR" answers -1 without asking the disk.
    if (target.empty()) return -1;
    return disk.free_bytes(target).value_or(-1);
}

int64_t GetRemainingSpace(const TComponentStore& store, const script::Variables& variables, const DiskSpace& disk) {
    // A -1 from GetFreeSpace is not checked here, so the result is -1 minus the required space.
    return GetFreeSpace(variables, disk) - store.GetRequiredSpace();
}

}  // namespace kv::changes
