// Setups built with the builder that install for real under Wine: files, folders, registry
// values in both views, shortcuts, settings files, environment variables and file types, run
// silently; an abort at the first, a middle and the last record rolls the machine back to what
// it was, byte for byte; a file held open is replaced at the next restart.
#include "builder/build_command.h"
#include "builder/file_io.h"
#include "win32/setup_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::statement;

// One "Set Variable" statement as text; setup scripts here are plain concatenations of such
// statements.
std::string set(const std::string& variable, const std::string& value) {
    return statement("Set Variable", {{"variable", variable}, {"value", value}});
}

// Everything a test looks at, as text: files with contents and attributes, registry values of
// both views, the environment variable, the file type.
using Snapshot = std::map<std::wstring, std::string>;

// Adds the key and everything under it to the snapshot. Entries are named by view and path, for
// example "32:Software\X\Name", so the same path in both views gives separate entries.
void snapshot_key(HKEY root, const std::wstring& path, REGSAM view, Snapshot& into) {
    HKEY key;
    // A missing key adds nothing, so a key that a run creates shows up as a difference between two
    // snapshots.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
    std::wstring where = (view == KEY_WOW64_64KEY ? L"64:" : L"32:") + path;
    // Marks the key itself, so an empty key left behind still changes the snapshot.
    into[where] = "key";
    wchar_t name[512];
    BYTE data[4096];
    for (DWORD i = 0;; ++i) {
        DWORD name_size = 512, data_size = sizeof data, type = 0;
        if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
        // The entry is the value's type number, a colon and its raw data bytes, so a change of
        // type or data is caught.
        into[where + L"\\" + name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), data_size);
    }
    // Subkey names are collected and the key is closed before recursing, so each level holds only
    // one open handle.
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        DWORD name_size = 512;
        if (RegEnumKeyExW(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.push_back(name);
    }
    RegCloseKey(key);
    for (const std::wstring& child : children) snapshot_key(root, path + L"\\" + child, view, into);
}

// Deletes the key's subkeys and values, then the key itself, in the given view. A key that cannot
// be opened is left as it is.
void delete_tree(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}

// The engine's dialogs of one process: a prompt (it has a button captioned `button`) or a
// message box (it has only OK).
struct DialogSearch {
    // Process whose dialogs are wanted.
    DWORD process = 0;
    // Dialog found, or null.
    HWND dialog = nullptr;
    // Button to press in it, or null.
    HWND button = nullptr;
    // Caption of the button to look for first.
    const wchar_t* wanted = nullptr;
};

// "#32770" is the Win32 dialog window class. The search stops at the first visible dialog of the
// process by returning FALSE. If no button has the wanted caption, the dialog's OK button is used,
// which covers message boxes.
BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<DialogSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    if (owner != search->process || std::wstring(class_name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    search->dialog = window;
    search->button = FindWindowExW(window, nullptr, L"Button", search->wanted);
    if (!search->button) search->button = GetDlgItem(window, IDOK);
    return FALSE;
}

// Answers the engine's dialogs as they come, pressing the buttons of `answers` in order (then
// OK on any message box), until the process ends; answers how many dialogs it saw.
int answer_dialogs(PROCESS_INFORMATION process, const std::vector<const wchar_t*>& answers) {
    int seen = 0;
    // At most 1200 rounds of waiting up to 100 ms each for the process, about two minutes of
    // polling. The loop ends as soon as the process exits.
    for (int round = 0; round < 1200 && WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT; ++round) {
        DialogSearch search{process.dwProcessId, nullptr, nullptr,
                            size_t(seen) < answers.size() ? answers[seen] : L"OK"};
        EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&search));
        // A dialog without a usable button is not counted; it is looked for again in the next
        // round.
        if (!search.dialog || !search.button) continue;
        ++seen;
        // PostMessageW returns without waiting for the click to be handled.
        PostMessageW(search.button, BM_CLICK, 0, 0);
        // Wait for this dialog to go before looking for the next one.
        for (int gone = 0; gone < 100 && IsWindow(search.dialog) && IsWindowVisible(search.dialog); ++gone) Sleep(50);
    }
    // The handles are closed here, so the caller must not use `process` afterwards.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return seen;
}

class NativeInstallRun : public ::testing::Test {
protected:
    // The folder, key, variable and extension all carry the process id. Leftovers of an earlier
    // run with the same id are cleaned first. The project sources go under "project", and the
    // target gets a user's keep.ini and an old program.exe before any run.
    void SetUp() override {
        const char* bin = std::getenv("KV_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        std::string id = std::to_string(GetCurrentProcessId());
        m_folder = fs::path(temp) / ("kv-native-run-" + id);
        m_key = L"Software\\KorvaneNativeRun" + std::wstring(id.begin(), id.end());
        m_variable = "KV_NATIVE_RUN_" + id;
        m_extension = ".kvrun" + id;
        clean();
        testing::copy_engine(m_folder / "engine");
        put("app/program.exe", "new program");
        put("app/bin/tool.dll", "tool");
        put("app/bin/deep/data.bin", std::string("\0\1\2", 3));
        put("extra/readme.txt", "read me");
        put("extra/keep.ini", "[Main]\nfrom=setup\n");
        put("extra/permanent.txt", "stays");
        fs::create_directories(target());
        // Lets the test check that "only-if-absent" keeps the user's copy.
        builder::write_file(target() / "keep.ini", "[Main]\nfrom=user\n");
        // Lets the test check the overwrite, and its undo on rollback.
        builder::write_file(target() / "program.exe", "old program");
    }
    void TearDown() override { clean(); }

    void clean() {
        std::error_code ignored;
        // Resetting attributes first lets remove_all delete the read-only and hidden files an
        // install leaves. The error_code overloads make a missing folder no failure.
        for (auto& entry : fs::recursive_directory_iterator(m_folder, ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(m_folder, ignored);
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) delete_tree(HKEY_LOCAL_MACHINE, m_key, view);
        HKEY environment;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &environment) == ERROR_SUCCESS) {
            RegDeleteValueW(environment, std::wstring(m_variable.begin(), m_variable.end()).c_str());
            RegCloseKey(environment);
        }
        std::wstring extension(m_extension.begin(), m_extension.end());
        // The file type may be in either view, so both paths are removed from both.
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            for (const std::wstring& path : {type_name(), extension}) delete_tree(HKEY_CLASSES_ROOT, path, view);
    }

    fs::path target() const { return m_folder / "target"; }
    // Skips the 14 characters of "KV_NATIVE_RUN_", leaving the id: for process 1234 the name is
    // "KvRun.Document1234".
    std::wstring type_name() const { return L"KvRun.Document" + std::wstring(m_variable.begin() + 14, m_variable.end()); }

    void put(const std::string& relative, const std::string& bytes) {
        fs::path file = m_folder / "project" / relative;
        fs::create_directories(file.parent_path());
        builder::write_file(file, bytes);
    }

    // The changes of the installation, one record each, in order.
    std::vector<std::string> records() {
        std::string key(m_key.begin(), m_key.end());
        std::wstring wide_type = type_name();
        std::string type(wide_type.begin(), wide_type.end());
        // String values pass is-string TRUE and type FALSE; number values pass the reverse, as the
        // "Count" record does.
        auto registry = [&](const std::string& name, const std::string& data, bool is_string) {
            return statement("Write Registry", {{"option", "0"}, {"root", "2"}, {"key", key}, {"value-name", name},
                                                {"data", data}, {"is-string", is_string ? "TRUE" : "FALSE"},
                                                {"type", is_string ? "FALSE" : "TRUE"}});
        };
        // The order matters: install() inserts a failing record at an index into this list, and
        // the 64-bit mode set before "Sixty" stays in effect until "ThirtyTwo" switches it back.
        return {
            statement("Install Files", {{"source", "app"}, {"target", "$TARGETDIR$"}}),
            statement("Install Files", {{"source", "extra/readme.txt"}, {"target", "$TARGETDIR$\\docs"},
                                        {"read-only", "TRUE"}, {"hidden", "TRUE"}}),
            statement("Install Files", {{"source", "extra/keep.ini"}, {"target", "$TARGETDIR$"}, {"only-if-absent", "TRUE"}}),
            statement("Create Folder", {{"folder", "$TARGETDIR$\\empty\\deeper"}}),
            statement("Set 64 Bit Mode", {{"x64", "TRUE"}}) + registry("Sixty", "64", true),
            statement("Set 64 Bit Mode", {{"win32", "TRUE"}}) + registry("ThirtyTwo", "32", true),
            registry("Count", "7", false),
            statement("Create Shortcut", {{"target", "$TARGETDIR$\\program.exe"}, {"name", "App"},
                                          {"folder", "$TARGETDIR$\\links"}, {"description", "The app"},
                                          {"arguments", "--run"}, {"working-folder", "$TARGETDIR$"}, {"show-mode", "0"}}),
            statement("Edit INI File", {{"folder", "$TARGETDIR$"}, {"file", "app.ini"}, {"operation", "0"},
                                        {"section", "Main"}, {"key", "Color"}, {"value", "blue"}}),
            statement("Set Environment", {{"name", m_variable}, {"value", "hello"}, {"mode", "0"}, {"combination", "2"},
                                          {"undo-on-uninstall", "TRUE"}, {"system-wide", "FALSE"}}),
            statement("Create File Type", {{"identifier", type}, {"program", "$TARGETDIR$\\program.exe"},
                                           {"description", "Run document"}, {"extensions", m_extension},
                                           {"verbs", "\"open,--open\""}}),
        };
    }

    // Builds a setup of the records (a failing one at `failing_at`, when given) and runs it silently.
    DWORD install(std::optional<size_t> failing_at = std::nullopt) {
        // NATIVE_ERROR ABORT with ABORTONERROR makes a failed change abort the run instead of
        // prompting, which lets the run stay silent.
        std::string script = set("NATIVE_ENGINE", "TRUE") + set("TARGETDIR", target().string()) +
                             set("NATIVE_OVERWRITE", "ALWAYS") + set("NATIVE_OVERWRITE_OLDER", "TRUE") +
                             set("NATIVE_ERROR", "ABORT") + set("ABORTONERROR", "TRUE");
        std::vector<std::string> all = records();
        std::string key(m_key.begin(), m_key.end());
        // The inserted record is a number write whose data "abc" is not a number. An index equal
        // to the list size puts it after the last record.
        if (failing_at)
            all.insert(all.begin() + std::ptrdiff_t(*failing_at),
                       statement("Write Registry", {{"option", "0"}, {"root", "2"}, {"key", key}, {"value-name", "Bad"},
                                                    {"data", "abc"}, {"is-string", "FALSE"}, {"type", "TRUE"}}));
        for (const std::string& record : all) script += record;
        // Answers the setup's exit code.
        return wait(start(build(script), L" /s"));
    }

    fs::path build(const std::string& script) {
        // Each build rewrites the project and its script. The trailing "Terminate with Exit Code"
        // makes a run that reaches the end exit with 0.
        put("setup.kvproj", "title = Native Run\nbase-name = native\nsource = main.kvs\n");
        put("main.kvs", script + statement("Terminate with Exit Code", {{"exit-code", "0"}}));
        builder::BuildOptions options{m_folder / "project", m_folder / "out", "x64", m_folder / "engine"};
        return builder::build_setup(options).setup;
    }

    PROCESS_INFORMATION start(const fs::path& setup, const std::wstring& switches) {
        // The setup path is quoted, and "/l=" sends the engine's trace to trace.txt in the test
        // folder.
        return testing::start_program(L"\"" + setup.wstring() + L"\"" + switches + L" \"/l=" + (m_folder / "trace.txt").wstring() + L"\"");
    }

    static DWORD wait(PROCESS_INFORMATION process) { return testing::wait_for_exit(process); }

    std::string trace() {
        std::string bytes = read_bytes(m_folder / "trace.txt");
        std::string narrow;
        // Keeps the first byte of every pair: bytes 'o', 0, 'k', 0 give "ok". An odd trailing byte
        // is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) narrow += bytes[i];
        return narrow;
    }

    // Captures the target folder tree and every registry place the installation touches, as one
    // map that two runs can compare.
    Snapshot machine() {
        Snapshot shot;
        for (auto& entry : fs::recursive_directory_iterator(target())) {
            std::wstring name = entry.path().wstring();
            DWORD attributes = GetFileAttributesW(name.c_str());
            // "& 7" keeps the read-only, hidden and system bits, so other attribute bits do not
            // make snapshots differ.
            shot[name] = entry.is_directory() ? "folder" : std::to_string(attributes & 7) + ":" + read_bytes(entry.path());
        }
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) snapshot_key(HKEY_LOCAL_MACHINE, m_key, view, shot);
        // The environment key is read in the 64-bit view only.
        snapshot_key(HKEY_CURRENT_USER, L"Environment", KEY_WOW64_64KEY, shot);
        std::wstring extension(m_extension.begin(), m_extension.end());
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            snapshot_key(HKEY_CLASSES_ROOT, type_name(), view, shot);
            snapshot_key(HKEY_CLASSES_ROOT, extension, view, shot);
        }
        return shot;
    }

    std::wstring registry_text(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view) {
        HKEY key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return L"<none>";
        wchar_t data[512] = {};
        // The size is one character short of the zero-filled buffer, so the text always keeps a
        // terminating zero.
        DWORD size = sizeof data - sizeof(wchar_t), type = 0;
        LSTATUS result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(data) : L"<none>";
    }

    fs::path m_folder;
    std::wstring m_key;
    std::string m_variable, m_extension;
};

TEST_F(NativeInstallRun, every_kind_of_change_lands_on_the_machine) {
    ASSERT_EQ(install(), 0u) << trace();
    fs::path t = target();
    EXPECT_EQ(read_bytes(t / "program.exe"), "new program");
    EXPECT_EQ(read_bytes(t / "bin" / "tool.dll"), "tool");
    EXPECT_EQ(read_bytes(t / "bin" / "deep" / "data.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(read_bytes(t / "docs" / "readme.txt"), "read me");
    EXPECT_EQ(GetFileAttributesW((t / "docs" / "readme.txt").c_str()) & 7, DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(read_bytes(t / "keep.ini"), "[Main]\nfrom=user\n");  // only if absent: the user's stays
    EXPECT_TRUE(fs::is_directory(t / "empty" / "deeper"));
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"Sixty", KEY_WOW64_64KEY), L"64");
    // Written after "Set 64 Bit Mode x64", "Sixty" lies only in the 64-bit view.
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"Sixty", KEY_WOW64_32KEY), L"<none>");
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"ThirtyTwo", KEY_WOW64_32KEY), L"32");
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"ThirtyTwo", KEY_WOW64_64KEY), L"<none>");
    HKEY key;
    // "Count" follows the switch back to Win32 mode, so it lies in the 32-bit view.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    DWORD count = 0, size = sizeof count, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(count, 7u);
    // Only the first four bytes of the shortcut file are checked, not its fields.
    EXPECT_TRUE(read_bytes(t / "links" / "App.lnk").starts_with(std::string("\x4c\0\0\0", 4)));
    wchar_t color[64];
    GetPrivateProfileStringW(L"Main", L"Color", L"", color, 64, (t / "app.ini").c_str());
    EXPECT_EQ(std::wstring(color), L"blue");
    EXPECT_EQ(registry_text(HKEY_CURRENT_USER, L"Environment", std::wstring(m_variable.begin(), m_variable.end()).c_str(),
                            KEY_WOW64_64KEY),
              L"hello");
    std::wstring extension(m_extension.begin(), m_extension.end());
    // The file type was recorded in the Win32 mode: the 32-bit view.
    EXPECT_EQ(registry_text(HKEY_CLASSES_ROOT, extension, nullptr, KEY_WOW64_32KEY), type_name());
    EXPECT_EQ(registry_text(HKEY_CLASSES_ROOT, type_name(), nullptr, KEY_WOW64_32KEY), L"Run document");
    std::wstring command = registry_text(HKEY_CLASSES_ROOT, type_name() + L"\\Shell\\open\\Command", nullptr, KEY_WOW64_32KEY);
    EXPECT_EQ(command, L"\"" + (t / "program.exe").wstring() + L"\" --open");
}

// A setup whose data folder was moved away finds it at the media folder "/p=" names when its
// files are installed as their statements run.
TEST_F(NativeInstallRun, a_moved_data_folder_is_found_at_the_media_path) {
    // Without NATIVE_ERROR, yet silent: this run is expected to succeed.
    fs::path setup = build(set("NATIVE_ENGINE", "TRUE") + set("TARGETDIR", target().string()) +
                           set("NATIVE_OVERWRITE", "ALWAYS") + set("NATIVE_OVERWRITE_OLDER", "TRUE") +
                           set("ABORTONERROR", "TRUE") +
                           statement("Install Files", {{"source", "app"}, {"target", "$TARGETDIR$"}}));
    fs::path media = m_folder / "media";
    fs::create_directories(media);
    // Moves the data folder away from where the build put it beside the setup, so the files can
    // only be found through "/p=".
    fs::rename(setup.parent_path() / "data", media / "data");
    EXPECT_EQ(wait(start(setup, L" /s \"/p=" + media.wstring() + L"\"")), 0u) << trace();
    EXPECT_EQ(read_bytes(target() / "program.exe"), "new program") << trace();
    EXPECT_EQ(read_bytes(target() / "bin" / "deep" / "data.bin"), std::string("\0\1\2", 3));
}

// The failing record aborts the run, which rolls back everything the run changed: the machine
// is as it was before, the overwritten program included.
TEST_F(NativeInstallRun, an_abort_at_the_first_a_middle_and_the_last_record_restores_the_machine) {
    // With the 11 records, the failing record goes at index 0, 5 (before the Win32 "ThirtyTwo"
    // record) and 11 (after the last).
    size_t count = records().size();
    for (size_t failing_at : {size_t(0), count / 2, count}) {
        // Each round is compared against its own starting state.
        Snapshot before = machine();
        install(failing_at);
        Snapshot after = machine();
        EXPECT_EQ(after, before) << "failing at " << failing_at << "\n" << trace();
        // The equality check above shows the maps; this names each entry the failed run added.
        for (const auto& [name, value] : after)
            if (!before.contains(name)) ADD_FAILURE() << "left behind: " << std::string(name.begin(), name.end());
        // Removing the trace keeps the next round's trace from mixing in this one.
        fs::remove(m_folder / "trace.txt");
    }
}

// A target held open cannot be replaced now: the new content waits beside it and replaces it
// when Windows starts again (here: when wineboot restarts the prefix).
TEST_F(NativeInstallRun, a_file_in_use_is_replaced_at_the_next_restart) {
    // Share mode 0 opens the file exclusively, so the engine cannot replace it while the handle is
    // open.
    HANDLE held = CreateFileW((target() / "program.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The exit code is not checked; only the files afterwards are.
    install();
    CloseHandle(held);
    // The held file keeps its old content until the restart, while tool.dll, which was not held,
    // is already replaced.
    EXPECT_EQ(read_bytes(target() / "program.exe"), "old program") << trace();
    EXPECT_EQ(read_bytes(target() / "bin" / "tool.dll"), "tool");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = L"wineboot.exe -r";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // Waits at most 60 seconds for the restart to finish.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(read_bytes(target() / "program.exe"), "new program");
}

// The error prompt of a failing change, answered by the user: Yes retries (and fails again), No
// passes over the failure, and the run goes on; Cancel aborts, and the run is rolled back.
TEST_F(NativeInstallRun, the_error_prompt_retries_ignores_and_aborts) {
    std::string key(m_key.begin(), m_key.end());
    auto registry = [&](const std::string& name, const std::string& data, bool is_string) {
        return statement("Write Registry", {{"option", "0"}, {"root", "2"}, {"key", key}, {"value-name", name},
                                            {"data", data}, {"is-string", is_string ? "TRUE" : "FALSE"},
                                            {"type", is_string ? "FALSE" : "TRUE"}});
    };
    // Without /s and without NATIVE_ERROR, the failing "Bad" write brings up the error prompt.
    fs::path setup = build(set("NATIVE_ENGINE", "TRUE") + set("ABORTONERROR", "TRUE") + registry("Before", "1", true) +
                           registry("Bad", "abc", false) + registry("After", "2", true));

    // Yes retries and fails again, which brings a second prompt, answered No. So exactly two
    // dialogs appear, and the run goes on to write "After".
    EXPECT_EQ(answer_dialogs(start(setup, L""), {L"&Yes", L"&No"}), 2) << trace();
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"Before", KEY_WOW64_32KEY), L"1");
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"After", KEY_WOW64_32KEY), L"2");

    // The first run's values are removed, so the cancelled run starts without them.
    delete_tree(HKEY_LOCAL_MACHINE, m_key, KEY_WOW64_32KEY);
    int dialogs = answer_dialogs(start(setup, L""), {L"&Cancel"});
    EXPECT_EQ(dialogs, 2) << "the prompt, then \"Setup cancelled\"\n" << trace();
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"Before", KEY_WOW64_32KEY), L"<none>");
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, m_key, L"After", KEY_WOW64_32KEY), L"<none>");
}

}  // namespace
}  // namespace kv
