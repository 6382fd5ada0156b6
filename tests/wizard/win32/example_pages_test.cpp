// The sample project's wizard: built with the builder as an author would, started under a
// display, and walked through its pages in English and in German with a picture of each.
#include "base/text.h"
#include "builder/build_command.h"
#include "win32_fixture.h"

#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::find_control;
using testing::screenshot;
using testing::window_text;
namespace fs = std::filesystem;

// Carries the setup's process id and the wanted page name into the window enumeration. It brings
// the matching window back out in found, which stays null when nothing matches.
struct PageSearch {
    DWORD process;
    const wchar_t* name;
    HWND found = nullptr;
};

// EnumWindows callback that reads the page name from an atom stored under the KorvaneFormName
// window property. Returning FALSE stops the enumeration at the first visible match of the started
// process. Returning TRUE skips other processes, hidden windows and windows without the property.
BOOL CALLBACK find_named_page(HWND window, LPARAM l) {
    auto* search = reinterpret_cast<PageSearch*>(l);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(GetPropW(window, L"KorvaneFormName")));
    // GlobalGetAtomNameW cuts longer names to 63 characters before the case-insensitive comparison
    // below.
    wchar_t name[64] = {};
    if (process != search->process || !IsWindowVisible(window) || !atom || !GlobalGetAtomNameW(atom, name, 64) ||
        lstrcmpiW(name, search->name) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// Hello installs itself when its wizard is walked to the end. Removed through its uninstall
// entry, it leaves no installed product behind, whose maintenance run would start otherwise.
void remove_installed_hello() {
    // Both the machine-wide and the per-user uninstall entries are tried. KEY_WOW64_32KEY reads
    // the 32-bit registry view.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key;
        if (RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello", 0, KEY_READ | KEY_WOW64_32KEY,
                          &key) != ERROR_SUCCESS)
            continue;
        wchar_t command[2048] = {};
        // One character is held back so that the zeroed buffer stays terminated even when the
        // stored value has no terminator of its own.
        DWORD size = sizeof command - sizeof(wchar_t);
        LSTATUS status = RegQueryValueExW(key, L"UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(command), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) continue;
        // The stored command gets " /s" appended before it is started.
        std::wstring line = std::wstring(command) + L" /s";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION removal{};
        // An entry whose removal cannot be started is passed over, and the other root is still
        // tried.
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &removal)) continue;
        // The wait is at most 60 seconds, and the handles are closed whether or not the removal
        // finished.
        WaitForSingleObject(removal.hProcess, 60000);
        CloseHandle(removal.hProcess);
        CloseHandle(removal.hThread);
    }
}

class ExamplePages : public testing::Win32Folder {
protected:
    // m_process stays zeroed when build_and_start failed before CreateProcessW, so only a started
    // setup is terminated here. It is ended and waited for before the uninstall and the fixture's
    // own teardown run.
    void TearDown() override {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        remove_installed_hello();
        Win32Folder::TearDown();
    }

    // The language dialog of a setup that offers its languages, visible in the started process.
    HWND wait_for_language_dialog() {
        // Polls about 20 seconds (400 tries of up to 50 ms each). It returns null at once when the
        // setup exits, so a setup that stops early fails the test quickly instead of running out
        // the full wait.
        for (int attempt = 0; attempt < 400; ++attempt) {
            for (HWND window = FindWindowExW(nullptr, nullptr, L"TSetLanguage", nullptr); window;
                 window = FindWindowExW(nullptr, window, L"TSetLanguage", nullptr)) {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                if (process == m_process.dwProcessId && IsWindowVisible(window)) return window;
            }
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    // Each attempt enumerates all top-level windows afresh with a new PageSearch, and gives up
    // after about 20 seconds or as soon as the setup exits.
    HWND wait_for(const wchar_t* page) {
        for (int attempt = 0; attempt < 400; ++attempt) {
            PageSearch search{m_process.dwProcessId, page};
            EnumWindows(find_named_page, reinterpret_cast<LPARAM>(&search));
            if (search.found) return search.found;
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    // The page that was shown goes once the next one is up: wait for that before driving on.
    static bool wait_hidden(HWND page) {
        // Gives the old page about 10 seconds (400 tries of 25 ms) to disappear.
        for (int attempt = 0; attempt < 400 && IsWindowVisible(page); ++attempt) Sleep(25);
        return !IsWindowVisible(page);
    }

    // A window of class #32770 (a message box or the folder browser) of the started process.
    HWND wait_for_box() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); window;
                 window = FindWindowExW(nullptr, window, L"#32770", nullptr)) {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                if (process == m_process.dwProcessId && IsWindowVisible(window)) return window;
            }
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    // Also stops when the window is destroyed rather than hidden. Callers do not learn whether it
    // went.
    static void wait_gone(HWND window) {
        for (int attempt = 0; attempt < 400 && IsWindow(window) && IsWindowVisible(window); ++attempt) Sleep(25);
    }

    // Builds the sample project as an author would and starts it; the language dialog is asked
    // first, and `language` is chosen in it.
    void build_and_start(const wchar_t* language) {
        remove_installed_hello();
        const char* source = std::getenv("KV_SOURCE_DIR");
        const char* bin = std::getenv("KV_BIN_DIR");
        // An ASSERT here only returns from this function, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(source && bin);
        // The engines folder as the builder expects it; a library without language strings will do.
        fs::path engines = folder() / "engines";
        fs::create_directories(engines / "x64");
        fs::copy_file(testing::windows_path(bin) / "korvane.exe", engines / "x64" / "korvane.exe");
        // When the build left no qor.lib, an empty file stands in its place, since the builder
        // only needs the file to be there.
        if (fs::exists(testing::windows_path(bin) / "qor.lib"))
            fs::copy_file(testing::windows_path(bin) / "qor.lib", engines / "x64" / "qor.lib");
        else
            std::ofstream(engines / "x64" / "qor.lib") << "";
        builder::BuildOptions options{testing::windows_path(source) / "examples" / "hello", folder() / "out", "x64", engines};
        try {
            builder::build_setup(options);
        } catch (const std::exception& error) {
            // FAIL returns from build_and_start, so no setup is started after a failed build.
            FAIL() << error.what();
        }
        // The path is quoted so that spaces in the test folder do not split the command line. The
        // buffer is non-const because CreateProcessW may write into it.
        std::wstring command = L"\"" + (folder() / "out" / "hello.exe").wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The setup starts with the output folder as its working directory.
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   (folder() / "out").wstring().c_str(), &startup, &m_process));
        HWND choice = wait_for_language_dialog();
        // On failure, exit_code waits up to 30 seconds and reports how the setup ended.
        ASSERT_NE(choice, nullptr) << "exit code " << exit_code();
        // Control 100 is the language combo box. CB_SELECTSTRING with -1 searches the whole list
        // for an item beginning with language, case-insensitively, and answers CB_ERR when none
        // does.
        ASSERT_NE(SendDlgItemMessageW(choice, 100, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(language)),
                  CB_ERR);
        screenshot(std::wstring(language) == L"German" ? "example-language-german.png" : "example-language.png");
        // Posted rather than sent, so the test thread does not wait on the setup's handling of the
        // click.
        PostMessageW(GetDlgItem(choice, IDOK), BM_CLICK, 0, 0);
    }

    // The next page, once the one before it has gone.
    HWND next_page(const wchar_t* name, HWND before) {
        // The previous page may still be visible for a moment after the new one appears. The
        // result of wait_hidden is not checked here.
        HWND page = wait_for(name);
        if (page && before) wait_hidden(before);
        return page;
    }

    DWORD exit_code() {
        // 9998 means the setup was still running after 30 seconds. 9999 stays when
        // GetExitCodeProcess fails.
        if (WaitForSingleObject(m_process.hProcess, 30000) != WAIT_OBJECT_0) return 9998;
        DWORD code = 9999;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    // Filled by CreateProcessW in build_and_start. Its handles are closed in TearDown.
    PROCESS_INFORMATION m_process{};
};

TEST_F(ExamplePages, hello_walks_through_its_pages) {
    ASSERT_NO_FATAL_FAILURE(build_and_start(L"English"));

    HWND welcome = wait_for(L"Welcome");
    ASSERT_NE(welcome, nullptr) << "exit code " << exit_code();
    EXPECT_EQ(window_text(welcome), L"Hello Setup - Korvane Wizard");
    EXPECT_EQ(window_text(find_control(welcome, L"Title")), L"Welcome to the Hello Setup Wizard");
    screenshot("example-welcome.png");
    // The right arrow key works as Next.
    PostMessageW(find_control(welcome, L"Next"), WM_KEYDOWN, VK_RIGHT, 0);

    HWND license = wait_for(L"License");
    ASSERT_NE(license, nullptr) << "exit code " << exit_code();
    // Asserting that the welcome page has gone makes sure the switch is complete before the
    // license controls are read.
    ASSERT_TRUE(wait_hidden(welcome));
    std::wstring text = window_text(find_control(license, L"LicenseText"));
    // rfind with position 0 only matches at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind(L"END-USER LICENSE AGREEMENT FOR HELLO", 0), 0u) << "the license.txt support file is shown";
    // Next stays disabled until the license is accepted, for the arrow key too.
    HWND license_next = find_control(license, L"Next");
    EXPECT_FALSE(IsWindowEnabled(license_next));
    PostMessageW(license_next, WM_KEYDOWN, VK_RIGHT, 0);
    // After 300 ms the license page must still be shown, which proves the posted arrow key did not
    // advance past a disabled Next.
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(license));
    screenshot("example-license-unaccepted.png");
    PostMessageW(find_control(license, L"Accept"), BM_CLICK, 0, 0);
    // Polls up to about 2 seconds (100 tries of 20 ms) for the Accept click to enable Next.
    for (int attempt = 0; attempt < 100 && !IsWindowEnabled(license_next); ++attempt) Sleep(20);
    EXPECT_TRUE(IsWindowEnabled(license_next));
    screenshot("example-license.png");
    // Back shows the welcome page again, in the same place.
    RECT at_license;
    // The license page's position is kept to compare with the welcome page after going back.
    GetWindowRect(license, &at_license);
    PostMessageW(find_control(license, L"Back"), BM_CLICK, 0, 0);
    welcome = wait_for(L"Welcome");
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(wait_hidden(license));
    RECT at_welcome;
    GetWindowRect(welcome, &at_welcome);
    EXPECT_EQ(at_welcome.left, at_license.left);
    EXPECT_EQ(at_welcome.top, at_license.top);
    PostMessageW(find_control(welcome, L"Next"), BM_CLICK, 0, 0);
    license = wait_for(L"License");
    ASSERT_NE(license, nullptr);
    ASSERT_TRUE(wait_hidden(welcome));
    PostMessageW(find_control(license, L"Next"), BM_CLICK, 0, 0);

    HWND folder_page = wait_for(L"Folder");
    ASSERT_NE(folder_page, nullptr) << "exit code " << exit_code();
    ASSERT_TRUE(wait_hidden(license));
    HWND target = find_control(folder_page, L"TargetFolder");
    EXPECT_EQ(window_text(target), L"C:\\Program Files\\Korvane Examples\\Hello");
    std::wstring free_space = window_text(find_control(folder_page, L"FreeSpace"));
    EXPECT_TRUE(free_space.ends_with(L" MB") || free_space.ends_with(L" KB")) << free_space;
    screenshot("example-folder.png");

    // Browse opens the system's folder picker at the nearest existing folder; the folder below
    // it becomes the destination with the tail kept.
    PostMessageW(find_control(folder_page, L"Browse"), BM_CLICK, 0, 0);
    // The picker is a #32770 dialog of the setup, found the same way as message boxes.
    HWND picker = wait_for_box();
    ASSERT_NE(picker, nullptr);
    // The pause gives the picker time to fill and draw its folder tree before the picture is
    // taken.
    Sleep(500);
    screenshot("example-folder-picker.png");
    // The tree view may be a direct child of the picker or one level further down, so each child
    // is searched as well.
    HWND folders = FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr);
    for (HWND child = FindWindowExW(picker, nullptr, nullptr, nullptr); !folders && child;
         child = FindWindowExW(picker, child, nullptr, nullptr))
        folders = FindWindowExW(child, nullptr, WC_TREEVIEWW, nullptr);
    ASSERT_NE(folders, nullptr);
    // Down moves the tree's selection from the current folder to the entry below it, which becomes
    // the picked folder after OK.
    PostMessageW(folders, WM_KEYDOWN, VK_DOWN, 0);
    Sleep(300);
    PostMessageW(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    wait_gone(picker);
    // Waits up to about 2 seconds for the destination text to change after the picker closes.
    for (int attempt = 0; attempt < 100 && window_text(target) == L"C:\\Program Files\\Korvane Examples\\Hello"; ++attempt)
        Sleep(20);
    std::wstring picked = window_text(target);
    EXPECT_NE(picked, L"C:\\Program Files\\Korvane Examples\\Hello");
    EXPECT_TRUE(picked.ends_with(L"\\Korvane Examples\\Hello")) << picked;

    // Escape asks before cancelling; No keeps the page.
    PostMessageW(find_control(folder_page, L"Next"), WM_KEYDOWN, VK_ESCAPE, 0);
    HWND question = wait_for_box();
    ASSERT_NE(question, nullptr);
    screenshot("example-cancel-question.png");
    PostMessageW(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
    wait_gone(question);
    // After No, the folder page must still be showing.
    EXPECT_TRUE(IsWindowVisible(folder_page));
    PostMessageW(find_control(folder_page, L"Next"), BM_CLICK, 0, 0);

    // The component tree: the samples, not chosen at first, are switched on with the space bar,
    // and the space they need is added at once.
    HWND components = next_page(L"Components", folder_page);
    ASSERT_NE(components, nullptr) << "exit code " << exit_code();
    HWND required = find_control(components, L"Required");
    // 3,584 KB is the program alone. After the samples are switched on, 3,584 + 10,240 = 13,824 KB
    // is expected below.
    EXPECT_EQ(window_text(required), L"3,584 KB");
    EXPECT_EQ(window_text(find_control(components, L"Description")), L"The Hello program itself.");
    HWND tree = find_control(components, L"Features");
    // Two Down presses reach the samples entry in the tree, and Space checks it.
    PostMessageW(tree, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(tree, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(tree, WM_KEYDOWN, VK_SPACE, 0);
    // Polls until the required size changes from the program-only figure.
    for (int attempt = 0; attempt < 100 && window_text(required) == L"3,584 KB"; ++attempt) Sleep(20);
    EXPECT_EQ(window_text(required), L"13,824 KB");
    EXPECT_EQ(window_text(find_control(components, L"Description")), L"Example files to try Hello with.");
    EXPECT_EQ(window_text(find_control(components, L"Size")), L"10,240 KB");
    screenshot("example-components.png");
    PostMessageW(find_control(components, L"Next"), BM_CLICK, 0, 0);

    HWND ready = next_page(L"Ready", components);
    ASSERT_NE(ready, nullptr) << "exit code " << exit_code();
    // The ready page must repeat the folder chosen in the picker, not the default.
    EXPECT_EQ(window_text(find_control(ready, L"Destination")), picked);
    EXPECT_EQ(window_text(find_control(ready, L"Required")), L"13,824 KB");
    // On the ready page, Next reads Install. The & marks its access key.
    EXPECT_EQ(window_text(find_control(ready, L"Next")), L"&Install");
    screenshot("example-ready.png");
    PostMessageW(find_control(ready, L"Next"), BM_CLICK, 0, 0);

    HWND finish = next_page(L"Finish", ready);
    ASSERT_NE(finish, nullptr) << "exit code " << exit_code();
    EXPECT_EQ(window_text(find_control(finish, L"Title")), L"Completing the Hello Setup Wizard");
    // The Launch box starts out checked.
    EXPECT_EQ(SendMessageW(find_control(finish, L"Launch"), BM_GETCHECK, 0, 0), BST_CHECKED);
    screenshot("example-finish.png");
    PostMessageW(find_control(finish, L"Done"), BM_CLICK, 0, 0);
    // With Launch checked the example greets in a message box.
    HWND greeting = wait_for_box();
    ASSERT_NE(greeting, nullptr) << "exit code " << exit_code();
    screenshot("example-greeting.png");
    PostMessageW(GetDlgItem(greeting, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(exit_code(), 0u);  // every check of the sample passed
    // The file must land in the picked folder, which shows the destination from the picker was the
    // one used.
    EXPECT_TRUE(fs::exists(fs::path(picked) / "readme.txt")) << "installed into the folder the user picked";
}

TEST_F(ExamplePages, hello_in_german_translates_every_page_and_cancels_when_confirmed) {
    ASSERT_NO_FATAL_FAILURE(build_and_start(L"German"));
    // Each page lists control names with the German text each must show.
    struct Expected { const wchar_t* control; const wchar_t* text; };
    struct Page { const wchar_t* name; std::vector<Expected> texts; };
    const Page pages[] = {
        {L"Welcome", {{L"Title", L"Willkommen beim Setup-Assistenten von Hello"},
                      {L"Intro", L"Dieser Assistent installiert Hello 1.0.0 auf Ihrem Computer."},
                      {L"Next", L"&Weiter >"}, {L"Back", L"< &Zur\u00fcck"}, {L"Cancel", L"Abbrechen"}}},
        {L"License", {{L"Heading", L"Lizenzvereinbarung"},
                      {L"Accept", L"Ich &akzeptiere die Bedingungen der Lizenzvereinbarung"},
                      {L"Next", L"&Weiter >"}, {L"Cancel", L"Abbrechen"}}},
        {L"Folder", {{L"Heading", L"Zielordner"}, {L"Browse", L"Durch&suchen..."},
                     {L"FreeSpaceLabel", L"Verf\u00fcgbarer Speicherplatz:"}, {L"Back", L"< &Zur\u00fcck"}}},
        {L"Components", {{L"Heading", L"Komponenten"}, {L"Description", L"Das Programm Hello selbst."},
                         {L"RequiredLabel", L"Ben\u00f6tigter Speicherplatz:"}}},
        {L"Ready", {{L"Heading", L"Bereit zur Installation"}, {L"Next", L"&Installieren"},
                    {L"LanguageName", L"German"}}},
    };
    // Null for the first page, so next_page does not wait for an earlier page to hide.
    HWND before = nullptr;
    for (auto const& page : pages) {
        HWND shown = next_page(page.name, before);
        ASSERT_NE(shown, nullptr) << "exit code " << exit_code();
        for (auto const& expected : page.texts)
            EXPECT_EQ(window_text(find_control(shown, expected.control)), expected.text);
        std::wstring caption = window_text(shown);
        // The caption keeps the untranslated "Hello Setup" prefix in German too.
        EXPECT_EQ(caption.rfind(L"Hello Setup", 0), 0u) << caption;
        // Comparing through std::wstring compares the text. Comparing page.name directly would
        // compare pointers.
        if (page.name == std::wstring(L"License")) {
            std::wstring license = window_text(find_control(shown, L"LicenseText"));
            EXPECT_EQ(license.rfind(L"ENDBENUTZER-LIZENZVERTRAG", 0), 0u) << "license.German.txt is shown";
            PostMessageW(find_control(shown, L"Accept"), BM_CLICK, 0, 0);
            // Next must be enabled by the Accept click before the loop posts its click below.
            for (int attempt = 0; attempt < 100 && !IsWindowEnabled(find_control(shown, L"Next")); ++attempt) Sleep(20);
        }
        // Page names are plain ASCII and wchar_t is 16 bits on Windows, so the copy into a
        // u16string keeps every character for the UTF-8 conversion.
        screenshot(("example-german-" + to_utf8(std::u16string(page.name, page.name + wcslen(page.name))) + ".png").c_str());
        // Ready is left unclicked so that nothing is installed, and the cancel below happens on
        // it.
        if (page.name != std::wstring(L"Ready")) PostMessageW(find_control(shown, L"Next"), BM_CLICK, 0, 0);
        before = shown;
    }
    // Cancel on the ready page, confirmed: the setup ends.
    PostMessageW(find_control(before, L"Cancel"), BM_CLICK, 0, 0);
    HWND question = wait_for_box();
    ASSERT_NE(question, nullptr);
    PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    EXPECT_EQ(exit_code(), 0u);
    // The setup has already exited, so wait_for returns null at once and no Installing page was
    // ever shown.
    EXPECT_EQ(wait_for(L"Installing"), nullptr);
}

}  // namespace
}  // namespace kv
