/*
 * Turns a product description into registry data: the values to write after an installation and
 * the keys to delete on removal, with the version parsing both need. registration_values picks a
 * single hive from all_users and emits every value in a fixed order. registration_keys covers both
 * hives regardless of that flag. Nothing here touches the registry.
 */
#include "changes/uninstall_registration.h"

#include "base/numbers.h"
#include "base/text.h"

namespace kv::changes {

std::vector<uint32_t> version_numbers(std::u16string_view version, size_t count) {
    std::vector<std::u16string> parts = split(version, u'.');
    std::vector<uint32_t> numbers(count, 0);
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        std::optional<int64_t> value = parse_decimal_int64(parts[i]);
        // A part that is negative, above UINT32_MAX or not decimal keeps its 0. Parts beyond count
        // are ignored, and missing parts stay 0. For example, "2.x.1" with count 2 gives {2, 0}.
        if (value && *value >= 0 && *value <= UINT32_MAX) numbers[i] = static_cast<uint32_t>(*value);
    }
    return numbers;
}

std::vector<RegistryValue> registration_values(const RegisteredProduct& p) {
    RegistryHive hive = p.all_users ? RegistryHive::LocalMachine : RegistryHive::CurrentUser;
    std::u16string entry = std::u16string(k_uninstall_key) + p.title;
    std::u16string cache = std::u16string(k_cache_key) + p.product_code;
    std::u16string engine = p.revision_folder + p.engine_file_name;
    // With count 2 the vector always has two entries, so version[0] and version[1] below are valid
    // even for an empty version string.
    std::vector<uint32_t> version = version_numbers(p.version, 2);

    auto text = [&](std::u16string key, std::u16string_view name, std::u16string value) {
        return RegistryValue{hive, std::move(key), std::u16string(name), RegistryValue::Kind::String, std::move(value), 0};
    };
    auto number = [&](std::u16string key, std::u16string_view name, uint32_t value) {
        return RegistryValue{hive, std::move(key), std::u16string(name), RegistryValue::Kind::Number, u"", value};
    };
    // The first value goes under the key named by the product code. The rest go under the title's
    // uninstall entry and the cache key, all in one hive.
    return {
        text(std::u16string(k_uninstall_key) + p.product_code, u"UninstallString", p.revision_folder + p.base_name + u".exe"),
        text(entry, u"DisplayIcon", engine),
        text(entry, u"DisplayName", p.display_name),
        text(entry, u"UninstallString", u"\"" + engine + u"\" REMOVE=TRUE MODIFY=FALSE"),
        text(entry, u"ModifyPath", engine),
        text(entry, u"Publisher", p.publisher),
        text(entry, u"Contact", p.contact),
        text(entry, u"HelpLink", p.help_link),
        text(entry, u"URLUpdateInfo", p.update_link),
        text(entry, u"Comments", p.comments),
        text(entry, u"DisplayVersion", p.version),
        number(entry, u"VersionMajor", version[0]),
        number(entry, u"VersionMinor", version[1]),
        text(entry, u"InstallLocation", p.install_location),
        number(cache, u"VersionMajor", version[0]),
        number(cache, u"VersionMinor", version[1]),
        text(cache, u"", p.revision_folder),
    };
}

std::vector<RegistryKey> registration_keys(std::u16string_view product_code, std::u16string_view title) {
    std::vector<RegistryKey> keys;
    // LocalMachine comes first, then CurrentUser, with three keys each, so the result always holds
    // six keys.
    for (RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
        keys.push_back({hive, std::u16string(k_uninstall_key) + std::u16string(title)});
        keys.push_back({hive, std::u16string(k_uninstall_key) + std::u16string(product_code)});
        keys.push_back({hive, std::u16string(k_cache_key) + std::u16string(product_code)});
    }
    return keys;
}

}  // namespace kv::changes
