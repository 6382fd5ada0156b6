// What the settings-file, registry and environment queries ask of the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::statements {

// The registry view a key is opened in: the 64-bit one for a script in a 64-bit mode, else
// the 32-bit one (a 32-bit system has only one and ignores the choice).
enum class RegistryView { Bits32, Bits64 };

struct RegistryKey {
    std::u16string computer;  // empty: this machine; else "\\NAME"
    int root = 0;             // 0 classes root, 1 current user, 2 local machine, 3 users, 4 current configuration
    std::u16string path;
    RegistryView view = RegistryView::Bits32;
};

enum class RegistryStatus { Read, NoComputer, NoKey, NoValue, ReadError };

struct RegistryValue {
    uint32_t type = 0;  // the system's value type number
    std::string data;
};

class QuerySystem {
public:
    virtual ~QuerySystem() = default;
    // The value the system's profile functions read for the section and key (default empty).
    virtual std::u16string ini_value(std::u16string_view file, std::u16string_view section, std::u16string_view key) = 0;
    // Reads a value; keys are opened for reading only.
    virtual RegistryStatus read_value(const RegistryKey& key, std::u16string_view name, RegistryValue& value) = 0;
    // Subkey or value names in the system's order; nothing when the key cannot be opened.
    virtual std::optional<std::vector<std::u16string>> names(const RegistryKey& key, bool subkeys) = 0;
    // %NAME% references expanded.
    virtual std::u16string expand_environment(std::u16string_view text) = 0;
    // The process's environment entries, "name=value", in the system's order.
    virtual std::vector<std::u16string> environment() = 0;
};

// Registry value types the queries tell apart.
inline constexpr uint32_t k_reg_sz = 1, k_reg_expand_sz = 2, k_reg_binary = 3, k_reg_dword = 4, k_reg_multi_sz = 7,
                          k_reg_qword = 11;

// The text "Check Registry" gives for a value read: strings as stored (up to their end), a
// 32-bit number as signed decimal, binary data as upper-case hexadecimal pairs, a multi-string
// joined by the line-break token; any other type "UNKNOWN$TYPE".
std::u16string registry_value_text(const RegistryValue& value);

}  // namespace kv::statements
