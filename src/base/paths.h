// Splitting Windows paths held as text; either separator counts.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The folder part with its trailing separator, or empty when the path has none.
std::u16string folder_of(std::u16string_view path);
// The file name after the last separator.
std::u16string file_name_of(std::u16string_view path);
// The file name without its extension.
std::u16string base_name_of(std::u16string_view path);
// The folder with one trailing separator (an empty text stays empty).
std::u16string with_backslash(std::u16string folder);
// The folder without its trailing separators.
std::u16string without_backslash(std::u16string folder);

}  // namespace kv
