// The registry entries through which an installed product is found again: the uninstall entry
// that lists it among the installed programs (and starts its cached engine for maintenance)
// and the cache registration that names its revision folder. Built as data, written by the
// machine layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::changes {

enum class RegistryHive { LocalMachine, CurrentUser };

inline constexpr std::u16string_view k_uninstall_key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Where every start of the engine marks its file name as a host application (not pinned to
// the taskbar); written through HKEY_CLASSES_ROOT, so it lands in either hive's classes.
inline constexpr std::u16string_view k_host_application_key = u"SOFTWARE\\Classes\\Applications\\";
inline constexpr std::u16string_view k_cache_key = u"SOFTWARE\\Brellin\\Korvane\\Ident.Cache\\";

struct RegistryValue {
    RegistryHive hive;
    std::u16string key;
    std::u16string name;  // empty: the key's default value
    enum class Kind { String, Number } kind = Kind::String;
    std::u16string text;
    uint32_t number = 0;

    bool operator==(const RegistryValue&) const = default;
};

// What the entries say about the product.
struct RegisteredProduct {
    bool all_users = false;          // "ALLUSERS": the machine's entries, else the user's
    std::u16string product_code;
    std::u16string title;            // the product title, which names the uninstall entry
    std::u16string display_name;     // "TITLE", as the script left it
    std::u16string revision_folder;  // with a trailing backslash
    std::u16string engine_file_name; // the running engine's file name
    std::u16string base_name;        // the engine base name
    // Publisher, contact, help link, update link, comments (the payload's product lines).
    std::u16string publisher, contact, help_link, update_link, comments;
    std::u16string version;
    std::u16string install_location;  // "TARGETDIR", path-normalized
};

// Every value written after an installation, modification or repair, in writing order.
std::vector<RegistryValue> registration_values(const RegisteredProduct& product);

// The keys a removal deletes, in both hives whatever "ALLUSERS" says: the entry a per-user
// install left must not survive a machine-wide removal, nor the other way round. The entry
// named by the product code goes too, so that a removal leaves no key behind.
struct RegistryKey {
    RegistryHive hive;
    std::u16string key;
    bool operator==(const RegistryKey&) const = default;
};
std::vector<RegistryKey> registration_keys(std::u16string_view product_code, std::u16string_view title);

// The first `count` dot-separated numbers of a version; a part that is missing or not a
// decimal number reads as 0 ("2.x.1" gives 2, 0, 1).
std::vector<uint32_t> version_numbers(std::u16string_view version, size_t count);

}  // namespace kv::changes
