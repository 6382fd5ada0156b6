// The engine cache as a started setup sees it: registrations, cached engines, native logs and
// moved caches prepared on disk and in the registry, the bootstrap's variables checked by the
// script itself (each failed check leaves its bit out of the exit code).
#include "base/numbers.h"
#include "changes/component_state_file.h"
#include "engine_run_fixture.h"

#include <utility>

namespace kv {
namespace {

namespace fs = std::filesystem;
using script::testing::ScriptFixture;

const std::wstring k_product = L"{11111111-2222-3333-4444-555555555555}";  // the fixture payload's codes
const std::wstring k_revision = L"{66666666-7777-8888-9999-AAAAAAAAAAAA}";
const std::wstring k_old_revision = L"{12345678-1234-1234-1234-123456789ABC}";
const std::wstring k_registration = L"SOFTWARE\\Brellin\\Korvane\\Ident.Cache\\";

using Check = std::pair<std::u16string, std::u16string>;  // variable, expected value

// Statements that compare each variable with its expected value; the exit code gets bit i
// for every check i that holds.
void add_checks(ScriptFixture& script, const std::vector<Check>& checks) {
    script.add(u"Set Variable", {u"PASSED", u"0"});
    for (size_t i = 0; i < checks.size(); ++i) {
        script.add(u"If", {checks[i].first, u"0", checks[i].second});
        script.add(u"Mathematics", {u"$PASSED$", to_text(int64_t(1) << i), u"0", u"PASSED"});
        script.add(u"End");
    }
    script.add(u"Terminate with Exit Code", {u"$PASSED$"});
}

DWORD all_passed(size_t count) { return (DWORD(1) << count) - 1; }

std::u16string text(const fs::path& path) { return win32::narrow16(path.wstring()); }

class EngineCacheRun : public testing::EngineRun {
protected:
    void TearDown() override {
        for (const std::wstring& product : {k_product, std::wstring(L"{22222222-3333-4444-5555-666666666666}")})
            RegDeleteKeyExW(HKEY_CURRENT_USER, (k_registration + product).c_str(), KEY_WOW64_32KEY, 0);
        EngineRun::TearDown();
    }

    void register_cache(const std::wstring& product, const fs::path& folder) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (k_registration + product).c_str(), 0, nullptr, 0,
                                  KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::wstring value = folder.wstring() + L"\\";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        fs::create_directories(folder);
    }

    static void add_native_logs(const fs::path& folder, const std::wstring& product) {
        for (auto suffix : {L".native.elements.log", L".native.data.log", L".native.weight.log", L".native.bitness.log"})
            std::ofstream(folder / (product + suffix)) << "log";
    }

    static void write_state_file(const fs::path& path) {
        changes::ComponentStateFile file;
        file.sections = 6;
        file.names = {u"Main", u"Docs"};
        file.states = {u"TRUE", u"FALSE"};
        std::ofstream(path, std::ios::binary) << changes::write_component_state_file(file);
    }

    std::wstring override_switch() { return L"\"OVERRIDECACHE=" + (m_folder / "cache").wstring() + L"\""; }
};

TEST_F(EngineCacheRun, first_installation) {
    wchar_t program_files[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ProgramFiles", program_files, MAX_PATH);
    std::vector<Check> checks{{u"MAINTENANCE", u"FALSE"},
                              {u"NEEDSUPGRADE", u"FALSE"},
                              {u"RECOMMENDEDUPGRADE", u"FALSE"},
                              {u"NEWINSTANCE", u"FALSE"},
                              {u"NATIVE_OLDLOG", u""},
                              {u"TARGETDIR", win32::narrow16(program_files) + u"\\Test Product\\"},
                              {u"OWN", u"FALSE"}};
    ScriptFixture script;
    // Not installed natively here: msi.dll answers for the product code.
    script.add(u"Is MSI Setup Installed", {win32::narrow16(k_product), u"OWN"});
    add_checks(script, checks);
    write_setup(&script);
    EXPECT_EQ(run(L"/s"), all_passed(checks.size()));
}

// A newer revision while an older one, installed through the native engine, is registered.
TEST_F(EngineCacheRun, registered_older_revision_with_native_logs) {
    fs::path old_folder = m_folder / "cache" / k_old_revision;
    register_cache(k_product, old_folder);
    add_native_logs(old_folder, k_product);
    std::vector<Check> checks{{u"NATIVE_OLDLOG", text(old_folder / k_product)},
                              {u"RECOMMENDEDUPGRADE", u"TRUE"},
                              {u"MAINTENANCE", u"FALSE"},
                              {u"ENGINECACHE", text(m_folder / "cache" / k_revision) + u"\\"}};
    ScriptFixture script;
    add_checks(script, checks);
    write_setup(&script);
    EXPECT_EQ(run(L"/s"), all_passed(checks.size()));
}

// The cached engine of an installed product, started from its revision folder: "instance.dat"
// gives the identity, the installed selection is loaded. The cache lies below the test's
// folder, so the run moves it there from the command line first.
TEST_F(EngineCacheRun, cached_engine_with_instance_file_is_maintenance) {
    const std::wstring product = L"{22222222-3333-4444-5555-666666666666}", revision = L"{33333333-4444-5555-6666-777777777777}";
    fs::path folder = m_folder / "cache" / revision;
    register_cache(product, folder);
    add_native_logs(folder, product);
    write_state_file(folder / "setup.dat");
    std::ofstream(folder / "instance.dat", std::ios::binary)
        << to_utf8(win32::narrow16(product)) << "\r\n" << to_utf8(win32::narrow16(revision)) << "\r\nInstalled Title\r\n";
    std::vector<Check> checks{{u"PRODUCTCODE", win32::narrow16(product)},
                              {u"REVISIONCODE", win32::narrow16(revision)},
                              {u"TITLE", u"Installed Title"},
                              {u"MAINTENANCE", u"TRUE"},
                              {u"NEWINSTANCE", u"FALSE"},
                              {u"MAIN", u"TRUE"},
                              {u"DOCS", u"FALSE"},
                              {u"OWN", u"TRUE"},
                              {u"OTHER", u"FALSE"}};
    ScriptFixture script;
    // Its journal makes the product installed; another code is Windows Installer's to answer.
    script.add(u"Is MSI Setup Installed", {win32::narrow16(product), u"OWN"});
    script.add(u"Is MSI Setup Installed", {u"{9A9A9A9A-0000-1111-2222-333333333333}", u"OTHER"});
    script.add(u"Get Component State", {u"Main", u"MAIN"});
    script.add(u"Get Component State", {u"Docs", u"DOCS"});
    add_checks(script, checks);
    write_setup_to(folder, &script);
    EXPECT_EQ(run_engine(folder / "setup.exe", L"/s " + override_switch()), all_passed(checks.size()));
}

// A product installed from this revision, started again without "instance.dat": a second
// instance can be made with new codes.
TEST_F(EngineCacheRun, transform_instance_makes_a_fresh_installation) {
    fs::path folder = m_folder / "cache" / k_revision;
    register_cache(k_product, folder);
    add_native_logs(folder, k_product);
    std::vector<Check> checks{{u"BEFORE", u"TRUE"},           {u"PRODUCTCODE", win32::narrow16(k_product)},
                              {u"REVISIONCODE", win32::narrow16(k_revision)}, {u"MAINTENANCE", u"FALSE"},
                              {u"NEEDSUPGRADE", u"FALSE"},    {u"NEWINSTANCE", u"FALSE"}};
    ScriptFixture script;
    script.add(u"Set Variable", {u"BEFORE", u"$MAINTENANCE$"});
    script.add(u"Transform Instance");
    // The codes must have changed: the two equality checks are expected to fail.
    add_checks(script, checks);
    write_setup(&script);
    EXPECT_EQ(run(L"/s " + override_switch()), all_passed(checks.size()) & ~DWORD(0b110));
}

TEST_F(EngineCacheRun, override_cache_on_a_missing_drive_is_dropped) {
    std::vector<Check> checks{{u"OVERRIDECACHE", u""}};
    ScriptFixture script;
    script.add(u"Set Variable", {u"OVERRIDECACHE", u"Q:\\Nowhere\\Cache"});
    script.add(u"Comment");
    add_checks(script, checks);
    write_setup(&script);
    EXPECT_EQ(run(L"/s"), all_passed(checks.size()));
}

// Remembered variables go into the state file of the revision folder after the run, and the
// folder is hidden.
TEST_F(EngineCacheRun, remembered_variables_are_written_after_the_run) {
    fs::path folder = m_folder / "cache" / k_revision;
    fs::create_directories(folder);
    write_state_file(folder / "setup.dat");
    ScriptFixture script;
    script.add(u"Set Variable", {u"COLOUR$ZELK$ZELK$TRUE", u"teal"});
    write_setup(&script);
    ASSERT_EQ(run(L"/s " + override_switch()), 0u);
    EXPECT_NE(testing::read_bytes(folder / "setup.dat").find("teal"), std::string::npos);
    EXPECT_TRUE(GetFileAttributesW(folder.wstring().c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
}  // namespace kv
