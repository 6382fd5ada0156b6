// An open registry key that closes itself, opened for reading in a chosen view, on this machine
// or a remote one.
#pragma once

#include "statements/query_system.h"

#include <windows.h>

namespace kv::statements::win32 {

class OpenKey {
public:
    enum class Outcome { Opened, NoComputer, NoKey };

    explicit OpenKey(const RegistryKey& key);
    ~OpenKey();
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    Outcome outcome() const { return m_outcome; }
    HKEY get() const { return m_key; }

private:
    HKEY m_remote_root = nullptr;
    HKEY m_key = nullptr;
    Outcome m_outcome = Outcome::NoKey;
};

// The root key of an index, or nullptr for an index outside 0 to 4.
HKEY root_key(int root);

}  // namespace kv::statements::win32
