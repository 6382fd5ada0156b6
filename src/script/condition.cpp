/*
 * Decides a script condition between two already expanded texts by a one-character operator code.
 * Code 6 compares dotted versions. Otherwise both sides are tried as 32-bit integers, and the
 * texts are compared only when either side does not parse. The version arrays compare element by
 * element, so the major part decides before minor, build and revision.
 */
#include "script/condition.h"

#include "base/numbers.h"
#include "base/text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kv::script {

namespace {

// Major, minor, build, revision; parts that are missing read as 0.
std::array<int32_t, 4> version_parts(std::u16string_view text) {
    std::u16string rest(text);
    std::array<int32_t, 4> parts{};
    // Each call takes the next number part off the front of rest, so the four parts fill in order;
    // "2.10" gives {2, 10, 0, 0}.
    for (auto& part : parts) part = take_number_part(rest);
    return parts;
}

// "Contains" never matches an empty right value.
bool contains(std::u16string_view text, std::u16string_view part) {
    return !part.empty() && text.find(part) != std::u16string_view::npos;
}

bool compare_numbers(char16_t code, int32_t left, int32_t right) {
    switch (code) {
    // On integers, the contains and case-insensitive codes reduce to equality, so "12" contains
    // "1" is false when both sides parse as numbers.
    case u'0': case u'1': case u'3': case u'4': return left == right;
    case u'2': return left > right;
    default: return false;
    }
}

bool compare_texts(char16_t code, std::u16string_view left, std::u16string_view right) {
    switch (code) {
    case u'0': return left == right;
    case u'1': return contains(left, right);
    case u'2': return left > right;  // code unit by code unit
    case u'3': return contains(upper(left), upper(right));
    case u'4': return equals_ignore_ascii_case(left, right);
    default: return false;
    }
}

}  // namespace

bool compare_condition(std::u16string_view left, std::u16string_view op_code, std::u16string_view right) {
    if (op_code.size() != 1) return false;
    char16_t code = op_code[0];
    // std::array compares element by element: {1, 2, 0, 0} > {1, 1, 9, 9} is true because the
    // minor part decides first.
    if (code == u'6') return version_parts(left) > version_parts(right);
    auto a = parse_int32(left), b = parse_int32(right);
    if (a && b) return compare_numbers(code, *a, *b);
    return compare_texts(code, left, right);
}

}  // namespace kv::script
