/*
 * Opens, reads, writes and deletes registry keys and values, passing KEY_WOW64_32KEY on every
 * open, create and delete so all of them address the 32-bit view. The RegistryKey factories return
 * an object holding null when opening fails; its members then answer nullopt or
 * ERROR_INVALID_HANDLE instead of calling the system. The delete functions treat a missing key or
 * value as success. After removing a value, delete_registry_value climbs the path through
 * delete_if_empty, removing each key left empty, until one stays or the first level is reached.
 */
#include "base/win32/registry.h"

#include "base/win32/wide.h"

#include <vector>

namespace kv::win32 {

RegistryKey RegistryKey::open_for_reading(HKEY root, std::u16string_view path) {
    HKEY key = nullptr;
    // Resets to null on failure, so open() reports false whatever the system left in the output
    // parameter.
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) key = nullptr;
    return RegistryKey(key);
}

RegistryKey RegistryKey::create(HKEY root, std::u16string_view path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, wide(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        key = nullptr;
    return RegistryKey(key);
}

RegistryKey::~RegistryKey() {
    if (m_key) RegCloseKey(m_key);
}

// Uses two queries: the first asks only for the type and the byte size, the second fills the
// buffer. If the value grew between the two, the second query fails and the result is nothing.
std::optional<std::u16string> RegistryKey::read_string(std::u16string_view name) const {
    if (!m_key) return std::nullopt;
    std::wstring value_name = wide(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(m_key, value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // Adds one zero character beyond the reported size, because a stored string need not end in a
    // null. For example, 10 bytes give 6 wchar_t, of which at most 5 are filled, so the text
    // always ends. Reading stops at the first null, so any text after an embedded null is dropped.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(m_key, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return narrow16(buffer.data());
}

LSTATUS RegistryKey::write_string(std::u16string_view name, std::u16string_view value) {
    if (!m_key) return ERROR_INVALID_HANDLE;
    std::wstring text = wide(value);
    // The byte count includes the terminating null: "abc" is written as 4 × 2 = 8 bytes.
    return RegSetValueExW(m_key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS RegistryKey::write_number(std::u16string_view name, DWORD value) {
    if (!m_key) return ERROR_INVALID_HANDLE;
    return RegSetValueExW(m_key, wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Splits the path at its last backslash. For example, "SOFTWARE\Demo\App" opens "SOFTWARE\Demo"
// and deletes the tree "App". The parent is opened with KEY_ALL_ACCESS because RegDeleteTreeW
// removes the subkeys through that handle.
LSTATUS delete_registry_tree(HKEY root, std::u16string_view path) {
    std::u16string parent_path(path), name;
    size_t slash = parent_path.rfind(u'\\');
    if (slash == std::u16string::npos) return ERROR_INVALID_PARAMETER;  // never a root's direct child by accident
    name = parent_path.substr(slash + 1);
    parent_path.resize(slash);
    HKEY parent = nullptr;
    LSTATUS status = RegOpenKeyExW(root, wide(parent_path).c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &parent);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    status = RegDeleteTreeW(parent, wide(name).c_str());
    RegCloseKey(parent);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

namespace {

bool key_is_empty(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return false;
    // Both counts start at 1, so a query that fails can never read as empty. A key that cannot be
    // opened also counts as not empty.
    DWORD subkeys = 1, values = 1;
    LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                                      nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Deletes `path` itself when it is empty and below the first level; false when it stays.
bool delete_if_empty(HKEY root, const std::u16string& path) {
    // A path without a backslash is a first-level key and is never deleted. The parent is opened
    // with DELETE only, which is enough for RegDeleteKeyExW.
    size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos || !key_is_empty(root, path)) return false;
    HKEY parent = nullptr;
    if (RegOpenKeyExW(root, wide(path.substr(0, slash)).c_str(), 0, DELETE | KEY_WOW64_32KEY, &parent) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegDeleteKeyExW(parent, wide(path.substr(slash + 1)).c_str(), KEY_WOW64_32KEY, 0);
    RegCloseKey(parent);
    return status == ERROR_SUCCESS;
}

}  // namespace

// Starts at the parent of `path`, not `path` itself. For example, "SOFTWARE\A\B\C" tries
// "SOFTWARE\A\B", then "SOFTWARE\A". "SOFTWARE" itself has no backslash, so delete_if_empty
// refuses it. The loop stops at the first key that stays.
void delete_empty_parents(HKEY root, std::u16string_view path) {
    std::u16string parent(path);
    for (size_t slash = parent.rfind(u'\\'); slash != std::u16string::npos; slash = parent.rfind(u'\\')) {
        parent.resize(slash);
        if (!delete_if_empty(root, parent)) break;
    }
}

LSTATUS delete_registry_value(HKEY root, std::u16string_view path, std::u16string_view name) {
    std::u16string key_path(path);
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root, wide(key_path).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    status = RegDeleteValueW(key, wide(name).c_str());
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
    // The value's own key is tried first; its parents are only tried when it was actually removed.
    if (delete_if_empty(root, key_path)) delete_empty_parents(root, key_path);
    return ERROR_SUCCESS;
}

}  // namespace kv::win32
