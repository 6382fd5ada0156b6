#include "statements/win32/windows_strings.h"

#include "base/win32/wide.h"

#include <windows.h>

#include <vector>

namespace kv::statements::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

std::u16string map_case(std::u16string_view text, DWORD flags) {
    if (text.empty()) return {};
    std::wstring source = wide(text);
    int length = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, source.c_str(), static_cast<int>(source.size()), nullptr, 0,
                               nullptr, nullptr, 0);
    if (length <= 0) return std::u16string(text);
    std::wstring mapped(static_cast<size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, source.c_str(), static_cast<int>(source.size()), mapped.data(), length,
                  nullptr, nullptr, 0);
    return narrow16(mapped);
}

// Calls a Windows function that fills a buffer, growing the buffer when asked to.
template <typename Fill>
std::u16string filled(Fill fill, size_t limit) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return narrow16(std::wstring_view(buffer.data(), length));
        if (length > limit) return {};
        buffer.resize(length + 1);
    }
}

}  // namespace

std::u16string WindowsCaseMapping::to_upper(std::u16string_view text) const { return map_case(text, LCMAP_UPPERCASE); }
std::u16string WindowsCaseMapping::to_lower(std::u16string_view text) const { return map_case(text, LCMAP_LOWERCASE); }

std::u16string WindowsPathSystem::expand_environment(std::u16string_view text) const {
    std::wstring source = wide(text);
    std::u16string expanded = filled([&](wchar_t* out, DWORD size) { return ExpandEnvironmentStringsW(source.c_str(), out, size); },
                                     266240);
    // The count includes the terminating character.
    if (!expanded.empty() && expanded.back() == u'\0') expanded.pop_back();
    return expanded;
}

std::u16string WindowsPathSystem::absolute_path(std::u16string_view path) const {
    std::wstring source = wide(path);
    return filled([&](wchar_t* out, DWORD size) { return GetFullPathNameW(source.c_str(), size, out, nullptr); }, 32767);
}

bool WindowsPathSystem::exists(std::u16string_view path) const {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string WindowsPathSystem::path_form(std::u16string_view path, PathForm form) const {
    std::wstring source = wide(path);
    if (form == PathForm::Short)
        return filled([&](wchar_t* out, DWORD size) { return GetShortPathNameW(source.c_str(), out, size); }, MAX_PATH);
    return filled([&](wchar_t* out, DWORD size) { return GetLongPathNameW(source.c_str(), out, size); }, 32767);
}

}  // namespace kv::statements::win32
