/*
 * Implements the text rules behind the string statements: splitting a string at a delimiter or
 * count, replacing text, converting case and paths, picking parts out of a path, and a small
 * integer calculator with a pseudo-random generator. parse_string works out a Cut from the mode,
 * then takes both halves with take, whose clamping turns out-of-range cuts into empty or whole
 * halves. Mode numbers must be plain decimal or a ConversionError is thrown, while mathematics
 * answers empty text for input it cannot read. Case mapping and path lookup go through the
 * CaseMapping and PathSystem interfaces.
 */
#include "statements/strings.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>
#include <optional>

namespace kv::statements {

namespace {

// These statements read their numbers as plain decimal: an optional sign and digits only.
int32_t mode_number(std::u16string_view mode_text) {
    auto mode = parse_decimal_int32(mode_text);
    if (!mode) throw ConversionError("'" + to_utf8(mode_text) + "' is not a valid integer value");
    return *mode;
}

// Characters from the 1-based `start` on, at most `count` of them: a start below 1 counts as
// 1, a negative count gives nothing, and the range is cut at the end.
std::u16string_view take(std::u16string_view text, int64_t start, int64_t count) {
    // take("abcdef", 5, 10) gives "ef" because the count is cut to the two characters left;
    // take("abc", 0, 2) gives "ab".
    if (start < 1) start = 1;
    int64_t size = static_cast<int64_t>(text.size());
    if (count <= 0 || start > size) return {};
    return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::min(count, size - start + 1)));
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    return text;
}

// Where to cut: the left part ends before position - offset, the right one starts at
// position + skip (1-based).
struct Cut {
    int64_t position;
    int64_t skip;
    int64_t offset;
};

// Mode 0 cuts at the first delimiter and mode 1 at the last, with the delimiter itself falling
// out. Mode 2 keeps that many leading characters on the left, and mode 3 keeps that many trailing
// characters on the right, reading the delimiter as a decimal count. A count that is not a number,
// or an unknown mode, gives nothing.
std::optional<Cut> cut_for(std::u16string_view source, std::u16string_view delimiter, int32_t mode) {
    int64_t size = static_cast<int64_t>(source.size());
    int64_t length = static_cast<int64_t>(delimiter.size());
    // An empty delimiter is never found.
    size_t first = delimiter.empty() ? std::u16string_view::npos : source.find(delimiter);
    size_t last = delimiter.empty() ? std::u16string_view::npos : source.rfind(delimiter);
    switch (mode) {
    case 0:
        // "a=b" with "=" finds first 1, giving Cut{2,1,1}: left "a", right "b". When the delimiter
        // is not found, position size+1 puts the whole source on the left and nothing on the
        // right.
        return Cut{first == std::u16string_view::npos ? size + 1 : static_cast<int64_t>(first) + 1, length, 1};
    case 1:
        // When the delimiter is not found, the left is take(1,0), which is empty, and the right
        // starts at 1, so the whole source goes to the right.
        if (last == std::u16string_view::npos) return Cut{1, 0, 1};
        return Cut{static_cast<int64_t>(last) + 1, length, 1};
    case 2: {
        auto count = parse_decimal_int32(delimiter);
        if (!count) return std::nullopt;
        // With count 0, skip -1 makes the right start at 0, which take clamps to 1, so the result
        // is (empty, whole).
        if (*count == 0) return Cut{1, -1, 1};
        // "abcdef" with 2 gives Cut{2,1,0}: left "ab", right "cdef". A negative count leaves the
        // left empty and the right whole.
        return Cut{*count, 1, 0};
    }
    case 3: {
        // A count equal to the length cuts before the first character: (empty, whole),
        // as any larger count does.
        auto count = parse_decimal_int32(delimiter);
        if (!count) return std::nullopt;
        // "abcdef" with 2 gives Cut{4,1,0}: left "abcd", right "ef". A count of 0 gives (whole,
        // empty).
        return Cut{size - *count, 1, 0};
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

SplitParts parse_string(std::u16string_view source, std::u16string_view delimiter,
                        std::u16string_view mode_text, Trim trim, Search search) {
    int32_t mode = mode_number(mode_text);
    std::optional<Cut> cut;
    // With IgnoreCase the cut is searched in lower-cased copies, but the halves are taken from the
    // original source.
    if (search == Search::IgnoreCase) cut = cut_for(lower(source), lower(delimiter), mode);
    else cut = cut_for(source, delimiter, mode);
    // An unusable count or an unknown mode returns both halves empty.
    if (!cut) return {};
    std::u16string_view left = take(source, 1, cut->position - cut->offset);
    std::u16string_view right = take(source, cut->position + cut->skip, static_cast<int64_t>(source.size()));
    if (trim == Trim::Yes) {
        left = trimmed(left);
        right = trimmed(right);
    }
    return {std::u16string(left), std::u16string(right)};
}

namespace {

// CRLF pairs become the line-break token in the value, the search text and the replacement alike,
// so the result carries tokens as well: "a\r\nb" comes back as "a$NEWLINE$b" even when nothing is
// replaced.
std::u16string with_line_tokens(std::u16string_view text) { return replace_all(text, u"\r\n", u"$NEWLINE$"); }

std::u16string replace_first(std::u16string_view value, std::u16string_view find, std::u16string_view replacement,
                             Search search) {
    // Only the first hit is replaced, found either case-blind or exactly.
    size_t hit = search == Search::IgnoreCase ? find_ignore_case(value, find) : value.find(find);
    if (hit == std::u16string_view::npos) return std::u16string(value);
    std::u16string out(value.substr(0, hit));
    out += replacement;
    out += value.substr(hit + find.size());
    return out;
}

}  // namespace

std::u16string replace_string(std::u16string_view value, std::u16string_view find,
                              std::u16string_view replacement, Search search, Occurrences occurrences) {
    std::u16string text = with_line_tokens(value);
    std::u16string from = with_line_tokens(find);
    std::u16string to = with_line_tokens(replacement);
    // An empty search text replaces nothing.
    if (from.empty()) return text;
    if (occurrences == Occurrences::First) return replace_first(text, from, to, search);
    return search == Search::IgnoreCase ? replace_all_ignore_case(text, from, to) : replace_all(text, from, to);
}

std::u16string PortableCaseMapping::to_upper(std::u16string_view text) const { return upper(text); }
std::u16string PortableCaseMapping::to_lower(std::u16string_view text) const { return lower(text); }

std::u16string convert_case(std::u16string_view value, LetterCase target, const CaseMapping& mapping) {
    return target == LetterCase::Upper ? mapping.to_upper(value) : mapping.to_lower(value);
}

namespace {

bool has_drive(std::u16string_view path) { return path.size() >= 2 && path[1] == u':'; }
bool is_network_path(std::u16string_view path) { return path.starts_with(u"\\\\"); }

// Adds a trailing backslash when missing; the empty text stays empty.
std::u16string with_trailing_backslash(std::u16string_view text) {
    std::u16string out(text);
    if (!out.empty() && out.back() != u'\\') out += u'\\';
    return out;
}

}  // namespace

std::u16string convert_path(std::u16string_view value, std::u16string_view setup_path, PathForm form,
                            const PathSystem& system) {
    std::u16string path(value);
    // An empty expansion keeps the text as given.
    if (std::u16string expanded = system.expand_environment(path); !expanded.empty()) path = expanded;
    if (!has_drive(path) && !is_network_path(path)) path = with_trailing_backslash(setup_path) + path;
    if (std::u16string absolute = system.absolute_path(path); !absolute.empty()) path = absolute;
    // A path that does not exist gives empty text.
    if (!system.exists(path)) return {};
    return system.path_form(path, form);
}

namespace {

// Position just after the last backslash or colon, or 0.
size_t name_start(std::u16string_view path) {
    size_t separator = path.find_last_of(u"\\:");
    return separator == std::u16string_view::npos ? 0 : separator + 1;
}

std::u16string_view file_name(std::u16string_view path) { return path.substr(name_start(path)); }

// "C:\a\b.txt" gives "C:\a\", and a bare name gives empty text.
std::u16string folder_of(std::u16string_view path) { return with_trailing_backslash(path.substr(0, name_start(path))); }

// Drops the trailing backslash and takes the folder again, so "C:\a\b.txt" gives "C:\".
std::u16string parent_folder_of(std::u16string_view path) {
    std::u16string folder = folder_of(path);
    if (folder.empty()) return folder;
    folder.pop_back();
    return folder_of(folder);
}

// "C:" or "\\server\share".
std::u16string drive_of(std::u16string_view path) {
    if (has_drive(path)) return with_trailing_backslash(path.substr(0, 2));
    if (!is_network_path(path)) return {};
    // "\\srv\share\f.txt" gives "\\srv\share\". With no backslash after the server, the whole path
    // plus a backslash is returned.
    size_t server_end = path.find(u'\\', 2);
    size_t share_end = server_end == std::u16string_view::npos ? server_end : path.find(u'\\', server_end + 1);
    return with_trailing_backslash(path.substr(0, share_end));
}

}  // namespace

std::u16string extract_path(std::u16string_view path, std::u16string_view mode_text) {
    std::u16string_view name = file_name(path);
    // The dot is searched only in the file name, so dots in folder names are ignored.
    size_t dot = name.rfind(u'.');
    switch (mode_number(mode_text)) {
    case 0: return std::u16string(name);
    // Without a dot, substr takes the whole name; ".profile" gives empty text.
    case 1: return std::u16string(name.substr(0, dot));
    case 2: return dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot + 1));
    case 3: return folder_of(path);
    case 4: return parent_folder_of(path);
    case 5: return drive_of(path);
    // Every pair of backslashes becomes one, so a network path loses its leading pair too.
    case 6: return replace_all(path, u"\\\\", u"\\");
    // Mode numbers outside 0 to 6 return the path unchanged.
    default: return std::u16string(path);
    }
}

namespace {

// Arithmetic wraps: it is done on the unsigned type, and converting back is modular.
int64_t wrap(uint64_t value) { return static_cast<int64_t>(value); }

int32_t low_32_bits(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Truncating division. The one quotient that does not fit, the smallest value divided by
// -1, wraps back to the smallest value (as its product with -1 does); its remainder is 0.
std::optional<int64_t> divide(int64_t a, int64_t b) {
    if (b == 0) return std::nullopt;
    // Negates the dividend in unsigned arithmetic, so INT64_MIN / -1 wraps to INT64_MIN.
    if (b == -1) return wrap(0 - static_cast<uint64_t>(a));
    // Truncates toward zero: -7 / 2 gives -3.
    return a / b;
}

std::optional<int64_t> remainder_of(int64_t a, int64_t b) {
    if (b == 0) return std::nullopt;
    // Any value modulo -1 is 0; answering directly keeps a % b from overflowing on the smallest
    // value.
    if (b == -1) return 0;
    return a % b;
}

// Performs a linear congruential step in 32-bit wrapping arithmetic: multiplier 3, state 5 and
// increment 1 give t = 16, a new state of 16 and, with a = 10, the answer 6. The state is advanced
// before a is checked, so a = 0 still moves it, and signed % can make the state or the answer
// negative.
std::optional<int64_t> generator_step(int64_t a, Generator& generator) {
    uint32_t product = static_cast<uint32_t>(generator.multiplier) * static_cast<uint32_t>(generator.state);
    int32_t t = static_cast<int32_t>(product + static_cast<uint32_t>(generator.increment));
    generator.state = t % 32767;
    if (a == 0) return std::nullopt;
    return t % a;
}

std::optional<int64_t> compute(int64_t code, int64_t a, int64_t b, Generator& generator) {
    uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (code) {
    case 0: return wrap(ua + ub);
    case 1: return wrap(ua - ub);
    case 2: return wrap(ua * ub);
    case 3: return divide(a, b);
    case 4: return remainder_of(a, b);
    case 5: return a & b;
    case 6: return a | b;
    case 7: return a ^ b;
    // The shift count is masked to 0..63, so b = 65 shifts by 1. The right shift is logical, which
    // makes -1 >> 60 equal 15.
    case 8: return wrap(ua << (b & 63));
    case 9: return wrap(ua >> (b & 63));
    case 10: return ~a;
    case 13:
        // Sets multiplier and increment from the low 32 bits of a and b, and answers their sum.
        generator.multiplier = low_32_bits(a);
        generator.increment = low_32_bits(b);
        return wrap(ua + ub);
    case 14:
        // Seeds the state and answers the seed as it was kept: 4294967297 seeds 1.
        generator.state = low_32_bits(a);
        return generator.state;
    case 15: return generator_step(a, generator);
    default: return std::nullopt;  // no such operation
    }
}

// Only these codes parse b; for the others, b's text is ignored and b is 0.
bool reads_b(int64_t code) { return code < 10 || code == 13; }

}  // namespace

std::u16string mathematics(std::u16string_view a, std::u16string_view b, std::u16string_view code_text,
                           Generator& generator) {
    auto code = parse_decimal_int64(code_text);
    // Every unreadable input answers empty text rather than throwing.
    if (!code) return {};
    // Code 11 needs no number: it gives the text for a's first UTF-16 unit, or empty text when a
    // is empty.
    if (*code == 11) return a.empty() ? std::u16string() : to_text(a[0]);
    auto value_a = parse_decimal_int64(a);
    if (!value_a) return {};
    // Code 12 turns the low 16 bits of a into one character, so 65 and 65601 both give "A".
    if (*code == 12) return std::u16string(1, static_cast<char16_t>(static_cast<uint64_t>(*value_a) & 0xFFFF));
    std::optional<int64_t> value_b = 0;
    if (reads_b(*code)) value_b = parse_decimal_int64(b);
    if (!value_b) return {};
    auto result = compute(*code, *value_a, *value_b, generator);
    return result ? to_text(*result) : std::u16string();
}

}  // namespace kv::statements
