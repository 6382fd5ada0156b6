// Facts about the machine for "Get System Settings", "Get OS or SP Level" and "Get Folder
// Location". The Win32 layer answers them; the tables that turn them into results are portable.
#pragma once

#include "statements/file_system.h"
#include "statements/query_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kv::statements {

struct WindowsVersion {
    bool nt = true;
    uint32_t major = 0, minor = 0;  // a late Windows 98 already counts 4.11
    std::u16string service_pack;    // the system's text, such as "Service Pack 1"
    bool server = false;
};

struct GroupMembership {
    bool administrators = false, users = false, guests = false, power_users = false;
};

class MachineFacts {
public:
    virtual ~MachineFacts() = default;
    virtual WindowsVersion windows_version() = 0;
    virtual GroupMembership groups() = 0;
    virtual uint64_t memory_bytes_32() = 0;  // as the 32-bit memory status reports it
    virtual uint64_t memory_bytes() = 0;     // the extended status where there is one
    virtual std::pair<int, int> screen_size() = 0;
    virtual int colour_depth() = 0;
    virtual int dots_per_inch() = 0;  // -1 without a screen
    virtual uint16_t system_language() = 0;
    virtual std::u16string language_name(uint16_t language) = 0;
    // Values of the local machine in a registry view; nothing when missing.
    virtual std::optional<std::u16string> machine_text(std::u16string_view key, std::u16string_view value, RegistryView view) = 0;
    virtual std::optional<uint32_t> machine_number(std::u16string_view key, std::u16string_view value, RegistryView view) = 0;
    virtual std::optional<std::u16string> user_text(std::u16string_view key, std::u16string_view value) = 0;
    // A library found by the system's search order.
    virtual std::optional<FileVersion> library_version(std::u16string_view name) = 0;
    virtual std::u16string user_name() = 0;
    virtual std::u16string user_domain() = 0;
    virtual std::u16string computer_name() = 0;
    virtual bool wow64() = 0;  // a 32-bit process on a 64-bit system
    virtual bool tablet_pc() = 0;
    virtual bool media_center() = 0;
    virtual bool elevated() = 0;
    // Manufacturer and product of the BIOS and of the motherboard, joined by a blank.
    virtual std::u16string bios_text() = 0;
    virtual std::u16string baseboard_text() = 0;
    virtual std::u16string processor_architecture() = 0;  // "X86", "IA64", "AMD64" or "UNKNOWN"
    virtual int processors() = 0;
    virtual std::u16string web_server_anonymous_user(std::u16string_view host) = 0;
    // A shell special folder by its identifier; empty when the system has none.
    virtual std::u16string special_folder(int id) = 0;
    virtual std::u16string system_folder(bool wow64_folder) = 0;
    virtual std::u16string windows_folder() = 0;
    virtual std::u16string first_cd_drive() = 0;  // "D:\" or empty
    virtual std::u16string expand_environment(std::u16string_view text) = 0;
};

// The service pack level: the first n from 10 down to 1 whose decimal text the service pack
// text holds (so "Service Pack 10" is 10), else 0.
int service_pack_level(std::u16string_view text);

// "Get System Settings" fact `number` (0 to 94); empty for other numbers.
std::u16string system_setting(int number, MachineFacts& facts, RegistryView view, std::u16string_view web_server_host);

// "Get OS or SP Level".
std::u16string os_level(bool edition, MachineFacts& facts);

// "Get Folder Location" folder `number` (0 to 29), ending in a backslash unless empty.
std::u16string folder_location(int number, bool common, MachineFacts& facts, RegistryView view);

}  // namespace kv::statements
