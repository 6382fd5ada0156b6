// The system information tables over a machine described in the test.
#include "statements/system_statements.h"

#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "statements/memory_file_system.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::statements {
namespace {

using script::testing::RecordingHost;
using script::testing::ScriptFixture;

// A MachineFacts whose answers come from public fields. Each row changes a field or two and then
// queries one fact. Facts without a field, such as the user name and the processor count, return
// fixed values.
class DescribedMachine : public MachineFacts {
public:
    // The default description is version 6.1 with "Service Pack 1". The rows that check "at least
    // 6.1", "not 6.2" and the service pack levels depend on it.
    WindowsVersion version{true, 6, 1, u"Service Pack 1", false};
    GroupMembership membership;
    // 4096 MB by default. Both memory_bytes_32 and memory_bytes return this value.
    uint64_t memory = 4096ull << 20;
    std::pair<int, int> screen{1920, 1080};
    // Registry texts keyed by "key|value", held separately for each view so that rows can give the
    // two views different data.
    std::map<std::u16string, std::u16string> machine32, machine64;  // "key|value"
    // Registry numbers are shared by both views, because machine_number ignores the view.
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
    std::u16string language_name(uint16_t) override { return u"German (Germany)"; }
    // Bits64 reads machine64 and every other view reads machine32. A missing key or value gives
    // nullopt, as an absent registry entry would.
    std::optional<std::u16string> machine_text(std::u16string_view key, std::u16string_view value, RegistryView view) override {
        auto& values = view == RegistryView::Bits64 ? machine64 : machine32;
        auto found = values.find(std::u16string(key) + u"|" + std::u16string(value));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    // The same lookup as machine_text, but with one map for every view.
    std::optional<uint32_t> machine_number(std::u16string_view key, std::u16string_view value, RegistryView) override {
        auto found = numbers.find(std::u16string(key) + u"|" + std::u16string(value));
        if (found == numbers.end()) return std::nullopt;
        return found->second;
    }
    // Answers the same folder for any key and value. The Quick Launch row builds its expected path
    // on it.
    std::optional<std::u16string> user_text(std::u16string_view, std::u16string_view) override { return u"C:\\Users\\u\\AppData\\Roaming"; }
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
    // Appends the requested id to "C:\special", so a row can see which id folder_location asked
    // for.
    std::u16string special_folder(int id) override { return u"C:\\special" + from_utf8(std::to_string(id)); }
    // The folder changes with the flag, which is how the view-dependent system folder rows tell
    // the two cases apart.
    std::u16string system_folder(bool wow64_folder) override { return wow64_folder ? u"C:\\Windows\\SysWOW64" : u"C:\\Windows\\System32"; }
    std::u16string windows_folder() override { return u"C:\\Windows"; }
    std::u16string first_cd_drive() override { return u"D:\\"; }
    std::u16string expand_environment(std::u16string_view text) override {
        return replace_all(text, u"%SystemDrive%", u"C:");
    }
};

// Each row builds a fresh machine, applies its describe lambda and queries one numbered fact
// through the 32-bit view. The result is the text the fact produces: TRUE and FALSE, a number, a
// name, or an empty string for a number that has no fact.
TEST(SystemSettings, facts_from_the_described_machine) {
    struct Case {
        const char* what;
        std::function<void(DescribedMachine&)> describe;
        int number;
        std::u16string_view expected;
    };
    auto nothing = [](DescribedMachine&) {};
    const Case cases[] = {
        {"31 MB passes the 32 MB test", [](DescribedMachine& m) { m.memory = 31ull << 20; }, 1, u"TRUE"},
        {"29 MB does not", [](DescribedMachine& m) { m.memory = 29ull << 20; }, 1, u"FALSE"},
        {"a portrait screen counts", [](DescribedMachine& m) { m.screen = {768, 1024}; }, 9, u"TRUE"},
        {"too small a screen", [](DescribedMachine& m) { m.screen = {800, 600}; }, 9, u"FALSE"},
        {"admin and user is ADMIN", [](DescribedMachine& m) { m.membership = {true, true, false, false}; }, 63, u"ADMIN"},
        {"no group", nothing, 63, u"ERROR"},
        {"power user", [](DescribedMachine& m) { m.membership = {false, true, false, true}; }, 63, u"POWER"},
        {"no web server", nothing, 53, u"FALSE"},
        {"web server 7.5", [](DescribedMachine& m) {
             // Both the major and the minor version are set; the next row sets only the major
             // version, and that row must fail.
             m.numbers[u"SOFTWARE\\Microsoft\\InetStp|MajorVersion"] = 7;
             m.numbers[u"SOFTWARE\\Microsoft\\InetStp|MinorVersion"] = 5;
         }, 80, u"TRUE"},
        {"web server 7.0 is below 7.5", [](DescribedMachine& m) { m.numbers[u"SOFTWARE\\Microsoft\\InetStp|MajorVersion"] = 7; }, 80, u"FALSE"},
        {"Windows 7 is at least 6.1", nothing, 79, u"TRUE"},
        {"but not 6.2", nothing, 87, u"FALSE"},
        {"service pack 1", nothing, 27, u"TRUE"},
        {"not service pack 2", nothing, 28, u"FALSE"},
        {"language", nothing, 33, u"1031"},
        {"language name", nothing, 34, u"German (Germany)"},
        {"memory in megabytes", [](DescribedMachine& m) { m.memory = (3ull << 20) + 600000; }, 84, u"4"},
        {"registered owner under Windows NT", [](DescribedMachine& m) {
             // machine32, because the query uses the 32-bit view. The key ends in a backslash
             // before the separator.
             m.machine32[u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\|RegisteredOwner"] = u"Ann";
         }, 35, u"Ann"},
        {"VMware from the BIOS", [](DescribedMachine& m) { m.bios = u"VMware, Inc. VMware Virtual Platform"; }, 70, u"TRUE"},
        {"a physical machine", [](DescribedMachine& m) { m.board = u"ASUSTeK P8Z77"; }, 74, u"TRUE"},
        {"a Microsoft board is no physical machine", [](DescribedMachine& m) { m.board = u"Microsoft Corporation Virtual Machine"; }, 74, u"FALSE"},
        {"which is a Microsoft virtual machine", [](DescribedMachine& m) { m.board = u"Microsoft Corporation Virtual Machine"; }, 90, u"TRUE"},
        {"browser version", [](DescribedMachine& m) {
             m.machine32[u"SOFTWARE\\Microsoft\\Internet Explorer|Version"] = u"9.11.9600.18665";
         }, 94, u"TRUE"},
        {"no browser", nothing, 72, u"FALSE"},
        {"shell library 6.0.2900.2180", [](DescribedMachine& m) { m.shell_library = FileVersion{6, 0, 2900, 2180}; }, 37, u"TRUE"},
        {"shell library missing", nothing, 52, u"FALSE"},
        {"server 2008 SP1 counts for 76", [](DescribedMachine& m) { m.version = {true, 6, 0, u"Service Pack 1", true}; }, 76, u"TRUE"},
        {"a workstation does not", nothing, 76, u"FALSE"},
        {"no such fact", nothing, 95, u""},
    };
    // Nothing is shared between rows, so each row's lambda changes only its own machine.
    for (auto const& c : cases) {
        DescribedMachine machine;
        c.describe(machine);
        EXPECT_EQ(system_setting(c.number, machine, RegistryView::Bits32, u""), c.expected) << c.what;
    }
}

// With true, os_level gives the edition name; with false, it gives the service pack number read
// from the pack text. The digits are read whole, so "Service Pack 10" gives 10. An empty pack text
// gives 0.
TEST(OsLevel, editions_and_service_packs) {
    struct Case {
        WindowsVersion version;
        std::u16string_view edition, pack;
    };
    const Case cases[] = {
        {{true, 6, 0, u"", true}, u"VISTA", u"0"},
        {{true, 6, 0, u"Service Pack 2", true}, u"2008", u"2"},
        {{true, 6, 1, u"Service Pack 10", false}, u"SEVEN", u"10"},  // 10, not 1
        {{true, 6, 3, u"", true}, u"SERVER8R2", u"0"},
        {{true, 5, 1, u"Service Pack 3", false}, u"XP", u"3"},
        {{false, 4, 11, u"", false}, u"98SE", u"0"},
        {{true, 10, 0, u"", false}, u"UNKNOWN", u"0"},
    };
    // Only the version changes; every other fact keeps its default.
    for (auto const& c : cases) {
        DescribedMachine machine;
        machine.version = c.version;
        EXPECT_EQ(os_level(true, machine), c.edition) << to_utf8(c.edition);
        EXPECT_EQ(os_level(false, machine), c.pack) << to_utf8(c.edition);
    }
}

// Every folder that is found ends in a backslash. The common flag can pick a different special
// folder id, and falls back to the per-user id when there is no all-users variant. Program Files
// and the system folder follow the view. The web root has %SystemDrive% expanded. Numbers 29 and
// 30 give empty text.
TEST(FolderLocation, special_computed_and_per_view_folders) {
    struct Case {
        int number;
        bool common;
        RegistryView view;
        std::u16string_view expected;
    };
    const auto bits32 = RegistryView::Bits32, bits64 = RegistryView::Bits64;
    const Case cases[] = {
        {2, false, bits32, u"C:\\special5\\"},
        {2, true, bits32, u"C:\\special46\\"},
        {0, true, bits32, u"C:\\special32\\"},  // no all-users variant
        {20, false, bits64, u"C:\\Program Files\\"},
        {20, false, bits32, u"C:\\Program Files (x86)\\"},
        {20, true, bits32, u"C:\\special43\\"},  // no value: the folder service
        {23, false, bits32, u"C:\\Windows\\SysWOW64\\"},
        {23, false, bits64, u"C:\\Windows\\System32\\"},
        {25, false, bits32, u"C:\\Windows\\"},
        {10, false, bits32, u"D:\\"},
        {26, false, bits32, u"C:\\Users\\u\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\"},
        {27, false, bits32, u"C:\\inetpub\\wwwroot\\"},
        {29, false, bits32, u""},
        {30, false, bits32, u""},
    };
    for (auto const& c : cases) {
        DescribedMachine machine;
        // Both views get a Program Files value, so the rows for number 20 can show that each view
        // reads its own value.
        machine.machine64[u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion|ProgramFilesDir"] = u"C:\\Program Files";
        machine.machine32[u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion|ProgramFilesDir"] = u"C:\\Program Files (x86)";
        // Only the 32-bit map has the web root. The common Program Files row has no value of its
        // own and goes to the folder service.
        machine.machine32[u"SOFTWARE\\Microsoft\\InetStp|PathWWWRoot"] = u"%SystemDrive%\\inetpub\\wwwroot";
        EXPECT_EQ(folder_location(c.number, c.common, machine, c.view), c.expected) << c.number;
    }
}

// Each statement gets "x" where a number belongs. The Set Variable after it must never run, which
// shows that the failed conversion stops the script rather than producing an empty result.
TEST(SystemStatements, numbers_that_are_no_integers_fail_the_statement) {
    for (const char16_t* statement : {u"Get System Settings", u"Get Folder Location"}) {
        ScriptFixture f;
        f.add(statement, {u"R", u"x"});
        f.add(u"Set Variable", {u"AFTER", u"ran"});
        script::TVariableManager store;
        script::Variables vars(store);
        RecordingHost host;
        DescribedMachine machine;
        testing::MemoryFileSystem files;
        std::u16string bitness = u"Win32";
        script::StatementHandlers handlers;
        // Registers the system statements with the fake machine, an in-memory file system and the
        // bitness text.
        add_system_statements(handlers, {machine, files, bitness});
        script::Payload payload = f.round_trip();
        // Runs the script that was written and read back, using the recording host and these
        // handlers and no other services.
        script::Interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}}).run();
        EXPECT_FALSE(store.contains(u"AFTER")) << to_utf8(statement);
    }
}

}  // namespace
}  // namespace kv::statements
