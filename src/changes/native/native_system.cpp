/*
 * Maps each registry root to the predefined handle value written into undo data and back, and to
 * its Windows name. CurrentConfig is the one root whose handle does not follow its enum number.
 */
#include "changes/native/native_system.h"

namespace kv::changes::native {

namespace {

constexpr uint32_t k_first_root_handle = 0x80000000u;

}  // namespace

uint32_t root_handle_value(RegistryRoot root) {
    // HKEY_CURRENT_CONFIG is 0x80000005: HKEY_PERFORMANCE_DATA sits between.
    if (root == RegistryRoot::CurrentConfig) return k_first_root_handle + 5;
    return k_first_root_handle + uint32_t(root);
}

// Only the handles of the five roots convert back: 0x80000002 gives LocalMachine, while 0x80000004
// and anything above 0x80000005 give nothing.
std::optional<RegistryRoot> root_from_handle_value(uint32_t value) {
    if (value == k_first_root_handle + 5) return RegistryRoot::CurrentConfig;
    if (value >= k_first_root_handle && value <= k_first_root_handle + 3) return RegistryRoot(value - k_first_root_handle);
    return std::nullopt;
}

std::u16string_view root_name(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot: return u"HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser: return u"HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine: return u"HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users: return u"HKEY_USERS";
    case RegistryRoot::CurrentConfig: return u"HKEY_CURRENT_CONFIG";
    }
    return {};
}

}  // namespace kv::changes::native
