/*
 * Reads INI values, registry values and registry name lists, and expands or lists the environment
 * on Windows. Each registry call opens its key through OpenKey, whose outcome is turned into a
 * status or nullopt before any value is queried. The environment calls work on this process's own
 * environment.
 */
#include "statements/win32/windows_query_system.h"

#include "base/win32/wide.h"
#include "statements/win32/registry_key.h"

#include <windows.h>

namespace kv::statements::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

std::u16string WindowsQuerySystem::ini_value(std::u16string_view file, std::u16string_view section, std::u16string_view key) {
    // A fixed buffer of 26000 characters, so longer values come back cut short. A missing key
    // gives the default "", so it reads as empty.
    std::wstring buffer(26000, L'\0');
    DWORD length = GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), L"", buffer.data(),
                                            DWORD(buffer.size()), wide(file).c_str());
    return narrow16(std::wstring_view(buffer.data(), length));
}

RegistryStatus WindowsQuerySystem::read_value(const RegistryKey& key, std::u16string_view name, RegistryValue& value) {
    OpenKey open(key);
    if (open.outcome() == OpenKey::Outcome::NoComputer) return RegistryStatus::NoComputer;
    if (open.outcome() == OpenKey::Outcome::NoKey) return RegistryStatus::NoKey;
    std::wstring value_name = wide(name);
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and the size in bytes.
    LONG status = RegQueryValueExW(open.get(), value_name.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return RegistryStatus::NoValue;
    if (status != ERROR_SUCCESS) return RegistryStatus::ReadError;
    // The value may grow between the two calls; try a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // On ERROR_MORE_DATA the call has updated size, so the next attempt allocates the new
        // size.
        value.data.assign(size, '\0');
        status = RegQueryValueExW(open.get(), value_name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(value.data.data()), &size);
        if (status == ERROR_SUCCESS) {
            // Trimmed to the bytes actually written, which can be fewer than allocated.
            value.data.resize(size);
            value.type = type;
            return RegistryStatus::Read;
        }
        if (status != ERROR_MORE_DATA) break;
    }
    return RegistryStatus::ReadError;
}

std::optional<std::vector<std::u16string>> WindowsQuerySystem::names(const RegistryKey& key, bool subkeys) {
    OpenKey open(key);
    if (open.outcome() != OpenKey::Outcome::Opened) return std::nullopt;
    std::vector<std::u16string> out;
    // 32768 characters covers the longest key and value names Windows allows. length is reset on
    // each pass because the call overwrites it.
    std::wstring name(32768, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = DWORD(name.size());
        LONG status = subkeys ? RegEnumKeyExW(open.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                              : RegEnumValueW(open.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // ERROR_NO_MORE_ITEMS ends the list; any other error also ends it, keeping the names
        // already read.
        if (status != ERROR_SUCCESS) break;
        out.push_back(narrow16(std::wstring_view(name.data(), length)));
    }
    return out;
}

std::u16string WindowsQuerySystem::expand_environment(std::u16string_view text) {
    std::wstring source = wide(text);
    std::wstring buffer(266240, L'\0');
    DWORD length = ExpandEnvironmentStringsW(source.c_str(), buffer.data(), DWORD(buffer.size()));
    // The count includes the terminator. A count of 0 means failure and one past the buffer means
    // the buffer was too small; both answer the text unexpanded.
    if (length == 0 || length > buffer.size()) return std::u16string(text);
    return narrow16(std::wstring_view(buffer.data(), length - 1));
}

std::vector<std::u16string> WindowsQuerySystem::environment() {
    std::vector<std::u16string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return entries;
    // The block is a run of null-terminated strings ending with an empty one.
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) entries.push_back(narrow16(entry));
    FreeEnvironmentStringsW(block);
    return entries;
}

}  // namespace kv::statements::win32
