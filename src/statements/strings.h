// The rules of the string and number statements ("Parse String", "Replace String",
// "Convert Case", "Convert Path", "Extract Path", "Mathematics") as functions over texts.
// Handlers read and expand the parameters, call these, and assign the results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::statements {

// ---- Parse String ----

struct SplitParts {
    std::u16string left;
    std::u16string right;
};

enum class Trim { No, Yes };
enum class Search { MatchCase, IgnoreCase };

// Splits `source` by `mode_text`: 0 at the first occurrence of `delimiter`, 1 at the last,
// 2 after a count of characters from the left, 3 before a count from the right (the count is
// `delimiter` read as a decimal integer). A count that is no integer, or another mode, gives
// two empty parts. Raises kv::ConversionError when `mode_text` is no decimal integer.
SplitParts parse_string(std::u16string_view source, std::u16string_view delimiter,
                        std::u16string_view mode_text, Trim trim, Search search);

// ---- Replace String ----

enum class Occurrences { First, All };

// Replaces `find` by `replacement` in `value`, after turning every CR LF of the three texts
// into the line-break token "$NEWLINE$"; the result keeps the tokens. An empty `find`
// changes nothing.
std::u16string replace_string(std::u16string_view value, std::u16string_view find,
                              std::u16string_view replacement, Search search, Occurrences occurrences);

// ---- Convert Case ----

enum class LetterCase { Upper, Lower };

// The case mapping of "Convert Case". The Win32 layer maps with the user's locale; the
// portable one uses the engine's own simple mapping.
class CaseMapping {
public:
    virtual ~CaseMapping() = default;
    virtual std::u16string to_upper(std::u16string_view text) const = 0;
    virtual std::u16string to_lower(std::u16string_view text) const = 0;
};

class PortableCaseMapping : public CaseMapping {
public:
    std::u16string to_upper(std::u16string_view text) const override;
    std::u16string to_lower(std::u16string_view text) const override;
};

std::u16string convert_case(std::u16string_view value, LetterCase target, const CaseMapping& mapping);

// ---- Convert Path ----

enum class PathForm { Short, Long };

// What "Convert Path" asks of the file system; implemented by the Win32 layer.
class PathSystem {
public:
    virtual ~PathSystem() = default;
    // %NAME% environment references expanded; empty when the expansion fails.
    virtual std::u16string expand_environment(std::u16string_view text) const = 0;
    // Absolute form with "." and ".." segments resolved; empty on failure.
    virtual std::u16string absolute_path(std::u16string_view path) const = 0;
    virtual bool exists(std::u16string_view path) const = 0;
    // The 8.3 form, or each component as stored on disk.
    virtual std::u16string path_form(std::u16string_view path, PathForm form) const = 0;
};

// `value` and `setup_path` are already expanded and path-expanded. A relative path is taken
// below `setup_path`. Answers the empty text when nothing exists at the path.
std::u16string convert_path(std::u16string_view value, std::u16string_view setup_path, PathForm form,
                            const PathSystem& system);

// ---- Extract Path ----

// The part of `path` that `mode_text` selects: 0 file name, 1 file name without extension,
// 2 extension without its dot, 3 folder, 4 parent folder, 5 drive or share, 6 every doubled
// backslash made single; any other mode answers `path` unchanged. Folders end in a
// backslash; an empty folder, parent or drive stays empty. Raises kv::ConversionError when
// `mode_text` is no decimal integer.
std::u16string extract_path(std::u16string_view path, std::u16string_view mode_text);

// ---- Mathematics ----

// The pseudo-random generator of codes 13 to 15. It lives as long as the engine process;
// the caller keeps the one instance.
struct Generator {
    int32_t multiplier = 0;
    int32_t increment = 0;
    int32_t state = 0;
};

// Computes operation `code_text` over `a` and `b` (expanded texts) in signed 64-bit
// integers; the result is a decimal text, or for code 12 one character. Every failure (a text
// that is no decimal integer, division by zero, code 11 on an empty text, an unknown code)
// gives the empty text.
std::u16string mathematics(std::u16string_view a, std::u16string_view b, std::u16string_view code_text,
                           Generator& generator);

}  // namespace kv::statements
