/*
 * Opens a registry key for reading. It first maps the root index to a predefined key, connects to
 * a remote registry when a computer is named, and then opens the path in the chosen 32- or 64-bit
 * view. The outcome separates an unreachable computer from a missing key, and the destructor
 * closes whichever handles were opened.
 */
#include "statements/win32/registry_key.h"

#include "base/win32/wide.h"

namespace kv::statements::win32 {

HKEY root_key(int root) {
    switch (root) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    case 4: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
    }
}

OpenKey::OpenKey(const RegistryKey& key) {
    HKEY root = root_key(key.root);
    // An invalid root leaves the outcome at NoKey.
    if (!root) return;
    if (!key.computer.empty()) {
        if (RegConnectRegistryW(kv::win32::wide(key.computer).c_str(), root, &m_remote_root) != ERROR_SUCCESS) {
            m_remote_root = nullptr;
            m_outcome = Outcome::NoComputer;
            return;
        }
        // From here on, the key is opened below the remote root handle, which the destructor
        // closes after the key.
        root = m_remote_root;
    }
    REGSAM view = key.view == RegistryView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    // A failed open leaves the outcome at NoKey, and only m_remote_root may need closing.
    if (RegOpenKeyExW(root, kv::win32::wide(key.path).c_str(), 0, KEY_READ | view, &m_key) != ERROR_SUCCESS) {
        m_key = nullptr;
        return;
    }
    m_outcome = Outcome::Opened;
}

OpenKey::~OpenKey() {
    if (m_key) RegCloseKey(m_key);
    if (m_remote_root) RegCloseKey(m_remote_root);
}

}  // namespace kv::statements::win32
