/*
 * Case mapping follows the user's default locale through LCMapStringEx. The path calls wrap
 * Windows functions that fill a caller's buffer, through filled, which retries with the size the
 * function asks for. Stored-case path forms are rebuilt one component at a time by searching for
 * each name under the part already resolved.
 */
#include "statements/win32/windows_strings.h"

#include "base/win32/wide.h"

#include <windows.h>

#include <vector>

namespace kv::statements::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

std::u16string map_case(std::u16string_view text, DWORD flags) {
    // Empty text returns early, because LCMapStringEx fails on a zero length.
    if (text.empty()) return {};
    std::wstring source = wide(text);
    // The first call only measures, since the mapped length can differ from the source. A failure
    // leaves the text unmapped.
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
        // fill answers the characters written, or the size it needs including the terminator when
        // the buffer is too small. For a 300-character path, the call with 261 answers 301; the
        // buffer grows to 302, and the next call answers 300, which fits.
        DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        // A result of 0 means failure and answers an empty string.
        if (length == 0) return {};
        if (length < buffer.size()) return narrow16(std::wstring_view(buffer.data(), length));
        // A need beyond limit answers an empty string instead of growing further.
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

namespace {

// The length of a path's root: "C:\" or "\\server\share\".
size_t root_length(std::wstring_view path) {
    // Only a drive with a backslash counts as a root; "C:" or "C:dir" answers 0.
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
    if (!path.starts_with(L"\\\\")) return 0;
    size_t server_end = path.find(L'\\', 2);
    // With no share, the whole path is the root. For "\\srv\share\dir", server_end is 5 and
    // share_end 11, so the root length is 12.
    if (server_end == std::wstring_view::npos) return path.size();
    size_t share_end = path.find(L'\\', server_end + 1);
    return share_end == std::wstring_view::npos ? path.size() : share_end + 1;
}

// Each component replaced by its name as stored on disk, from the root down; a component that
// cannot be found stays as written.
std::u16string stored_form(std::wstring_view path) {
    // The root is kept exactly as written.
    size_t root = root_length(path);
    std::wstring result(path.substr(0, root));
    size_t start = root;
    while (start < path.size()) {
        size_t end = path.find(L'\\', start);
        std::wstring component(path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        WIN32_FIND_DATAW found;
        // An empty component, from a doubled or trailing backslash, is not searched for.
        HANDLE search = component.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW((result + component).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            // For example, "c:\WINDOWS\system32" becomes "c:\Windows\System32" when those are the
            // names on disk.
            component = found.cFileName;
            FindClose(search);
        }
        result += component;
        if (end == std::wstring_view::npos) break;
        result += L'\\';
        start = end + 1;
    }
    return narrow16(result);
}

}  // namespace

std::u16string WindowsPathSystem::path_form(std::u16string_view path, PathForm form) const {
    std::wstring source = wide(path);
    // The short form is capped at MAX_PATH and is empty on failure; any other form means the
    // stored case.
    if (form == PathForm::Short)
        return filled([&](wchar_t* out, DWORD size) { return GetShortPathNameW(source.c_str(), out, size); }, MAX_PATH);
    return stored_form(source);
}

}  // namespace kv::statements::win32
