// The one bridge between the engine's UTF-16 text and the W functions of Windows.
#pragma once

#include <string>
#include <string_view>

namespace kv::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");

inline std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string narrow16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The system's text for an error code, without the trailing line break ("system error N" when
// the system has none).
std::u16string system_message(unsigned long error);

// A folder as the W functions take it: without a trailing backslash, except a drive's root
// ("C:\"), which without it would name the drive's current folder.
std::wstring folder_path(std::u16string_view folder);

}  // namespace kv::win32
