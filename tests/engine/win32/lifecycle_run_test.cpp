// The life of a product under Wine, with setups built by the builder: an installation
// registers the product and keeps its setup; the kept setup adds and removes a component; a
// newer version replaces the older one; the uninstall entry's command removes the product, its
// registration and its cache; a failed run exits with a failure code and leaves the machine as
// the run found it: nothing for a first installation, the installed product for a maintenance
// run.
#include "builder/build_command.h"
#include "builder/file_io.h"
#include "builder/new_command.h"
#include "builder/pe_resources.h"
#include "script/payload.h"
#include "win32/setup_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::statement;

// Runs a command line through run_program with its defaults and answers the exit code.
DWORD run(std::wstring command) { return testing::run_program(std::move(command)); }

// Wraps body in an If that runs it only when the variable holds the text TRUE; an unset switch
// keeps its own reference text and so never matches.
std::string if_true(const std::string& variable, const std::string& body) {
    return "If\n    variable: " + variable + "\n    operator: 0\n    value: TRUE\n" + body + "End\n";
}

// The uninstall entry the product registers, named after the project's title.
const std::wstring k_entry = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lifecycle Run";

// Reads a value under HKEY_LOCAL_MACHINE in the 32-bit registry view; a key or value that cannot
// be opened or read gives nullopt.
std::optional<std::wstring> registry_text(const std::wstring& key, const wchar_t* name) {
    HKEY opened;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t data[1024] = {};
    // The size passed leaves the last wchar_t of the zeroed buffer untouched, so a string that
    // fills the rest still ends in a terminator.
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    LSTATUS status = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // DWORD values come back as decimal text, so a VersionMinor stored as 14 reads as "14" and
    // compares like the string values.
    if (type == REG_DWORD) {
        DWORD number = 0;
        std::memcpy(&number, data, sizeof number);
        return std::to_wstring(number);
    }
    return std::wstring(data);
}

// Only checks that the key opens; the 32-bit view is the default, and a caller passes
// KEY_WOW64_64KEY to look at the other view.
bool key_exists(const std::wstring& key, REGSAM view = KEY_WOW64_32KEY) {
    HKEY opened;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The mark by which the shell knows the kept setup as a host application.
const std::wstring k_host_mark = L"Software\\Classes\\Applications\\lifecycle.exe";

// Each test builds the project written in SetUp into out and runs that setup silently; TearDown
// runs whatever uninstall command is still registered.
class LifecycleRun : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("KV_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / ("kv-lifecycle-run-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        // copy_engine fills the engine folder that each build takes as its fourth option.
        testing::copy_engine(m_folder / "engine");
        put("data/app/program.exe", "program");
        put("data/extra/notes.txt", "notes");
        // Version 3.14.1; a test rewrites the project with put_project and builds again for a
        // newer version.
        put_project("3.14.1");
        std::string target = target_folder().string();
        std::string key = "Software\\KorvaneLifecycleRun";
        // FAIL=TRUE adds a record that fails after this run's other changes. EXTRA=TRUE selects
        // the component Extra (a file), EXTRA=FALSE deselects it; without either a maintenance
        // run keeps the selection of the installation.
        put("main.kvs",
            // The switches come from the command line: a reference to an unset one keeps its own text.
            statement("Set Variable", {{"variable", "EXTRA"}, {"value", "$EXTRA$"}}) +
                statement("Set Variable", {{"variable", "FAIL"}, {"value", "$FAIL$"}}) +
                statement("Set Variable", {{"variable", "NATIVE_ENGINE"}, {"value", "TRUE"}}) +
                statement("Set Variable", {{"variable", "DELAYUNTIL_APPLYCHANGES"}, {"value", "TRUE"}}) +
                statement("Set Variable", {{"variable", "NATIVE_ERROR"}, {"value", "ABORT"}}) +
                statement("Set Variable", {{"variable", "TARGETDIR"}, {"value", target}}) +
                statement("Define Component", {{"component", "Extra"}, {"selected", "FALSE"}, {"description", "notes"}}) +
                if_true("EXTRA", statement("Set Component State", {{"component", "Extra"}, {"selected", "TRUE"}})) +
                "If\n    variable: EXTRA\n    operator: 0\n    value: FALSE\n" +
                statement("Set Component State", {{"component", "Extra"}, {"selected", "FALSE"}}) + "End\n" +
                statement("Get Component State", {{"component", "Extra"}, {"result", "WANTEXTRA"}}) +
                if_true("REMOVE", statement("Apply Changes", {{"result", "RESULT"}, {"install", "FALSE"}, {"uninstall", "TRUE"}}) +
                                      statement("Terminate Install", {})) +
                // An older version goes first, through its own journal.
                if_true("RECOMMENDEDUPGRADE",
                        statement("Set Variable", {{"variable", "NATIVE_LOGGING"}, {"value", "$NATIVE_OLDLOG$"}}) +
                            statement("Apply Changes", {{"result", "RESULT"}, {"install", "FALSE"}, {"uninstall", "TRUE"}}) +
                            statement("Set Variable", {{"variable", "NATIVE_LOGGING"}, {"value", ""}})) +
                statement("Install Files", {{"source", "data/app"}, {"target", "$TARGETDIR$"}}) +
                statement("Write Registry", {{"option", "0"}, {"root", "2"}, {"key", key}, {"value-name", "Folder"},
                                             {"data", "$TARGETDIR$"}, {"is-string", "TRUE"}}) +
                "If\n    variable: WANTEXTRA\n    operator: 0\n    value: TRUE\n" +
                statement("Install Files", {{"source", "data/extra"}, {"target", "$TARGETDIR$\\extra"}}) + "Else\n" +
                statement("Delete Files", {{"folder", "$TARGETDIR$\\extra"}, {"mask", "*.txt"}, {"delete-mode-1", "TRUE"},
                                           {"delete-mode-2", "TRUE"}}) +
                "End\n" +
                if_true("FAIL", statement("Write Registry", {{"option", "0"}, {"root", "2"}, {"key", key},
                                                             {"value-name", "Bad"}, {"data", "abc"},
                                                             {"is-string", "FALSE"}, {"type", "TRUE"}})) +
                statement("Apply Changes", {{"result", "RESULT"}, {"install", "TRUE"}, {"uninstall", "FALSE"}}));
        // The builder puts the setup in out with a data folder beside it, which one test moves
        // away.
        m_setup = build("out");
    }
    void TearDown() override {
        // A test that stopped half way could leave the product registered; running its own
        // uninstall command silently keeps the next test's first installation a first one.
        if (auto command = registry_text(k_entry, L"UninstallString")) run(*command + L" /s");
        fs::remove_all(m_folder);
    }

    fs::path target_folder() const { return m_folder / "target"; }

    void put_project(const std::string& version) {
        put("setup.kvproj", "title = Lifecycle Run\nbase-name = lifecycle\npublisher = Tests\nversion = " + version +
                                "\nsource = main.kvs\n");
    }
    // A separate output folder per build lets a second version go to out2 without overwriting out.
    fs::path build(const std::string& output) {
        builder::BuildOptions options{m_folder / "project", m_folder / output, "x64", m_folder / "engine"};
        return builder::build_setup(options).setup;
    }
    // The setup the registration keeps, started as its modify entry does.
    DWORD kept_setup(const std::wstring& arguments) {
        // ModifyPath names the setup kept in the revision folder; when there is none, 9997 is
        // returned, a code no test expects.
        std::optional<std::wstring> engine = registry_text(k_entry, L"ModifyPath");
        if (!engine) return 9997;
        // /p= points the kept setup at the build's output folder, so it finds the data to install,
        // as a repair that must put files back needs.
        return run(L"\"" + *engine + L"\" /s \"/p=" + m_setup.parent_path().wstring() + L"\" " + arguments);
    }

    void put(const std::string& relative, const std::string& text) {
        fs::path file = m_folder / "project" / relative;
        fs::create_directories(file.parent_path());
        builder::write_file(file, text);
    }

    // Starts the built setup silently; the arguments carry switches such as EXTRA=TRUE or
    // FAIL=TRUE that the script reads.
    DWORD setup(const std::wstring& arguments) { return run(L"\"" + m_setup.wstring() + L"\" /s " + arguments); }

    fs::path m_folder;
    fs::path m_setup;
};

TEST_F(LifecycleRun, the_uninstall_entry_removes_what_the_installation_made) {
    // A first installation with neither switch installs program.exe only, since Extra starts
    // deselected.
    ASSERT_EQ(setup(L""), 0u);
    std::optional<std::wstring> command = registry_text(k_entry, L"UninstallString");
    ASSERT_TRUE(command);
    std::optional<std::wstring> engine = registry_text(k_entry, L"ModifyPath");
    ASSERT_TRUE(engine);
    // The kept setup and the files beside it live in one revision folder.
    fs::path revision_folder = fs::path(*engine).parent_path();
    // REMOVE=TRUE makes the script apply an uninstall and terminate before any installing
    // statement is reached.
    EXPECT_EQ(*command, L"\"" + *engine + L"\" REMOVE=TRUE MODIFY=FALSE");
    EXPECT_EQ(registry_text(k_entry, L"DisplayName"), L"Lifecycle Run");
    EXPECT_EQ(registry_text(k_entry, L"DisplayVersion"), L"3.14.1");
    EXPECT_EQ(registry_text(k_entry, L"VersionMajor"), L"3");
    EXPECT_EQ(registry_text(k_entry, L"VersionMinor"), L"14");
    EXPECT_EQ(registry_text(k_entry, L"Publisher"), L"Tests");
    EXPECT_EQ(registry_text(k_entry, L"InstallLocation"), target_folder().wstring());
    for (const char* name : {"lifecycle.exe", "lifecycle.res", "qor.lib", "lifecycle.dat", "lifecycle.par", "lifecycle.lnk",
                             "instance.dat"})
        EXPECT_TRUE(fs::exists(revision_folder / name)) << name;
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe"));

    EXPECT_TRUE(key_exists(k_host_mark)) << "the setup marked itself when it ran";

    // The uninstall command, run silently, must remove the target folder, the entry, the script's
    // own key and the host mark in both registry views.
    EXPECT_EQ(run(*command + L" /s"), 0u);
    EXPECT_FALSE(fs::exists(target_folder()));
    EXPECT_FALSE(key_exists(k_entry));
    EXPECT_FALSE(key_exists(L"Software\\KorvaneLifecycleRun"));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_FALSE(key_exists(k_host_mark, view)) << view;
    // The running cached setup could not delete itself: its folder went aside for the restart.
    EXPECT_FALSE(fs::exists(revision_folder));
}

// The setup's data folder moved elsewhere: "/p=" names where it is, and the changes held back
// until "Apply Changes" install from there.
TEST_F(LifecycleRun, a_first_installation_takes_its_files_from_the_media_path) {
    fs::path media = m_folder / "media";
    fs::create_directories(media);
    // After the move, only /p= tells the setup where data now is.
    fs::rename(m_setup.parent_path() / "data", media / "data");
    ASSERT_EQ(setup(L"\"/p=" + media.wstring() + L"\""), 0u);
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe"));
    // The registration is written as well.
    EXPECT_TRUE(registry_text(k_entry, L"UninstallString"));
}

TEST_F(LifecycleRun, the_kept_setup_adds_and_removes_a_component_and_the_removal_still_leaves_nothing) {
    ASSERT_EQ(setup(L""), 0u);
    ASSERT_FALSE(fs::exists(target_folder() / "extra" / "notes.txt"));

    // EXTRA=TRUE selects Extra, so this maintenance run installs extra\notes.txt and leaves
    // program.exe in place.
    EXPECT_EQ(kept_setup(L"EXTRA=TRUE"), 0u);
    EXPECT_TRUE(fs::exists(target_folder() / "extra" / "notes.txt"));
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe"));

    // program.exe is deleted by hand so that the next run without switches shows whether it gets
    // restored.
    fs::remove(target_folder() / "program.exe");
    // Without EXTRA on the command line, the script's EXTRA keeps the text $EXTRA$, so neither If
    // on it holds and Extra stays selected from the previous run.
    EXPECT_EQ(kept_setup(L""), 0u) << "a repair keeps the selection of the last run";
    EXPECT_TRUE(fs::exists(target_folder() / "extra" / "notes.txt"));
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe")) << "the repair put the deleted file back";

    // EXTRA=FALSE deselects Extra, and the Else branch deletes the *.txt files under extra.
    EXPECT_EQ(kept_setup(L"EXTRA=FALSE"), 0u);
    EXPECT_FALSE(fs::exists(target_folder() / "extra" / "notes.txt"));
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe"));

    std::optional<std::wstring> command = registry_text(k_entry, L"UninstallString");
    ASSERT_TRUE(command);
    // After these maintenance runs, the removal still leaves neither the target nor the entry.
    EXPECT_EQ(run(*command + L" /s"), 0u);
    EXPECT_FALSE(fs::exists(target_folder()));
    EXPECT_FALSE(key_exists(k_entry));
}

TEST_F(LifecycleRun, a_newer_version_replaces_the_older_one) {
    // The older version is installed with Extra, so notes.txt exists before the upgrade.
    ASSERT_EQ(setup(L"EXTRA=TRUE"), 0u);
    std::optional<std::wstring> old_engine = registry_text(k_entry, L"ModifyPath");
    ASSERT_TRUE(old_engine);
    // Version 4.0 is built into out2, and m_setup now names that setup for setup() and
    // kept_setup().
    put_project("4.0");
    m_setup = build("out2");
    ASSERT_FALSE(m_setup.empty());

    // The script's RECOMMENDEDUPGRADE branch applies an uninstall before installing. Run without
    // switches, the new version then installs program.exe only.
    EXPECT_EQ(setup(L""), 0u);
    EXPECT_EQ(registry_text(k_entry, L"DisplayVersion"), L"4.0");
    std::optional<std::wstring> new_engine = registry_text(k_entry, L"ModifyPath");
    ASSERT_TRUE(new_engine);
    // Each version keeps its setup in a revision folder of its own.
    EXPECT_NE(fs::path(*new_engine).parent_path(), fs::path(*old_engine).parent_path());
    EXPECT_FALSE(fs::exists(fs::path(*old_engine).parent_path())) << "the older version's kept setup went with it";
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe"));
    EXPECT_FALSE(fs::exists(target_folder() / "extra" / "notes.txt")) << "the older version's files went with it";

    std::optional<std::wstring> command = registry_text(k_entry, L"UninstallString");
    ASSERT_TRUE(command);
    EXPECT_EQ(run(*command + L" /s"), 0u);
    EXPECT_FALSE(fs::exists(target_folder()));
    EXPECT_FALSE(key_exists(k_entry));
}

// A file held open cannot be replaced now: the installation completes, leaves the new file to
// the next restart and tells a silent caller so.
TEST_F(LifecycleRun, a_file_in_use_makes_the_installation_ask_for_a_restart) {
    fs::create_directories(target_folder());
    builder::write_file(target_folder() / "program.exe", "old program");
    // Share mode 0 lets no other handle open program.exe while the setup runs.
    HANDLE held = CreateFileW((target_folder() / "program.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The overwrite switches make the setup replace the existing program.exe, which the held
    // handle blocks for now; the trace goes to trace.txt.
    DWORD code = setup(L"NATIVE_OVERWRITE=ALWAYS NATIVE_OVERWRITE_OLDER=TRUE \"/l=" + (m_folder / "trace.txt").wstring() + L"\"");
    // Closed before the trace is read and before TearDown uninstalls and removes the folder.
    CloseHandle(held);
    std::ifstream trace_file(m_folder / "trace.txt", std::ios::binary);
    std::string trace((std::istreambuf_iterator<char>(trace_file)), std::istreambuf_iterator<char>());
    std::string narrow;
    // The trace is UTF-16; keeping every second byte keeps the low byte of each character, enough
    // to read an ASCII trace in the failure message.
    for (size_t i = 0; i < trace.size(); i += 2) narrow += trace[i];
    // 3010 tells the silent caller that a restart is needed to finish.
    EXPECT_EQ(code, 3010u) << narrow;
    EXPECT_TRUE(key_exists(k_entry)) << "the product is installed and registered";
}

TEST_F(LifecycleRun, a_failed_first_installation_exits_cancelled_and_leaves_nothing) {
    // FAIL=TRUE writes abc as a value that is not a string, the record that fails after the other
    // changes; the run exits 1602 and nothing of it stays.
    EXPECT_EQ(setup(L"FAIL=TRUE"), 1602u);
    EXPECT_FALSE(fs::exists(target_folder() / "program.exe"));
    EXPECT_FALSE(key_exists(k_entry));
    EXPECT_FALSE(key_exists(L"Software\\KorvaneLifecycleRun"));
}

TEST_F(LifecycleRun, a_failed_maintenance_run_undoes_only_its_own_changes) {
    ASSERT_EQ(setup(L""), 0u);
    // This maintenance run selects Extra and then fails, so extra goes again while the program,
    // the entry and the Folder value of the first installation stay.
    ASSERT_EQ(setup(L"EXTRA=TRUE FAIL=TRUE"), 1602u);
    EXPECT_TRUE(fs::exists(target_folder() / "program.exe"));
    EXPECT_FALSE(fs::exists(target_folder() / "extra"));
    EXPECT_TRUE(key_exists(k_entry));
    EXPECT_EQ(registry_text(L"Software\\KorvaneLifecycleRun", L"Folder"), target_folder().wstring());
}

// A new author's first project, as "kvbuild new" writes it, installs its files silently and
// its uninstall entry removes them again.
TEST(StarterRun, the_new_project_installs_and_removes_cleanly) {
    // StarterRun has no fixture; it makes and removes its own folder.
    const char* bin = std::getenv("KV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    fs::path folder = fs::path(temp) / ("kv-starter-run-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    testing::copy_engine(folder / "engine");
    std::ostringstream out, err;
    // run_new_command writes a starter project into "Starter Run"; err is shown if it fails.
    ASSERT_EQ(builder::run_new_command({builder::path_text(folder / "Starter Run")}, out, err), 0) << err.str();
    fs::path setup = builder::build_setup({folder / "Starter Run", folder / "out", "x64", folder / "engine"}).setup;
    const std::wstring entry = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Starter Run";
    fs::path target = folder / "installed";

    // TARGETDIR, quoted as one argument, decides where the starter's files go.
    EXPECT_EQ(run(L"\"" + setup.wstring() + L"\" /s \"TARGETDIR=" + target.wstring() + L"\""), 0u) << "every check passed";
    EXPECT_TRUE(fs::exists(target / "readme.txt"));
    EXPECT_TRUE(fs::exists(target / "hello.cmd"));
    std::optional<std::wstring> command = registry_text(entry, L"UninstallString");
    ASSERT_TRUE(command);

    EXPECT_EQ(run(*command + L" /s"), 0u);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(key_exists(entry));
    fs::remove_all(folder);
}

// A 16 x 16 icon of one colour, 32 bits a pixel, as an icon file holds it.
std::string one_colour_icon(uint32_t colour) {
    // 40 bytes of header, then 16 x 16 pixels of 4 bytes (1024) and a mask of 16 rows of 4 bytes
    // (64), 1128 bytes in all.
    std::string picture(40 + 16 * 16 * 4 + 16 * 4, '\0');
    // Stores v little-endian, lowest byte first.
    auto set32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) picture[at + i] = char(v >> (8 * i));
    };
    // The height field holds 32, twice the 16 rows; the fourth field packs one plane in its low
    // half and 32 bits per pixel in its high half.
    set32(0, 40), set32(4, 16), set32(8, 32), set32(12, 1 | 32 << 16);  // header, width, twice the height, planes, bits
    // All 256 pixels get the same colour; the mask stays zero.
    for (size_t i = 0; i < 256; ++i) set32(40 + 4 * i, colour);
    // Six bytes of file header and the first eight bytes of the single entry; the entry's size and
    // offset follow.
    std::string file = std::string("\0\0\1\0\1\0", 6) + std::string("\x10\x10\0\0\1\0\x20\0", 8);
    // The entry ends with the picture's size and its offset, 22 = 6 + 8 + 4 + 4, so the picture
    // follows directly, which is why the test compares the loaded icon with icon.substr(22).
    for (uint32_t v : {uint32_t(picture.size()), 22u})
        for (int i = 0; i < 4; ++i) file += char(v >> (8 * i));
    return file + picture;
}

std::wstring version_text(const std::vector<uint8_t>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The string is looked up in the one language block that the path names.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // "(none)" stands in for a missing value so that a failing comparison prints it.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

// A setup built with its own icon and version information: Windows reads both back, the
// setup still finds its script behind the rewritten image and runs it.
TEST(IdentityRun, the_setup_carries_the_projects_icon_and_version_and_still_runs) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    fs::path folder = fs::path(temp) / ("kv-identity-run-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    testing::copy_engine(folder / "engine");
    fs::create_directories(folder / "project");
    std::string icon = one_colour_icon(0xFF2080C0);
    builder::write_file(folder / "project" / "app.ico", icon);
    builder::write_file(folder / "project" / "setup.kvproj",
                        "title = Identity Run\nbase-name = identity\npublisher = Tests\nversion = 3.2.1\n"
                        "copyright = (c) Tests\nicon = app.ico\nsource = main.kvs\n");
    fs::path result = folder / "result.txt";
    // The script writes result.txt outside the project, so the file's presence shows that the
    // built setup ran the script.
    builder::write_file(folder / "project" / "main.kvs", "Write to Text File\n    file: " + result.string() +
                                                             "\n    text: ran\n    insert-first: FALSE\n");
    fs::path setup = builder::build_setup({folder / "project", folder / "out", "x64", folder / "engine"}).setup;

    // GetFileVersionInfoSizeW answers 0 when the image has no version resource.
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(setup.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(setup.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Version 3.2.1 packs major 3 and minor 2 as 3 << 16 | 2 = 0x00030002; the low pair holds
    // build 1 and revision 0, so 1 << 16.
    EXPECT_EQ(fixed->dwFileVersionMS, 3u << 16 | 2u);
    EXPECT_EQ(fixed->dwFileVersionLS, 1u << 16);
    // The product version carries the same major and minor.
    EXPECT_EQ(fixed->dwProductVersionMS, 3u << 16 | 2u);
    EXPECT_EQ(version_text(block, L"ProductName"), L"Identity Run");
    EXPECT_EQ(version_text(block, L"CompanyName"), L"Tests");
    // FileDescription is the title followed by Setup, and OriginalFilename below is the base name
    // with .exe.
    EXPECT_EQ(version_text(block, L"FileDescription"), L"Identity Run Setup");
    EXPECT_EQ(version_text(block, L"LegalCopyright"), L"(c) Tests");
    EXPECT_EQ(version_text(block, L"FileVersion"), L"3.2.1");
    EXPECT_EQ(version_text(block, L"OriginalFilename"), L"identity.exe");

    // Loaded as data and image resources only, so resources can be read without running the setup.
    HMODULE module = LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // Type 14 is RT_GROUP_ICON, looked up as id 1; type 3, used below, is RT_ICON.
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr) << "the windows load icon 1";
    // The group's directory gives the id of the 16 x 16 image; TRUE asks for an icon rather than a
    // cursor.
    int id = LookupIconIdFromDirectoryEx(static_cast<PBYTE>(LockResource(LoadResource(module, group))), TRUE, 16, 16, 0);
    HRSRC picture = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    ASSERT_NE(picture, nullptr);
    std::string loaded(static_cast<const char*>(LockResource(LoadResource(module, picture))), SizeofResource(module, picture));
    // The stored image must equal the picture part of the icon file, all bytes after the 22 of
    // header and entry.
    EXPECT_EQ(loaded, icon.substr(22));
    FreeLibrary(module);

    // The rewritten image must still find the appended script and run it.
    EXPECT_EQ(run(L"\"" + setup.wstring() + L"\" /s"), 0u);
    EXPECT_TRUE(fs::exists(result)) << "the script behind the rewritten image ran";
    fs::remove_all(folder);
}

// The engine as the linker wrote it: our checksum is the linker's, and its resources read and
// write back unchanged.
TEST(IdentityRun, the_engines_own_image_agrees_with_the_resource_reader) {
    // payload_offset cuts off what follows the linked image, so only the bytes the linker wrote
    // are checked.
    std::vector<uint8_t> image = builder::read_file(testing::bin_folder() / "korvane.exe");
    image.resize(script::payload_offset(image));
    // Bytes 60 and 61, low byte first, give where the PE header starts.
    uint32_t pe = image[60] | image[61] << 8;
    // The checksum sits 64 bytes into the optional header, which begins after the 4-byte signature
    // and the 20-byte file header: pe + 24 + 64.
    size_t checksum = pe + 24 + 64;
    // The stored checksum is read little-endian from its four bytes.
    uint32_t stored = image[checksum] | image[checksum + 1] << 8 | image[checksum + 2] << 16 | uint32_t(image[checksum + 3]) << 24;
    // builder::image_checksum must compute the same value the linker stored.
    EXPECT_EQ(builder::image_checksum(image), stored);
    builder::Resources resources = builder::image_resources(image);
    ASSERT_GE(resources.size(), 4u) << "icon, icon group, manifest, version";
    // Writing the same resources back and reading them again must give an equal list, a round trip
    // through replace_image_resources.
    std::vector<uint8_t> again = builder::replace_image_resources(image, resources);
    EXPECT_EQ(builder::image_resources(again), resources);
}

}  // namespace
}  // namespace kv
