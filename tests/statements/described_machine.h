// A machine whose every fact the test describes.
#pragma once

#include "statements/machine_facts.h"
#include "base/text.h"
#include <map>
#include <string>
#include <vector>

namespace kv::statements::testing {

// Every query returns either a public field a test may set first or a fixed answer, so a test
// states only the facts it cares about.
class DescribedMachine : public MachineFacts {
public:
    WindowsVersion version{true, 6, 1, u"Service Pack 1", false};
    GroupMembership membership;
    // 4096 shifted left by 20 is 4294967296 bytes, 4 GiB, and both memory_bytes_32 and
    // memory_bytes report it.
    uint64_t memory = 4096ull << 20;
    std::pair<int, int> screen{1920, 1080};
    // Keys join a registry key and a value name with a bar; machine_text picks machine64 for the
    // 64-bit view and machine32 for any other view.
    std::map<std::u16string, std::u16string> machine32, machine64;  // "key|value"
    // One map serves every view, since machine_number ignores the view.
    std::map<std::u16string, uint32_t> numbers;
    std::optional<FileVersion> shell_library;
    std::u16string bios, board;
    bool is_wow64 = true;

    WindowsVersion windows_version() override { return version; }
    GroupMembership groups() override { return membership; }
    uint64_t memory_bytes_32() override { return memory; }
    uint64_t memory_bytes() override { return memory; }
    std::pair<int, int> screen_size() override { return screen; }
    int colour_depth() override { return 24; }
    int dots_per_inch() override { return 96; }
    uint16_t system_language() override { return 1031; }
    // Gives the same name whatever language id is asked for.
    std::u16string language_name(uint16_t) override { return u"German (Germany)"; }
    std::optional<std::u16string> machine_text(std::u16string_view key, std::u16string_view value, RegistryView view) override {
        auto& values = view == RegistryView::Bits64 ? machine64 : machine32;
        // For key "Software\A" and value "B" the lookup is "Software\A|B"; a pair never added
        // yields nullopt.
        auto found = values.find(std::u16string(key) + u"|" + std::u16string(value));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    std::optional<uint32_t> machine_number(std::u16string_view key, std::u16string_view value, RegistryView) override {
        auto found = numbers.find(std::u16string(key) + u"|" + std::u16string(value));
        if (found == numbers.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::u16string> user_text(std::u16string_view, std::u16string_view) override { return u"C:\\Users\\u\\AppData\\Roaming"; }
    // Every file name gets the same shell_library answer, empty unless a test sets it.
    std::optional<FileVersion> library_version(std::u16string_view) override { return shell_library; }
    std::u16string user_name() override { return u"u"; }
    std::u16string user_domain() override { return u"HOME"; }
    std::u16string computer_name() override { return u"PC1"; }
    bool wow64() override { return is_wow64; }
    bool tablet_pc() override { return false; }
    bool media_center() override { return false; }
    bool elevated() override { return true; }
    std::u16string bios_text() override { return bios; }
    std::u16string baseboard_text() override { return board; }
    std::u16string processor_architecture() override { return u"AMD64"; }
    int processors() override { return 2; }
    std::u16string web_server_anonymous_user(std::u16string_view) override { return {}; }
    // The id is appended in decimal, so id 26 gives "C:\special26".
    std::u16string special_folder(int id) override { return u"C:\\special" + from_utf8(std::to_string(id)); }
    std::u16string system_folder(bool wow64_folder) override { return wow64_folder ? u"C:\\Windows\\SysWOW64" : u"C:\\Windows\\System32"; }
    std::u16string windows_folder() override { return u"C:\\Windows"; }
    std::u16string first_cd_drive() override { return u"D:\\"; }
    std::u16string expand_environment(std::u16string_view text) override {
        // Only %SystemDrive% is replaced; any other variable stays as written.
        return replace_all(text, u"%SystemDrive%", u"C:");
    }
};

}  // namespace kv::statements::testing
