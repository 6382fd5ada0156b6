// The sample project's wizard: built with the builder as an author would, started under a
// display, and walked through its welcome, license and folder pages with a picture of each.
#include "builder/build_command.h"
#include "win32_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::find_control;
using testing::screenshot;
using testing::window_text;
namespace fs = std::filesystem;

struct PageSearch {
    DWORD process;
    const wchar_t* name;
    HWND found = nullptr;
};

BOOL CALLBACK find_named_page(HWND window, LPARAM l) {
    auto* search = reinterpret_cast<PageSearch*>(l);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(GetPropW(window, L"KorvaneFormName")));
    wchar_t name[64] = {};
    if (process != search->process || !IsWindowVisible(window) || !atom || !GlobalGetAtomNameW(atom, name, 64) ||
        lstrcmpiW(name, search->name) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

class ExamplePages : public testing::Win32Folder {
protected:
    void TearDown() override {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        Win32Folder::TearDown();
    }

    // The language dialog of a setup that offers its languages, visible in the started process.
    HWND wait_for_language_dialog() {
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
        for (int attempt = 0; attempt < 400 && IsWindowVisible(page); ++attempt) Sleep(25);
        return !IsWindowVisible(page);
    }

    DWORD exit_code() {
        if (WaitForSingleObject(m_process.hProcess, 30000) != WAIT_OBJECT_0) return 9998;
        DWORD code = 9999;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    PROCESS_INFORMATION m_process{};
};

TEST_F(ExamplePages, hello_walks_through_welcome_license_and_folder) {
    const char* source = std::getenv("KV_SOURCE_DIR");
    const char* bin = std::getenv("KV_BIN_DIR");
    ASSERT_TRUE(source && bin);
    // The engines folder as the builder expects it; a library without language strings will do.
    fs::path engines = folder() / "engines";
    fs::create_directories(engines / "x64");
    fs::copy_file(testing::windows_path(bin) / "korvane.exe", engines / "x64" / "korvane.exe");
    if (fs::exists(testing::windows_path(bin) / "qor.lib"))
        fs::copy_file(testing::windows_path(bin) / "qor.lib", engines / "x64" / "qor.lib");
    else
        std::ofstream(engines / "x64" / "qor.lib") << "";
    builder::BuildOptions options{testing::windows_path(source) / "examples" / "hello", folder() / "out", "x64", engines};
    try {
        builder::build_setup(options);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }

    std::wstring command = L"\"" + (folder() / "out" / "hello.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, (folder() / "out").wstring().c_str(),
                               &startup, &m_process));

    // Hello offers English and German: the language is asked for first.
    HWND language = wait_for_language_dialog();
    ASSERT_NE(language, nullptr) << "exit code " << exit_code();
    screenshot("example-language.png");
    PostMessageW(GetDlgItem(language, IDOK), BM_CLICK, 0, 0);

    HWND welcome = wait_for(L"Welcome");
    ASSERT_NE(welcome, nullptr) << "exit code " << exit_code();
    EXPECT_EQ(window_text(welcome), L"Hello Setup - Korvane Wizard");
    EXPECT_EQ(window_text(find_control(welcome, L"Title")), L"Welcome to the Hello Setup Wizard");
    screenshot("example-welcome.png");
    PostMessageW(find_control(welcome, L"Next"), BM_CLICK, 0, 0);

    HWND license = wait_for(L"License");
    ASSERT_NE(license, nullptr) << "exit code " << exit_code();
    ASSERT_TRUE(wait_hidden(welcome));
    std::wstring text = window_text(find_control(license, L"LicenseText"));
    EXPECT_EQ(text.rfind(L"END-USER LICENSE AGREEMENT FOR HELLO", 0), 0u) << "the license.txt support file is shown";
    PostMessageW(find_control(license, L"Accept"), BM_CLICK, 0, 0);
    screenshot("example-license.png");
    // Back shows the welcome page again, in the same place.
    RECT at_license;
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
    EXPECT_EQ(window_text(find_control(folder_page, L"TargetFolder")), L"C:\\Program Files\\Korvane Examples\\Hello");
    screenshot("example-folder.png");
    PostMessageW(find_control(folder_page, L"Next"), BM_CLICK, 0, 0);
    EXPECT_EQ(exit_code(), 0u);  // every check of the sample passed
}

}  // namespace
}  // namespace kv
