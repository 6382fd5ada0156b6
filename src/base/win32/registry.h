// A registry key opened in the registry's 32-bit view, where the shipped 32-bit engine keeps
// its registration: any build of the engine then finds the same entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace kv::win32 {

class RegistryKey {
public:
    // Opens an existing key for reading; check `open()`.
    static RegistryKey open_for_reading(HKEY root, std::u16string_view path);
    // Opens or creates the key (and its missing parents) for writing.
    static RegistryKey create(HKEY root, std::u16string_view path);
    RegistryKey(RegistryKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    RegistryKey& operator=(RegistryKey&&) = delete;
    ~RegistryKey();

    bool open() const { return m_key != nullptr; }
    // A string or expandable string value; nothing when missing or of another type.
    std::optional<std::u16string> read_string(std::u16string_view name) const;
    LSTATUS write_string(std::u16string_view name, std::u16string_view value);
    LSTATUS write_number(std::u16string_view name, DWORD value);

private:
    explicit RegistryKey(HKEY key) : m_key(key) {}
    HKEY m_key = nullptr;
};

// Deletes a key with its values and subkeys from the 32-bit view. A missing key is success.
LSTATUS delete_registry_tree(HKEY root, std::u16string_view path);
// Deletes one value; then the key and each parent that this leaves without values and subkeys,
// up to but not including the key's first level ("SOFTWARE"). A missing value is success.
LSTATUS delete_registry_value(HKEY root, std::u16string_view path, std::u16string_view name);
// Deletes the parents of `path` that hold no values and no subkeys, deepest first, up to but
// not including the first level.
void delete_empty_parents(HKEY root, std::u16string_view path);

}  // namespace kv::win32
