// Settings files, registry and environment as plain data.
#pragma once

#include "statements/query_system.h"
#include "base/text.h"
#include <map>
#include <string>
#include <vector>

namespace kv::statements::testing {

class FakeQuerySystem : public QuerySystem {
public:
    // Keyed by key path and value name joined with a bar; the computer part of a key plays no part
    // in the lookup.
    std::map<std::u16string, RegistryValue> values;  // "key|name"
    std::vector<RegistryKey> opened;
    // Echoes file, section and key joined by slashes, so a test sees exactly what was asked.
    std::u16string ini_value(std::u16string_view file, std::u16string_view section, std::u16string_view key) override {
        return std::u16string(file) + u"/" + std::u16string(section) + u"/" + std::u16string(key);
    }
    // The checks run offline computer first, then the missing path, then the map; value is written
    // only on Read, and every call, failed ones too, is logged in opened.
    RegistryStatus read_value(const RegistryKey& key, std::u16string_view name, RegistryValue& value) override {
        opened.push_back(key);
        if (key.computer == u"\\\\offline") return RegistryStatus::NoComputer;
        if (key.path == u"Software\\Missing") return RegistryStatus::NoKey;
        auto found = values.find(key.path + u"|" + std::u16string(name));
        if (found == values.end()) return RegistryStatus::NoValue;
        value = found->second;
        return RegistryStatus::Read;
    }
    std::optional<std::vector<std::u16string>> names(const RegistryKey& key, bool subkeys) override {
        opened.push_back(key);
        if (key.path == u"Software\\Missing") return std::nullopt;
        if (subkeys) return std::vector<std::u16string>{u"One", u"Two"};
        // Value listings always hold an empty name and "Size", subkey listings "One" and "Two",
        // whatever the key.
        return std::vector<std::u16string>{u"", u"Size"};
    }
    std::u16string expand_environment(std::u16string_view text) override {
        return text == u"%PATH%" ? u"C:\\bin" : std::u16string(text);
    }
    std::vector<std::u16string> environment() override { return {u"A=1", u"B=2"}; }
};

}  // namespace kv::statements::testing
