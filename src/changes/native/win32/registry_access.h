// One opened registry key in the view its description names, on this computer or another;
// the security code opens keys the same way.
#pragma once

#include "changes/native/win32/handles.h"

namespace kv::changes::native::win32 {

class OpenedKey {
public:
    enum class Disposition { Open, Create };
    // Opens (or creates, with the missing keys on its path) `key` for `access`.
    Status open(const RegistryKey& key, REGSAM access, Disposition disposition);
    HKEY get() const { return m_key.get(); }

private:
    RegistryKeyHandle m_remote;  // the other computer's root, when the key names one
    RegistryKeyHandle m_key;
};

}  // namespace kv::changes::native::win32
