// Drives a built setup's wizard page: finds the page and its controls by their form names,
// reads and types texts, clicks, and checks the exit code the script computes from the result.
#include "archive/writer_operations.h"
#include "base/text.h"
#include "forms/binary_writer.h"
#include "forms/text_reader.h"
#include "script/payload.h"
#include "script/script_fixture.h"
#include "script/variables.h"
#include "wizard/win32/pool_template.h"
#include "wizard/win32/windows_dialogs.h"
#include "win32_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv {
namespace {

namespace fs = std::filesystem;
using kv::testing::find_control;
using kv::testing::screenshot;
using kv::testing::window_text;
using kv::testing::windows_path;
using script::testing::ScriptFixture;

constexpr const char* k_page = R"(object Page: TForm
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Install $PRODUCT$'
  ClientHeight = 240
  ClientWidth = 420
  Color = clWhite
  object Banner: TPanel
    Left = 0
    Top = 0
    Width = 420
    Height = 56
    BevelOuter = bvNone
    Color = clNavy
    object Title: TLabel
      Left = 16
      Top = 12
      Width = 300
      Height = 20
      Caption = 'Welcome to $PRODUCT$'
      Font.Color = clWhite
      Font.Height = -16
      Font.Name = 'Tahoma'
      Font.Style = [fsBold]
    end
  end
  object Greeting: TLabel
    Left = 16
    Top = 72
    Width = 380
    Height = 16
    Caption = 'Hello $NAME$, where shall it go?'
  end
  object Answer: TEdit
    Left = 16
    Top = 96
    Width = 380
    Height = 21
    Hint = 'TYPED'
    TabOrder = 0
  end
  object Options: TGroupBox
    Left = 16
    Top = 126
    Width = 380
    Height = 50
    Caption = 'Options'
    object Shortcut: TRzCheckBox
      Left = 12
      Top = 20
      Width = 200
      Height = 17
      Caption = 'Create a shortcut'
      Hint = 'SHORTCUT'
    end
  end
  object Line: TBevel
    Left = 0
    Top = 188
    Width = 420
    Height = 2
    Shape = bsTopLine
  end
  object Shapes: TShape
    Left = 400
    Top = 0
    Width = 10
    Height = 10
  end
  object Spare: TThirdPartyGadget
    Left = 380
    Top = 0
    Width = 10
    Height = 10
    Speed = 12
  end
  object Back: TButton
    Left = 96
    Top = 200
    Width = 75
    Height = 25
    Caption = '< &Back'
    Tag = 2
  end
  object Next: TButton
    Left = 176
    Top = 200
    Width = 75
    Height = 25
    Caption = '&Next >'
    Default = True
    Tag = 1
  end
  object Cancel: TButton
    Left = 16
    Top = 200
    Width = 75
    Height = 25
    Caption = 'Cancel'
    Tag = 3
  end
  object btnRepair: TButton
    Left = 256
    Top = 200
    Width = 75
    Height = 25
    Caption = 'Repair'
    Tag = 5
  end
  object Progress: TProgressBar
    Left = 336
    Top = 205
    Width = 70
    Height = 16
    Position = 40
  end
end
)";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which
// SetUp treats as a failure for the engine; the trace check just prints nothing.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Passed through EnumWindows' LPARAM to one of the callbacks below. process restricts matches to
// the launched setup, name is read only by find_window_of_class, and found stays null until a
// window matches.
struct Search {
    DWORD process;
    const wchar_t* name;
    HWND found = nullptr;
};

// EnumWindows visits top-level windows only. Returning TRUE moves on to the next one, and
// returning FALSE stops at the first visible TPoolTemplate window of the setup process. A hidden
// page is skipped, so the caller keeps polling until it appears.
BOOL CALLBACK find_page(HWND window, LPARAM l) {
    auto* search = reinterpret_cast<Search*>(l);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    if (process != search->process || wcscmp(class_name, L"TPoolTemplate") != 0 || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// The hidden window that receives the tray icon's messages, named by its class in `name`.
BOOL CALLBACK find_window_of_class(HWND window, LPARAM l) {
    auto* search = reinterpret_cast<Search*>(l);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    // Unlike the other two callbacks, this one has no visibility check, because the window it
    // looks for is never shown.
    if (process != search->process || wcscmp(class_name, search->name) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

// "#32770" is the system dialog class that message boxes use. The first visible one owned by the
// setup process is taken, whichever box it is, so callers rely on only one box being open at a
// time.
BOOL CALLBACK find_message_box(HWND window, LPARAM l) {
    auto* search = reinterpret_cast<Search*>(l);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    if (process != search->process || wcscmp(class_name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Each test builds a setup.exe from the engine binary and its own page in a private temp folder,
// optionally runs it, and drives it through window messages. Outcomes are read back from the exit
// code that the script computes.
class WizardRun : public ::testing::Test {
protected:
    // KV_BIN_DIR must name the folder holding korvane.exe and qor.lib. A failed ASSERT here skips
    // the test body.
    void SetUp() override {
        const char* bin = std::getenv("KV_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = windows_path(bin);
        m_engine = read_bytes(m_bin / "korvane.exe");
        ASSERT_FALSE(m_engine.empty());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The folder is named after this test process's id, so concurrent test runs do not share
        // files. remove_all first clears anything a crashed earlier run left behind.
        m_folder = fs::path(temp) / ("kv-wizard-run-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "res");
    }
    // A setup that is still running, because a test failed or timed out, is killed and waited for
    // before the folder is deleted. Otherwise its open files could block remove_all. hProcess is
    // null when nothing was started or when the handles were already closed and reset.
    void TearDown() override {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        fs::remove_all(m_folder);
    }

    // The page as the builder ships it: a binary form converted from its text, and its rules.
    void write_page(std::string_view form_text, const char* rules) {
        auto form = forms::read_text_form(form_text);
        ASSERT_TRUE(form) << form.error();
        // The engine loads the binary form, so the text form is converted the way the builder
        // would convert it. A parse or write error fails the test with the library's message.
        auto bytes = forms::write_binary_form(form.value());
        ASSERT_TRUE(bytes) << bytes.error();
        // Each ofstream here is a temporary, so it is flushed and closed at the end of its
        // statement, before the archive is built.
        std::ofstream(m_folder / "res" / "page.dfm", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        // A null rules argument writes no rules file at all, while an empty string writes an empty
        // one. The damaged-files test depends on this difference.
        if (rules) std::ofstream(m_folder / "res" / "page.dfm.qorf", std::ios::binary) << rules;
    }

    void write_setup(const ScriptFixture& script) {
        // The setup is the engine's bytes with the script payload appended after them.
        std::ofstream(m_folder / "setup.exe", std::ios::binary) << m_engine + script::write_payload(script.payload());
        std::vector<archive::InputItem> items;
        // Every file now in res, whether the form, its rules, or a leftover, is packed into
        // setup.res under its bare file name.
        for (auto const& entry : fs::directory_iterator(m_folder / "res")) {
            auto item = archive::collect_input(entry.path().u16string(), entry.path().filename().u16string());
            items.insert(items.end(), item.begin(), item.end());
        }
        archive::create_archive((m_folder / "setup.res").u16string(), items, archive::WriteOptions{});
        // The engine reads its resource archive through the library beside it.
        fs::copy_file(m_bin / "qor.lib", m_folder / "qor.lib", fs::copy_options::overwrite_existing);
    }

    // The executable path is quoted in case the temp folder contains spaces. CreateProcessW may
    // write into the command buffer, hence the non-const data(). The working directory is the test
    // folder, where setup.res and qor.lib sit.
    void start(const std::wstring& arguments) {
        std::wstring command = L"\"" + (m_folder / "setup.exe").wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, m_folder.wstring().c_str(),
                                   &startup, &m_process));
    }

    // Waits up to 30 seconds. 9998 means the setup was still running, and it is left for TearDown
    // to kill. 9999 remains only if GetExitCodeProcess does not fill in the code. Calling this
    // again after the exit returns the same code, which is why failure messages can call it too.
    DWORD exit_code() {
        if (WaitForSingleObject(m_process.hProcess, 30000) != WAIT_OBJECT_0) return 9998;
        DWORD code = 9999;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    // Polls up to 400 times. The 50 ms wait on the process handle doubles as the pause, so this
    // takes about 20 seconds at most. If the setup exits first, it returns null at once, and the
    // caller prints the exit code, for example 11 for a broken dialog.
    HWND wait_for_page() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            Search search{m_process.dwProcessId, nullptr};
            EnumWindows(find_page, reinterpret_cast<LPARAM>(&search));
            if (search.found) return search.found;
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    // Statements of `script` first, then a page whose outcome becomes the exit code.
    ScriptFixture result_script(ScriptFixture script = ScriptFixture()) {
        // CODE starts at 2, and each matching outcome adds to it. Next gives 10, btnRepair 20,
        // Cancel 30, a confirmed cancel flag 300, and the typed folder 100. Next with C:\Apps\Demo
        // in the edit ends as 2 + 10 + 100 = 112. WIZARD, TYPED and the cancel flag are emptied
        // first, so only this page's result can match. The button name is compared in upper case,
        // as BTNREPAIR shows.
        script.add(u"Set Variable", {u"PRODUCT", u"Korvane Demo"})
            .add(u"Set Variable", {u"NAME", u"World"})
            .add(u"Set Variable", {u"CODE", u"2"})
            .add(u"Set Variable", {u"WIZARD", u""})
            .add(u"Set Variable", {u"TYPED", u""})
            .add(u"Set Variable", {u"ZELK_IsCancelled", u""})
            .add(u"Display Dialog", {u"page", u"WIZARD", u"TRUE"})
            .add(u"If", {u"WIZARD", u"0", u"NEXT"})
            .add(u"Mathematics", {u"$CODE$", u"10", u"0", u"CODE"})
            .add(u"End")
            .add(u"If", {u"WIZARD", u"0", u"BTNREPAIR"})
            .add(u"Mathematics", {u"$CODE$", u"20", u"0", u"CODE"})
            .add(u"End")
            .add(u"If", {u"WIZARD", u"0", u"CANCEL"})
            .add(u"Mathematics", {u"$CODE$", u"30", u"0", u"CODE"})
            .add(u"End")
            .add(u"If", {u"ZELK_IsCancelled", u"0", u"TRUE"})
            .add(u"Mathematics", {u"$CODE$", u"300", u"0", u"CODE"})
            .add(u"End")
            .add(u"If", {u"TYPED", u"0", u"C:\\Apps\\Demo"})
            .add(u"Mathematics", {u"$CODE$", u"100", u"0", u"CODE"})
            .add(u"End")
            .add(u"Terminate with Exit Code", {u"$CODE$"});
        return script;
    }

    // m_process is zeroed, so TearDown can tell from hProcess whether a setup was started.
    fs::path m_bin, m_folder;
    std::string m_engine;
    PROCESS_INFORMATION m_process{};
};

// This test runs in the test process itself, with no setup.exe: the dialog layer loads the page
// straight from res.
TEST_F(WizardRun, page_builds_its_controls_in_process) {
    write_page(k_page, "IF (Shortcut.Checked = True)  THEN  Next.Enabled := False;\r\n");
    wizard::win32::WindowsDialogs platform;
    wizard::DialogLayer dialogs(platform);
    dialogs.InitDialogs((m_folder / "res").u16string());
    try {
        dialogs.LoadDialog(u"0", (m_folder / "res" / "page.dfm").u16string());
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    auto* host = dynamic_cast<wizard::win32::TPoolTemplate*>(dialogs.find(u"0"));
    ASSERT_NE(host, nullptr);
    // The rules come back as one quoted string. The file's single line, with its CR LF ending,
    // turns into the line wrapped in double quotes with no line break.
    EXPECT_EQ(host->Rules(), u"\"IF (Shortcut.Checked = True)  THEN  Next.Enabled := False;\"");
    std::vector<std::u16string> names;
    // controls() lists windows in form order, depth first, so a container's children follow it
    // directly. Banner comes first and Title second, which is why index 1 is checked below.
    for (auto const& control : host->controls()) names.push_back(control.name);
    // The unknown class has no window and is kept aside; everything else has one, containers'
    // children included.
    std::vector<std::u16string> expected{u"Banner", u"Title", u"Greeting", u"Answer", u"Options", u"Shortcut",
                                         u"Line", u"Shapes", u"Back", u"Next", u"Cancel", u"btnRepair", u"Progress"};
    EXPECT_EQ(names, expected);
    ASSERT_EQ(host->unplaced().size(), 1u);
    EXPECT_EQ(host->unplaced()[0].name, "Spare");
    EXPECT_NE(forms::find_property(host->unplaced()[0], "Speed"), nullptr);
    HWND page = reinterpret_cast<HWND>(host->handle());
    RECT client;
    GetClientRect(page, &client);
    // The window's client area must match ClientWidth 420 and ClientHeight 240 from the form, not
    // the outer size.
    EXPECT_EQ(client.right, 420);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_EQ(find_control(page, L"Title"), host->controls()[1].window);
    // Title was declared inside Banner, so its window is a child of the panel rather than of the
    // page.
    EXPECT_EQ(GetParent(find_control(page, L"Title")), find_control(page, L"Banner"));
}

TEST_F(WizardRun, modal_and_non_modal_shows_in_process) {
    write_page(k_page, "");
    wizard::win32::WindowsDialogs platform;
    wizard::DialogLayer dialogs(platform);
    script::TVariableManager store;
    script::Variables variables(store);
    // Variables are attached before BindDialog.
    dialogs.attach(&variables);
    dialogs.InitDialogs((m_folder / "res").u16string() + u"\\");
    dialogs.LoadDialog(u"0", (m_folder / "res" / "page.dfm").u16string());
    dialogs.BindDialog(u"0");
    HWND page = reinterpret_cast<HWND>(dialogs.find(u"0")->handle());

    // Non-modal: the show answers the window at once and leaves it on screen until hidden.
    wizard::ShowResult shown = dialogs.ShowDialog(u"0", wizard::ShowMode::NonModal, false);
    EXPECT_EQ(shown.window, reinterpret_cast<uintptr_t>(page));
    EXPECT_TRUE(IsWindowVisible(page));
    dialogs.HideCurrentDialog();
    EXPECT_FALSE(IsWindowVisible(page));

    // Modal: the show waits until a button decides; here a click already waiting in the queue.
    PostMessageW(find_control(page, L"Back"), BM_CLICK, 0, 0);
    wizard::ShowResult decided = dialogs.ShowDialog(u"0", wizard::ShowMode::Modal, false);
    EXPECT_EQ(decided.code, wizard::k_code_back);
    EXPECT_TRUE(IsWindowVisible(page));  // a modal page stays until the next one replaces it
    dialogs.HideCurrentDialog();
}

TEST_F(WizardRun, silent_run_answers_next_without_a_page) {
    write_page(k_page, "");
    write_setup(result_script());
    // /s runs the script with no page shown. /l= names a trace file, and the path is quoted
    // because it may contain spaces.
    start(L"/s \"/l=" + (m_folder / "trace.txt").wstring() + L"\"");
    DWORD code = exit_code();
    std::string trace = read_bytes(m_folder / "trace.txt");
    // The trace is read as UTF-16 bytes, two per character, and is printed only when the code is
    // not 12.
    EXPECT_EQ(code, 12u) << to_utf8(std::u16string(reinterpret_cast<const char16_t*>(trace.data()), trace.size() / 2));  // 2 + 10 for NEXT; nobody typed
}

TEST_F(WizardRun, typed_text_and_next_reach_the_script) {
    write_page(k_page, "");
    write_setup(result_script());
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    // $PRODUCT$ in the form caption is replaced from the script variable, and the engine appends
    // its own name to the title.
    EXPECT_EQ(window_text(page), L"Install Korvane Demo - Korvane Wizard");
    HWND greeting = find_control(page, L"Greeting");
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(window_text(greeting), L"Hello World, where shall it go?");
    HWND answer = find_control(page, L"Answer");
    ASSERT_NE(answer, nullptr);
    // SendMessageW returns only after the edit holds the text, so the Next click posted afterwards
    // cannot overtake it. The edit's Hint names TYPED as the variable that receives the text.
    SendMessageW(answer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\Apps\\Demo"));
    EXPECT_EQ(find_control(page, L"Spare"), nullptr);  // a class without a window is left off
    screenshot("wizard-page.png");
    HWND next = find_control(page, L"Next");
    ASSERT_NE(next, nullptr);
    PostMessageW(next, BM_CLICK, 0, 0);
    EXPECT_EQ(exit_code(), 112u);  // 2 + 10 for NEXT + 100 for the typed folder
}

TEST_F(WizardRun, a_button_returning_its_name_and_an_untouched_edit) {
    write_page(k_page, "");
    write_setup(result_script());
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    PostMessageW(find_control(page, L"btnRepair"), BM_CLICK, 0, 0);
    // 2 + 20 for BTNREPAIR. The edit was never touched, so TYPED stays empty and the 100 is not
    // added.
    EXPECT_EQ(exit_code(), 22u);
}

TEST_F(WizardRun, cancel_asks_first_and_ends_the_page_once_confirmed) {
    write_page(k_page, "");
    write_setup(result_script());
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    PostMessageW(find_control(page, L"Cancel"), BM_CLICK, 0, 0);
    // A click on Cancel does not end the page straight away. It opens a question box, which is
    // polled for about 20 seconds.
    Search search{m_process.dwProcessId, nullptr};
    for (int attempt = 0; attempt < 400 && !search.found; ++attempt) {
        EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(50);
    }
    ASSERT_NE(search.found, nullptr);
    // Declining leaves the page open; the second click is confirmed.
    PostMessageW(GetDlgItem(search.found, IDNO), BM_CLICK, 0, 0);
    // Waits until the box is destroyed before checking the page. Otherwise the page could be
    // checked while the box is still closing.
    for (int attempt = 0; attempt < 400 && IsWindow(search.found); ++attempt) Sleep(50);
    EXPECT_TRUE(IsWindowVisible(page));
    PostMessageW(find_control(page, L"Cancel"), BM_CLICK, 0, 0);
    search.found = nullptr;
    for (int attempt = 0; attempt < 400 && !search.found; ++attempt) {
        EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(50);
    }
    ASSERT_NE(search.found, nullptr);
    PostMessageW(GetDlgItem(search.found, IDYES), BM_CLICK, 0, 0);
    // Only the second, confirmed cancel ends the page, so the cancel flag adds 300 on top of the
    // 30.
    EXPECT_EQ(exit_code(), 332u);  // 2 + 30 for CANCEL + 300 for the cancelled flag
}

TEST_F(WizardRun, rules_follow_the_user_and_keys_navigate) {
    // Next follows the check box; the arrow keys do what Next and Back do, Escape what Cancel does.
    write_page(k_page, "IF (Shortcut.Checked = True)  THEN  Next.Enabled := False;\r\n"
                       "IF (Shortcut.Checked <> True)  THEN  Next.Enabled := True;\r\n"
                       "IF (Answer.Text = stop)  THEN  Greeting.Caption := Answer.Text;\r\n");
    write_setup(result_script());
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    HWND next = find_control(page, L"Next");
    // The check box starts unchecked, so the first rule has not disabled Next yet.
    EXPECT_TRUE(IsWindowEnabled(next));
    PostMessageW(find_control(page, L"Shortcut"), BM_CLICK, 0, 0);
    // The click is posted, so the rule runs later on the setup's thread. The loop gives it up to
    // about 2 seconds.
    for (int attempt = 0; attempt < 100 && IsWindowEnabled(next); ++attempt) Sleep(20);
    EXPECT_FALSE(IsWindowEnabled(next)) << "the rule disabled Next";
    SendMessageW(find_control(page, L"Answer"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"stop"));
    // This check comes right after the send with no wait, so the third rule must have copied the
    // text into Greeting before SendMessageW returned.
    EXPECT_EQ(window_text(find_control(page, L"Greeting")), L"stop");
    // Right arrow with Next disabled does nothing; Escape asks, and No keeps the page.
    PostMessageW(find_control(page, L"Back"), WM_KEYDOWN, VK_RIGHT, 0);
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(page));
    PostMessageW(find_control(page, L"Back"), WM_KEYDOWN, VK_ESCAPE, 0);
    Search box{m_process.dwProcessId, nullptr};
    for (int attempt = 0; attempt < 400 && !box.found; ++attempt) {
        EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&box));
        if (!box.found) Sleep(50);
    }
    ASSERT_NE(box.found, nullptr) << "Escape asks before cancelling";
    PostMessageW(GetDlgItem(box.found, IDNO), BM_CLICK, 0, 0);
    for (int attempt = 0; attempt < 400 && IsWindow(box.found); ++attempt) Sleep(50);
    EXPECT_TRUE(IsWindowVisible(page));
    // Clicking the check box again unchecks it, and the second rule enables Next again.
    PostMessageW(find_control(page, L"Shortcut"), BM_CLICK, 0, 0);
    for (int attempt = 0; attempt < 100 && !IsWindowEnabled(next); ++attempt) Sleep(20);
    EXPECT_TRUE(IsWindowEnabled(next));
    PostMessageW(find_control(page, L"Back"), WM_KEYDOWN, VK_RIGHT, 0);
    // The exit code is 12 and not 112 because the edit holds "stop", which is not the folder the
    // script compares against.
    EXPECT_EQ(exit_code(), 12u);  // 2 + 10 for NEXT, by the arrow key; the typed text is not the folder
}

TEST_F(WizardRun, message_box_answer_balloon_and_tray) {
    write_page(k_page, "");
    ScriptFixture script;
    script.add(u"Set Variable", {u"CODE", u"0"})
        .add(u"MessageBox", {u"Question", u"Install $WHAT$?", u"1", u"4", u"ANSWER"})
        .add(u"If", {u"ANSWER", u"0", u"NO"})
        .add(u"Mathematics", {u"$CODE$", u"40", u"0", u"CODE"})
        .add(u"End")
        .add(u"MessageBalloon", {u"Hello", u"From the tray", u"0", u"5"})
        .add(u"System Tray", {u"", u"TRUE", u"", u""})
        .add(u"System Tray", {u"", u"", u"", u"TRUE"})
        .add(u"Set Variable", {u"WHAT", u"more"})
        .add(u"MessageBox", {u"Notice", u"Done", u"0", u"1", u"SECOND"})
        .add(u"If", {u"SECOND", u"0", u"OK"})
        .add(u"Mathematics", {u"$CODE$", u"2", u"0", u"CODE"})
        .add(u"End")
        .add(u"Terminate with Exit Code", {u"$CODE$"});
    write_setup(script);
    start(L"");
    // Boxes are found by class, not by their text. The text column only records the expected
    // order, and the button column is the answer given to each box.
    const std::pair<const wchar_t*, int> answers[] = {{L"Install $WHAT$?", IDNO}, {L"Done", IDOK}};
    for (auto const& [text, button] : answers) {
        Search box{m_process.dwProcessId, nullptr};
        for (int attempt = 0; attempt < 400 && !box.found; ++attempt) {
            EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&box));
            if (!box.found) Sleep(50);
        }
        ASSERT_NE(box.found, nullptr) << "exit code " << exit_code();
        screenshot(button == IDNO ? "message-box-question.png" : "message-box-notice.png");
        // GetDlgItem finds the button by its standard command id in the box.
        PostMessageW(GetDlgItem(box.found, button), BM_CLICK, 0, 0);
        for (int attempt = 0; attempt < 400 && IsWindow(box.found); ++attempt) Sleep(50);
    }
    // 40 for answering NO to the first box, plus 2 for OK on the second, gives 42. The balloon and
    // the tray statements run between the two boxes.
    EXPECT_EQ(exit_code(), 42u);  // NO, then OK; the balloon and the tray did not stop the script
}

// The system menu's information entry and the task bar thumbnail button's click open the same
// box, which names the product; the page goes on afterwards.
TEST_F(WizardRun, the_information_box_opens_from_the_system_menu_and_the_thumbnail_button) {
    write_page(k_page, "");
    ScriptFixture product;
    // These statements come before the page, so TITLE and VERSION are already set when the
    // information box is opened.
    product.add(u"Set Variable", {u"TITLE", u"Acme"}).add(u"Set Variable", {u"VERSION", u"2.1"});
    write_setup(result_script(product));
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    // Each pair is a message and its WPARAM, posted straight to the page window, which stands in
    // for the user's menu pick and the thumbnail click.
    const std::pair<UINT, WPARAM> openers[] = {{WM_SYSCOMMAND, 1025}, {WM_COMMAND, MAKEWPARAM(0, 0x1800)}};
    for (auto const& [message, w] : openers) {
        PostMessageW(page, message, w, 0);
        Search box{m_process.dwProcessId, nullptr};
        for (int attempt = 0; attempt < 400 && !box.found; ++attempt) {
            EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&box));
            if (!box.found) Sleep(50);
        }
        ASSERT_NE(box.found, nullptr) << "message " << message;
        wchar_t caption[128] = {}, text[512] = {};
        GetWindowTextW(box.found, caption, 128);
        // Reads the text of the box's message control. rfind with position 0 is a prefix test, so
        // the text must start with "Acme 2.1".
        GetWindowTextW(GetDlgItem(box.found, 0xFFFF), text, 512);
        EXPECT_STREQ(caption, L"Korvane Wizard");
        EXPECT_EQ(std::wstring(text).rfind(L"Acme 2.1", 0), 0u) << text;
        if (message == WM_SYSCOMMAND) screenshot("information-box.png");
        PostMessageW(GetDlgItem(box.found, IDOK), BM_CLICK, 0, 0);
        // The next opener is posted only once this box is gone, so find_message_box cannot pick up
        // the old box again.
        for (int attempt = 0; attempt < 400 && IsWindow(box.found); ++attempt) Sleep(50);
    }
    PostMessageW(find_control(page, L"Next"), BM_CLICK, 0, 0);
    EXPECT_EQ(exit_code(), 12u);  // 2 + 10 for NEXT
}

TEST_F(WizardRun, a_minimised_page_waits_in_the_tray_and_comes_back_on_a_click) {
    write_page(k_page, "");
    ScriptFixture script;
    script.add(u"Set Variable", {u"CODE", u"2"})
        .add(u"Set Variable", {u"WIZARD", u""})
        .add(u"System Tray", {u"", u"TRUE", u"", u""})
        .add(u"Display Dialog", {u"page", u"WIZARD", u"TRUE"})
        .add(u"If", {u"WIZARD", u"0", u"NEXT"})
        .add(u"Mathematics", {u"$CODE$", u"10", u"0", u"CODE"})
        .add(u"End")
        .add(u"Terminate with Exit Code", {u"$CODE$"});
    write_setup(script);
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    // Minimising through the system command hides the page instead of leaving a task bar button,
    // as the poll below expects.
    PostMessageW(page, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    for (int attempt = 0; attempt < 200 && IsWindowVisible(page); ++attempt) Sleep(25);
    EXPECT_FALSE(IsWindowVisible(page)) << "the page left the task bar for the tray";

    // The shell tells the icon's window of the click.
    Search tray{m_process.dwProcessId, L"KorvaneTray"};
    // No visibility check applies here: the tray window is hidden, and find_window_of_class
    // matches it by its class name alone.
    EnumWindows(find_window_of_class, reinterpret_cast<LPARAM>(&tray));
    ASSERT_NE(tray.found, nullptr);
    // The LPARAM carries the mouse message, which is how the shell reports a click on a tray icon.
    PostMessageW(tray.found, WM_APP + 1, 1, WM_LBUTTONUP);
    for (int attempt = 0; attempt < 200 && !IsWindowVisible(page); ++attempt) Sleep(25);
    EXPECT_TRUE(IsWindowVisible(page)) << "a click on the icon brought the page back";
    PostMessageW(find_control(page, L"Next"), BM_CLICK, 0, 0);
    EXPECT_EQ(exit_code(), 12u);
}

TEST_F(WizardRun, a_progress_page_shows_the_worker_and_cancel_stops_it) {
    // A worker that takes a while: packing the system folder, which is stopped long before its end.
    ASSERT_TRUE(fs::exists(m_bin / "qor.lib"));
    // This copy has no overwrite option and relies on the fresh folder from SetUp. write_setup
    // then copies the library again with overwrite.
    fs::copy_file(m_bin / "qor.lib", m_folder / "qor.lib");
    write_page(k_page, "");
    ScriptFixture script;
    // ABORTONERROR set to FALSE lets the script continue after the cancelled compression, so
    // ABORTEDONERROR can be tested.
    script.add(u"Set Variable", {u"ABORTONERROR", u"FALSE"})
        .add(u"Display Dialog", {u"page", u"SHOWN", u"FALSE"})
        .add(u"Compress 7Zip Archive", {u"$TEMPDIR$kv-cancelled.7z", u"", u"C:\\windows\\system32\\*", u"", u"1", u"C:\\windows\\system32\\",
                                        u"", u"", u"TRUE", u"PACKED"})
        .add(u"Hide Dialog")
        .add(u"Set Variable", {u"CODE", u"0"})
        .add(u"If", {u"ABORTEDONERROR", u"0", u"TRUE"})
        .add(u"Mathematics", {u"$CODE$", u"70", u"0", u"CODE"})
        .add(u"End")
        .add(u"Terminate with Exit Code", {u"$CODE$"});
    write_setup(script);
    start(L"");
    HWND page = wait_for_page();
    ASSERT_NE(page, nullptr) << "exit code " << exit_code();
    HWND bar = find_control(page, L"Progress");
    ASSERT_NE(bar, nullptr);
    // The pause gives the worker time to start before the screenshot and the cancel.
    Sleep(1500);
    screenshot("progress-page.png");
    PostMessageW(find_control(page, L"Cancel"), BM_CLICK, 0, 0);
    // The confirmation box is answered with Yes, then the notice that follows is acknowledged with
    // OK. Each box is waited on until it is destroyed before the next is looked for.
    for (const int button : {IDYES, IDOK}) {  // the question, then "Setup cancelled"
        Search box{m_process.dwProcessId, nullptr};
        for (int attempt = 0; attempt < 400 && !box.found; ++attempt) {
            EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&box));
            if (!box.found) Sleep(50);
        }
        ASSERT_NE(box.found, nullptr) << "exit code " << exit_code();
        PostMessageW(GetDlgItem(box.found, button), BM_CLICK, 0, 0);
        for (int attempt = 0; attempt < 400 && IsWindow(box.found); ++attempt) Sleep(50);
    }
    EXPECT_EQ(exit_code(), 70u);  // the worker stopped and the script went on with ABORTEDONERROR
    std::error_code ignored;
    // The partial archive is removed from the system temp folder. The error_code overload keeps
    // the cleanup from throwing when no file was written.
    fs::remove(fs::temp_directory_path() / "kv-cancelled.7z", ignored);
}

TEST_F(WizardRun, missing_or_damaged_dialog_files_end_the_start_with_an_error) {
    struct Case { const char* what; bool damaged_form; const char* rules; };
    const Case cases[] = {
        {"rules file missing", false, nullptr},
        {"form file damaged", true, ""},
    };
    for (auto const& c : cases) {
        // Each case starts with no rules file, so an earlier case's file cannot hide a missing
        // one.
        fs::remove(m_folder / "res" / "page.dfm.qorf");
        write_page(k_page, c.rules);
        // The damaged case replaces the converted form with a few bytes after write_page, so only
        // the form is broken and the rules file exists.
        if (c.damaged_form) std::ofstream(m_folder / "res" / "page.dfm", std::ios::binary) << "TPF0\x05TForm";
        write_setup(result_script());
        start(L"/s");
        // Both cases must end the silent start with 11 and not with the page's normal 12.
        EXPECT_EQ(exit_code(), 11u) << c.what;
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        // The handles are closed and the process info reset, so the next start can reuse m_process
        // and TearDown does not close the same handles twice.
        m_process = {};
    }
}

}  // namespace
}  // namespace kv
