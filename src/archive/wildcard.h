// Wildcards in file and entry lists: '*' matches any run of characters, '?' one character,
// letters compare without regard to case (Windows file names), '/' and '\\' alike.
#pragma once

#include <string_view>

namespace kv::archive {

bool wildcard_match(std::u16string_view pattern, std::u16string_view text);
bool has_wildcard(std::u16string_view text);

}  // namespace kv::archive
