// The windows of a setup's start, in this process: the splash and the preparation window with
// their placement and dialog counter, and the language dialog chosen from and cancelled.
#include "wizard/win32/language_dialog.h"
#include "wizard/win32/picture_bitmap.h"
#include "wizard/win32/preparation_windows.h"
#include "win32_fixture.h"

#include <commctrl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace kv {
namespace {

using testing::find_control;
using testing::screenshot;
namespace fs = std::filesystem;

// A plain 24-bit picture of the given size, a gradient so that it looks like a splash.
void write_bitmap(const fs::path& path, int width, int height) {
    // Rows are padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes, rounded to
    // 16, while width 400 gives 1200, already a multiple.
    int row = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // This is the BMP file signature, stored little-endian.
    file.bfType = 0x4D42;
    // A 24-bit picture has no palette, so the pixels start right after the two headers.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(row * height);
    std::string pixels(static_cast<size_t>(row) * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char* p = &pixels[static_cast<size_t>(y) * row + x * 3];
            // The bytes are in blue, green, red order, and rows run bottom-up because biHeight is
            // positive. For y from 0 to height-1, blue stays between 160 and 239.
            p[0] = static_cast<char>(160 + y * 80 / height);
            p[1] = static_cast<char>(90 + x * 60 / width);
            p[2] = static_cast<char>(30);
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    // Streaming the std::string writes all of its bytes, the zero padding included.
    out << pixels;
}

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

class StartupWindows : public testing::Win32Folder {
protected:
    // Both folders end in a backslash, as the preparation windows expect.
    std::u16string engine_folder() const { return folder().u16string() + u"\\"; }
    std::u16string support_folder() const { return (folder() / "res").u16string() + u"\\"; }
    // One instance is reused across cases, so each case closes it before the next show.
    wizard::win32::PreparationWindows windows;
};

TEST_F(StartupWindows, preparation_window_sits_below_the_splash_within_the_screen) {
    int screen_height = GetSystemMetrics(SM_CYSCREEN), screen_width = GetSystemMetrics(SM_CXSCREEN);
    // The expected positions below are worked out for a 1024 x 768 screen.
    ASSERT_EQ(screen_width, 1024) << "run under a 1024 x 768 screen";
    struct Case { int width, height; bool lifted; };
    // For 400x300, the splash top is (768-300)/2 = 234 and the window top is 234+300+25 = 559. For
    // 400x700, the splash top is 34, and 34+700+25 = 759 would leave the screen, so the window is
    // lifted to 768 minus its height minus 45.
    const Case cases[] = {{400, 300, false}, {400, 700, true}};
    for (auto const& c : cases) {
        write_bitmap(folder() / "setup.bmp", c.width, c.height);
        EXPECT_EQ(windows.show(engine_folder(), support_folder(), {}), u"");
        ASSERT_NE(windows.splash(), nullptr);
        RECT splash = window_rect(windows.splash());
        EXPECT_EQ(splash.left, (screen_width - c.width) / 2);
        EXPECT_EQ(splash.top, (screen_height - c.height) / 2);
        EXPECT_EQ(splash.right - splash.left, c.width);
        RECT placed = window_rect(windows.window());
        int height = placed.bottom - placed.top;
        // The splash's left is (1024-400)/2 = 312, and 312+200+50 = 562.
        EXPECT_EQ(placed.left, splash.left + c.width / 2 + 50);  // 562 for the 400 pixel picture
        EXPECT_EQ(placed.top, c.lifted ? screen_height - height - 45 : splash.top + c.height + 25);
        if (!c.lifted) {
            EXPECT_EQ(placed.top, 559);
            screenshot("splash-and-preparation.png");
        }
        windows.close();
        EXPECT_FALSE(IsWindow(windows.window()));
    }
}

TEST_F(StartupWindows, without_a_readable_splash_the_window_is_centred) {
    struct Case { const char* what; const char* bytes; bool noted; };
    // A missing picture produces no note, while a file that cannot be read as a picture produces
    // one.
    const Case cases[] = {{"no setup.bmp", nullptr, false}, {"a setup.bmp that is no picture", "BM not really", true}};
    for (auto const& c : cases) {
        // Removing the file first keeps the previous case's picture from lingering. Removing a
        // file that does not exist just returns false.
        fs::remove(folder() / "setup.bmp");
        if (c.bytes) std::ofstream(folder() / "setup.bmp") << c.bytes;
        std::u16string note = windows.show(engine_folder(), support_folder(), {});
        EXPECT_EQ(!note.empty(), c.noted) << c.what;
        EXPECT_EQ(windows.splash(), nullptr) << c.what;
        RECT placed = window_rect(windows.window());
        EXPECT_EQ(placed.left, (GetSystemMetrics(SM_CXSCREEN) - (placed.right - placed.left)) / 2) << c.what;
        EXPECT_EQ(placed.top, (GetSystemMetrics(SM_CYSCREEN) - (placed.bottom - placed.top)) / 2) << c.what;
        windows.close();
    }
}

TEST_F(StartupWindows, preparation_window_counts_dialogs_and_leaves_its_picture) {
    windows.show(engine_folder(), support_folder(), {u"Demo Setup", u"Preparing..."});
    HWND window = windows.window();
    wchar_t type[32] = {};
    GetClassNameW(window, type, 32);
    EXPECT_STREQ(type, L"TSetupInit");
    EXPECT_EQ(testing::window_text(window), L"Demo Setup");
    EXPECT_EQ(testing::window_text(find_control(window, L"GlowLabel1")), L"Preparing...");
    EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU);  // no border icons
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 369);
    EXPECT_EQ(client.bottom, 89);
    HWND bar = find_control(window, L"ProgressBar");
    windows.count(2, 3);
    // With FALSE, PBM_GETRANGE answers the high limit, which count set to the total of 3.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 3);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 2);
    // The picture written to the support folder is a PNG that Windows reads back.
    std::ifstream in(folder() / "res" / "korvane.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HBITMAP picture = wizard::win32::picture_bitmap(png);
    ASSERT_NE(picture, nullptr);
    SIZE size = wizard::win32::bitmap_size(picture);
    EXPECT_EQ(size.cx, 32);
    EXPECT_EQ(size.cy, 32);
    wizard::glass::Image read = wizard::win32::image_of(picture);
    // The corner pixel must be fully transparent and the centre pixel (row 16, column 16 of a
    // 32-wide image) fully opaque.
    EXPECT_EQ(read.pixels[0].a, 0);
    EXPECT_EQ(read.pixels[16 * 32 + 16].a, 255);
    DeleteObject(picture);
    EXPECT_NE(find_control(window, L"AeroPngImage1"), nullptr);
    windows.close();
}

// What a user does in the language dialog, done from another thread while it waits.
enum class Act { choose_third, accept, cancel, close_box };

// Finds a visible language dialog of any process, polling for about 5 seconds.
HWND wait_for_language_dialog() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (HWND found = FindWindowW(L"TSetLanguage", nullptr); found && IsWindowVisible(found)) return found;
        Sleep(25);
    }
    return nullptr;
}

TEST(LanguageDialog, answers_the_chosen_language_or_nothing_when_cancelled) {
    const std::vector<std::u16string> names{u"English", u"German", u"French"};
    const wizard::win32::LanguageDialogTexts texts{u"Select Setup Language",
                                                   u"Please select the language to use during the installation:", u"&OK",
                                                   u"&Cancel"};
    struct Case { Act act; std::optional<size_t> expected; };
    const Case cases[] = {
        {Act::accept, 1},            // the preselected language
        {Act::choose_third, 2},
        {Act::cancel, std::nullopt},
        {Act::close_box, std::nullopt},
    };
    for (auto const& c : cases) {
        // seen shows that the user thread actually found the dialog, so a case does not pass
        // without the dialog having been shown.
        std::atomic<bool> seen{false};
        std::thread user([&] {
            HWND dialog = wait_for_language_dialog();
            if (!dialog) return;
            seen = true;
            HWND combo = GetDlgItem(dialog, 100);
            // The preselected index 1 must be the current selection before anything is done.
            if (SendMessageW(combo, CB_GETCURSEL, 0, 0) != 1) return;  // leaves the dialog open: the test times out
            if (c.act == Act::choose_third) {
                // The selection change and the later click are both posted to the same thread, so
                // they are handled in that order.
                PostMessageW(combo, CB_SETCURSEL, 2, 0);
                if (c.expected) screenshot("language-dialog.png");
            }
            if (c.act == Act::close_box)
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            else
                PostMessageW(GetDlgItem(dialog, c.act == Act::cancel ? IDCANCEL : IDOK), BM_CLICK, 0, 0);
        });
        // This blocks the test thread while the user thread drives the dialog. The join happens
        // only after the dialog has answered.
        std::optional<size_t> answer = wizard::win32::show_language_dialog(names, 1, texts);
        user.join();
        EXPECT_TRUE(seen);
        EXPECT_EQ(answer, c.expected) << static_cast<int>(c.act);
    }
    // With no languages the call must answer nothing without waiting, since no thread is there to
    // close a dialog.
    EXPECT_EQ(wizard::win32::show_language_dialog({}, 0, texts), std::nullopt);
}

}  // namespace
}  // namespace kv
