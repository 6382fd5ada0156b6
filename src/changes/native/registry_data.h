// Registry values as the records describe them: the type names of "Write Registry", strings
// and multi-strings as UTF-16LE bytes, binary data as hexadecimal text, and the root field
// ("2|\\SERVER") of a record.
#pragma once

#include "changes/native/native_system.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::changes::native {

RegistryValue string_value(uint32_t type, std::u16string_view text);
// The text of a string or expandable-string value (up to its first NUL); nothing for others.
std::optional<std::u16string> string_of(const RegistryValue& value);
std::vector<std::u16string> multi_string_entries(const RegistryValue& value);
RegistryValue multi_string_value(const std::vector<std::u16string>& entries);

RegistryValue dword_value(uint32_t number);
// The number of a 32-bit value; nothing for other values.
std::optional<uint32_t> dword_of(const RegistryValue& value);

// True for a file whose name ends in ".exe" (any case): it registers itself.
bool is_program(std::u16string_view file);

std::u16string hex_text(std::string_view bytes);
// Pairs of hexadecimal digits; nothing when the text has an odd length or another character.
std::optional<std::string> bytes_from_hex(std::u16string_view text);

// The value "Write Registry" writes for its type name and data, given the value there now
// (for "APPEND" and "PREPEND"). Fails with bad_integer_data (1700) for INTEGER data that is
// no decimal integer, invalid_data for BINARY data that is not hexadecimal and
// unknown_value_type for any other type name.
struct ValueToWrite {
    Status status;
    RegistryValue value;
};
ValueToWrite value_to_write(std::u16string_view type_name, std::u16string_view data, const std::optional<RegistryValue>& existing);

// The root field of a record: the root digit and, after "|", the computer name (used only with
// HKEY_LOCAL_MACHINE and HKEY_USERS, given "\\" in front when it lacks it). Nothing for a
// digit that names no root.
struct RootField {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::u16string computer;
};
std::optional<RootField> parse_root_field(std::u16string_view field);
// The root field of undo data: the decimal handle value, "|", the computer.
std::u16string undo_root_field(const RootField& root);
std::optional<RootField> parse_undo_root_field(std::u16string_view field);

// The keys on `path` that do not exist yet, deepest first: the key, its parent and so on,
// stopping at the first that exists or when no backslash is left.
std::vector<std::u16string> missing_keys(NativeSystem& system, RegistryKey key);

}  // namespace kv::changes::native
