// Where environment variables live, and the rollback backup of a registry value.
#pragma once

#include "changes/native/journal_element.h"
#include "changes/native/native_system.h"

#include <optional>
#include <string_view>

namespace kv::changes::native {

// System-wide variables under HKEY_LOCAL_MACHINE, per-user ones under HKEY_CURRENT_USER.
RegistryKey environment_key(bool system_wide, RegistryView view);

// A "Restore Registry" element that puts `value` back on rollback (or deletes the value when
// there was none).
JournalElement registry_backup(const RegistryKey& key, std::u16string_view name, const std::optional<RegistryValue>& value);

// Cuts `text` out of `value` where it was added: the first occurrence for text put in front,
// the last for text put after. Nothing when it does not occur.
std::optional<std::u16string> remove_added_text(std::u16string_view value, std::u16string_view text, bool front);

}  // namespace kv::changes::native
