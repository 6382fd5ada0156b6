// The registry, always through the view a key names (KEY_WOW64_32KEY / KEY_WOW64_64KEY), so
// the engine's own bitness never decides where a value lands.
#include "changes/native/win32/handles.h"
#include "changes/native/win32/registry_access.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/win32/wide.h"

#include <vector>

namespace kv::changes::native::win32 {

using kv::win32::wide;

namespace {

HKEY predefined_root(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users: return HKEY_USERS;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    }
    // Reached only for a value outside the enumerated roots.
    return HKEY_LOCAL_MACHINE;
}

// Every value other than Bits64 selects the 32-bit view, so one view flag is always set and the
// process's own bitness never chooses.
REGSAM view_flag(RegistryView view) { return view == RegistryView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// The parent's path and the last name of a key path.
std::pair<std::u16string, std::u16string> split_last(const std::u16string& path) {
    // Example: Software\A\B gives Software\A and B; a path with no backslash has an empty parent;
    // a trailing backslash gives an empty name.
    size_t slash = path.rfind(u'\\');
    if (slash == std::u16string::npos) return {u"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

Status OpenedKey::open(const RegistryKey& key, REGSAM access, Disposition disposition) {
    HKEY base = predefined_root(key.root);
    if (!key.computer.empty()) {
        // m_remote keeps the other computer's root open for as long as the key opened under it; it
        // is declared before m_key, so it is closed after it.
        Status connected = status_of(RegConnectRegistryW(wide(key.computer).c_str(), base, m_remote.out()));
        if (!connected.ok()) return connected;
        base = m_remote.get();
    }
    std::wstring path = wide(key.path);
    REGSAM wanted = access | view_flag(key.view);
    if (disposition == Disposition::Create)
        return status_of(RegCreateKeyExW(base, path.c_str(), 0, nullptr, 0, wanted, nullptr, m_key.out(), nullptr));
    // An empty path opens a new handle to the root itself.
    return status_of(RegOpenKeyExW(base, path.empty() ? nullptr : path.c_str(), 0, wanted, m_key.out()));
}

bool WindowsNativeSystem::key_exists(const RegistryKey& key) {
    OpenedKey opened;
    // Any failure to open, access denied as well as a missing key, answers false.
    return opened.open(key, KEY_QUERY_VALUE, OpenedKey::Disposition::Open).ok();
}

bool WindowsNativeSystem::key_is_empty(const RegistryKey& key) {
    OpenedKey opened;
    // A key that cannot be opened counts as empty; one whose counts cannot be read counts as not
    // empty, so it is kept.
    if (!opened.open(key, KEY_QUERY_VALUE, OpenedKey::Disposition::Open).ok()) return true;
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(opened.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

std::optional<RegistryValue> WindowsNativeSystem::read_value(const RegistryKey& key, std::u16string_view name,
                                                             Status& status) {
    OpenedKey opened;
    status = opened.open(key, KEY_QUERY_VALUE, OpenedKey::Disposition::Open);
    // A missing key is no error, just no value; other open failures keep their status and also
    // give nullopt.
    if (status.code == ERROR_FILE_NOT_FOUND) status = Status::success();
    if (!opened.get()) return std::nullopt;
    std::wstring value_name = wide(name);
    std::vector<BYTE> bytes(256);
    for (;;) {
        DWORD type = 0, size = DWORD(bytes.size());
        LSTATUS result = RegQueryValueExW(opened.get(), value_name.c_str(), nullptr, &type, bytes.data(), &size);
        // ERROR_MORE_DATA reports the needed size; the buffer grows to it and the read repeats,
        // looping again if the value grew meanwhile.
        if (result == ERROR_MORE_DATA) {
            bytes.resize(size);
            continue;
        }
        // A missing value leaves the status as the open set it, which is success here.
        if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
        status = status_of(result);
        if (!status.ok()) return std::nullopt;
        // The raw bytes are kept at the reported size, including whatever terminator a string
        // value was stored with.
        return RegistryValue{type, std::string(reinterpret_cast<const char*>(bytes.data()), size)};
    }
}

Status WindowsNativeSystem::write_value(const RegistryKey& key, std::u16string_view name, const RegistryValue& value) {
    OpenedKey opened;
    // Creating lets a write land under a key path that does not exist yet.
    Status status = opened.open(key, KEY_SET_VALUE, OpenedKey::Disposition::Create);
    if (!status.ok()) return status;
    return status_of(RegSetValueExW(opened.get(), wide(name).c_str(), 0, value.type,
                                    reinterpret_cast<const BYTE*>(value.bytes.data()), DWORD(value.bytes.size())));
}

Status WindowsNativeSystem::delete_value(const RegistryKey& key, std::u16string_view name) {
    OpenedKey opened;
    // Only opens: deleting from a missing key reports the open failure.
    Status status = opened.open(key, KEY_SET_VALUE, OpenedKey::Disposition::Open);
    if (!status.ok()) return status;
    return status_of(RegDeleteValueW(opened.get(), wide(name).c_str()));
}

Status WindowsNativeSystem::delete_key(const RegistryKey& key) {
    auto [parent_path, name] = split_last(key.path);
    // An empty name, from an empty path or a trailing backslash, is refused as invalid.
    if (name.empty()) return Status::error(ERROR_INVALID_PARAMETER);
    RegistryKey parent = key;
    parent.path = parent_path;
    OpenedKey opened;
    Status status = opened.open(parent, DELETE | KEY_ENUMERATE_SUB_KEYS, OpenedKey::Disposition::Open);
    if (!status.ok()) return status;
    // The view flag is passed again so the subkey goes from the same view the parent was opened
    // in; the call fails while the key still has subkeys, which is why delete_key_tree empties it
    // first.
    return status_of(RegDeleteKeyExW(opened.get(), wide(name).c_str(), view_flag(key.view), 0));
}

Status WindowsNativeSystem::delete_key_tree(const RegistryKey& key) {
    {
        OpenedKey opened;
        Status status = opened.open(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE,
                                    OpenedKey::Disposition::Open);
        if (!status.ok()) return status;
        // With no subkey name RegDeleteTreeW removes every subkey and value but leaves the key
        // itself; the block then closes its handle before delete_key removes the key from its
        // parent.
        status = status_of(RegDeleteTreeW(opened.get(), nullptr));
        if (!status.ok()) return status;
    }
    return delete_key(key);
}

}  // namespace kv::changes::native::win32
