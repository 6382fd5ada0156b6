// Form texts written by older tools in the Windows code page of Western Europe: a text that is
// not UTF-8 is read as Windows-1252, and the reader learns where the first such byte stood, so
// that the author hears of it instead of finding replacement characters in the dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::forms {

struct LegacyText {
    std::string utf8;   // the text converted to UTF-8
    size_t first_line;  // the line (from 1) of the first byte that is not UTF-8
};

// Nothing when the text is UTF-8 already (a byte-order mark included).
std::optional<LegacyText> from_legacy_code_page(std::string_view text);

}  // namespace kv::forms
