// The machine's facts as Windows reports them.
#pragma once

#include "statements/machine_facts.h"

namespace kv::statements::win32 {

// Implements each MachineFacts query as an override and declares no fields, so it keeps no state
// of its own between calls.
class WindowsMachineFacts : public MachineFacts {
public:
    WindowsVersion windows_version() override;
    GroupMembership groups() override;
    uint64_t memory_bytes_32() override;
    uint64_t memory_bytes() override;
    std::pair<int, int> screen_size() override;
    int colour_depth() override;
    int dots_per_inch() override;
    uint16_t system_language() override;
    std::u16string language_name(uint16_t language) override;
    // Machine and user registry readers answer std::optional, so a value that cannot be read is
    // told apart from an empty or zero one; only the machine readers take a RegistryView.
    std::optional<std::u16string> machine_text(std::u16string_view key, std::u16string_view value, RegistryView view) override;
    std::optional<uint32_t> machine_number(std::u16string_view key, std::u16string_view value, RegistryView view) override;
    std::optional<std::u16string> user_text(std::u16string_view key, std::u16string_view value) override;
    // Also answers std::optional, so a library whose version cannot be had is told apart from a
    // real version.
    std::optional<FileVersion> library_version(std::u16string_view name) override;
    std::u16string user_name() override;
    std::u16string user_domain() override;
    std::u16string computer_name() override;
    bool wow64() override;
    bool tablet_pc() override;
    bool media_center() override;
    bool elevated() override;
    std::u16string bios_text() override;
    std::u16string baseboard_text() override;
    std::u16string processor_architecture() override;
    int processors() override;
    std::u16string web_server_anonymous_user(std::u16string_view host) override;
    // The id is passed through as a plain int.
    std::u16string special_folder(int id) override;
    std::u16string system_folder(bool wow64_folder) override;
    std::u16string windows_folder() override;
    std::u16string first_cd_drive() override;
    std::u16string expand_environment(std::u16string_view text) override;
};

}  // namespace kv::statements::win32
