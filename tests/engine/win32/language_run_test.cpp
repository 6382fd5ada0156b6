// Setups built with the builder from projects with translations, run silently under Windows:
// the language a silent run takes, and translated texts once the script switches "LANGUAGE".
// Each script counts its failed checks in bits of its exit code.
#include "builder/build_command.h"
#include "builder/file_io.h"
#include "win32/setup_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv {
namespace {

namespace fs = std::filesystem;

// Adds `bit` to FAILED unless VARIABLE equals VALUE.
std::string check(const std::string& variable, const std::string& value, int bit) {
    return "If\n    variable: " + variable + "\n    operator: 0\n    value: " + value + "\n    negate: TRUE\n"
           "    Mathematics\n        a: $FAILED$\n        b: " + std::to_string(bit) + "\n        operation: 0\n        result: FAILED\n"
           "End\n";
}

std::string set(const std::string& tag, const std::string& variable, const std::string& value) {
    return "Set Variable\n    @tag: " + tag + "\n    variable: " + variable + "\n    value: " + value + "\n";
}

class LanguageRun : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("KV_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / ("kv-language-run-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        testing::copy_engine(m_folder / "engine");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void put(const std::string& relative, const std::string& text) {
        fs::path file = m_folder / "project" / relative;
        fs::create_directories(file.parent_path());
        builder::write_file(file, text);
    }

    fs::path build() {
        builder::BuildOptions options{m_folder / "project", m_folder / "out", "x64", m_folder / "engine"};
        return builder::build_setup(options).setup;
    }

    // Builds the project with the builder and runs the setup silently; answers its exit code.
    DWORD build_and_run() { return wait(start(build(), L" /s")); }

    static PROCESS_INFORMATION start(const fs::path& setup, const std::wstring& arguments) {
        return testing::start_program(L"\"" + setup.wstring() + L"\"" + arguments);
    }

    static DWORD wait(PROCESS_INFORMATION process) { return testing::wait_for_exit(process, 60000); }

    fs::path m_folder;
};

TEST_F(LanguageRun, a_silent_run_takes_the_preselected_language) {
    // Neither language is the user's, so the default language is preselected.
    put("setup.kvproj", "title = Lingo\nbase-name = lingo\ndefault-language = German\noffer-language = TRUE\n"
                        "source = main.kvs\n");
    put("main.kvs", "Set Variable\n    variable: FAILED\n    value: 0\n" + set("greeting", "GREETING", "Good morning") +
                        check("LANGUAGE", "German", 1) + check("GREETING", "Guten Morgen", 2) +
                        "Terminate with Exit Code\n    exit-code: $FAILED$\n");
    put("translations/German.lang", "< Good morning\n> Guten Morgen\n");
    put("translations/Spanish.lang", "< Good morning\n> Buenos días\n");
    EXPECT_EQ(build_and_run(), 0u);
}

// Registered a second time to run with the Unix locale de_CH, which Wine reports as the user's
// language 2055, German (Switzerland); the language table names it German.
TEST_F(LanguageRun, a_swiss_german_user_gets_german_preselected) {
    if (GetUserDefaultLangID() != 2055) GTEST_SKIP() << "needs the user language 2055 (LANG=de_CH.UTF-8 under Wine)";
    put("setup.kvproj", "title = Lingo\nbase-name = lingo\ndefault-language = English\noffer-language = TRUE\n"
                        "source = main.kvs\n");
    put("main.kvs", "Set Variable\n    variable: FAILED\n    value: 0\n" + set("greeting", "GREETING", "Good morning") +
                        check("LANGUAGE", "German", 1) + check("GREETING", "Guten Morgen", 2) +
                        "Terminate with Exit Code\n    exit-code: $FAILED$\n");
    put("translations/German.lang", "< Good morning\n> Guten Morgen\n");
    EXPECT_EQ(build_and_run(), 0u);
}

// A message box of the process: its caption and its text.
struct MessageBoxSeen {
    DWORD process = 0;
    HWND window = nullptr;
    std::wstring caption, text;
};

BOOL CALLBACK find_message_box(HWND window, LPARAM data) {
    auto* seen = reinterpret_cast<MessageBoxSeen*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    if (owner != seen->process || std::wstring(class_name) != L"#32770") return TRUE;
    seen->window = window;
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    seen->caption = text;
    // The message is the box's static control that holds text (the icon's holds none).
    for (HWND child = FindWindowExW(window, nullptr, L"Static", nullptr); child; child = FindWindowExW(window, child, L"Static", nullptr)) {
        text[0] = 0;
        GetWindowTextW(child, text, 512);
        if (text[0]) seen->text = text;
    }
    return FALSE;
}

TEST_F(LanguageRun, DISABLED_a_swiss_german_user_reads_the_engines_messages_in_german) {
    if (GetUserDefaultLangID() != 2055) GTEST_SKIP() << "needs the user language 2055 (LANG=de_CH.UTF-8 under Wine)";
    put("setup.kvproj", "title = Lingo\nbase-name = lingo\nsource = main.kvs\n");
    put("main.kvs", "Terminate Install\n");
    fs::path setup = build();
    fs::remove(m_folder / "out" / "lingo.res");  // the engine reports the missing resource archive
    PROCESS_INFORMATION process = start(setup, L"");
    ASSERT_NE(process.hProcess, nullptr);
    MessageBoxSeen seen;
    seen.process = process.dwProcessId;
    for (int i = 0; i < 200 && !seen.window; ++i) {
        Sleep(100);
        EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&seen));
    }
    if (seen.window) PostMessageW(seen.window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(seen.caption, L"Korvane-Assistent");
    EXPECT_EQ(seen.text, L"Setup-Ressource nicht gefunden");
    EXPECT_EQ(wait(process), 14u);
}

TEST_F(LanguageRun, texts_are_translated_once_the_script_switches_LANGUAGE) {
    put("setup.kvproj", "title = Lingo\nbase-name = lingo\ndefault-language = English\nsource = main.kvs\n");
    // The checks' compared values are translated too, so FIRST is checked before the switch.
    put("main.kvs", "Set Variable\n    variable: FAILED\n    value: 0\n" + set("first", "FIRST", "Good morning") +
                        check("LANGUAGE", "English", 1) + check("FIRST", "Good morning", 2) +
                        set("switch", "LANGUAGE", "German") + set("second", "SECOND", "Good morning") +
                        "Localization Variable\n    variable: FAREWELL\n    text: Goodbye\n" +
                        check("SECOND", "Guten Morgen", 4) +
                        check("FAREWELL", "Auf Wiedersehen", 8) + "Terminate with Exit Code\n    exit-code: $FAILED$\n");
    put("translations/German.lang", "< Good morning\n> Guten Morgen\n< Goodbye\n> Auf Wiedersehen\n");
    EXPECT_EQ(build_and_run(), 0u);
}

}  // namespace
}  // namespace kv
