// Settings files, the registry and the environment on Windows.
#pragma once

#include "statements/query_system.h"

namespace kv::statements::win32 {

// Stateless; each method asks the system on every call.
class WindowsQuerySystem : public QuerySystem {
public:
    std::u16string ini_value(std::u16string_view file, std::u16string_view section, std::u16string_view key) override;
    RegistryStatus read_value(const RegistryKey& key, std::u16string_view name, RegistryValue& value) override;
    std::optional<std::vector<std::u16string>> names(const RegistryKey& key, bool subkeys) override;
    std::u16string expand_environment(std::u16string_view text) override;
    std::vector<std::u16string> environment() override;
};

}  // namespace kv::statements::win32
