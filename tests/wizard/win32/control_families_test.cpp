// Every control family built from a small form in this process and checked through Windows:
// the window class each becomes, its text and its state after binding and after a user's action.
#include "script/variables.h"
#include "script/win32/worker_thread.h"
#include "wizard/dialog_layer.h"
#include "wizard/win32/controls/glass_support.h"
#include "wizard/win32/pool_template.h"
#include "wizard/win32/windows_dialogs.h"
#include "win32_fixture.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <commctrl.h>
#include <richedit.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

namespace kv {
namespace {

using testing::find_control;
using testing::screenshot;
using testing::window_text;

// The page of every control family. The Hint of Volume and Extras names the variable each binds
// to, and the second sheet's caption holds $WHICH$ for binding to replace. Folders, Files, Drives
// and Kinds are linked through FileList and DirList, and ActivePage selects the second tab.
constexpr const char* k_families = R"(object Families: TForm
  BorderStyle = bsDialog
  Caption = 'Every family'
  ClientHeight = 420
  ClientWidth = 640
  object Outline: TShape
    Left = 8
    Top = 8
    Width = 40
    Height = 30
    Shape = stRoundRect
    Brush.Color = clSkyBlue
  end
  object Meter: TGauge
    Tag = 1
    Left = 56
    Top = 8
    Width = 120
    Height = 20
    Progress = 30
  end
  object Tool: TSpeedButton
    Tag = 5
    Left = 184
    Top = 8
    Width = 60
    Height = 24
    Caption = 'Tool'
    Flat = True
  end
  object Picture: TRzBmpButton
    Left = 252
    Top = 8
    Width = 60
    Height = 24
    Caption = 'Bmp'
  end
  object Volume: TTrackBar
    Left = 8
    Top = 44
    Width = 160
    Height = 30
    Hint = 'VOLUME'
    Max = 20
    Position = 5
  end
  object Copies: TEdit
    Left = 184
    Top = 48
    Width = 40
    Height = 21
    Text = '1'
  end
  object CopiesUpDown: TUpDown
    Left = 224
    Top = 48
    Width = 16
    Height = 21
    Associate = Copies
    Max = 9
    Position = 1
  end
  object Spinner: TAnimate
    Left = 252
    Top = 44
    Width = 40
    Height = 30
  end
  object Parts: TTreeView
    Left = 8
    Top = 80
    Width = 150
    Height = 80
  end
  object Extras: TCheckListBox
    Left = 166
    Top = 80
    Width = 150
    Height = 80
    Hint = 'EXTRAS'
    Items.Strings = (
      'Alpha'
      'Beta'
      'Gamma')
  end
  object Pages: TPageControl
    Left = 324
    Top = 8
    Width = 308
    Height = 152
    ActivePage = Second
    object First: TTabSheet
      Caption = 'First'
      object OnFirst: TLabel
        Left = 8
        Top = 8
        Width = 100
        Height = 13
        Caption = 'On the first sheet'
      end
    end
    object Second: TTabSheet
      Caption = 'Second $WHICH$'
      object Notes: TRichEdit
        Left = 4
        Top = 4
        Width = 280
        Height = 90
        Lines.Strings = (
          'Rich text')
      end
    end
  end
  object Page: THtmlViewer
    Tag = 1
    Left = 8
    Top = 168
    Width = 308
    Height = 100
  end
  object Folders: TDirectoryListBox
    Left = 324
    Top = 168
    Width = 150
    Height = 100
    FileList = Files
  end
  object Files: TFileListBox
    Left = 482
    Top = 168
    Width = 150
    Height = 100
  end
  object Drives: TDriveComboBox
    Left = 324
    Top = 276
    Width = 150
    Height = 21
    DirList = Folders
  end
  object Kinds: TFilterComboBox
    Left = 482
    Top = 276
    Width = 150
    Height = 21
    FileList = Files
    Filter = 'Text files (*.txt)|*.txt|All files (*.*)|*.*'
  end
  object ShellTree: TPTShellTree
    Left = 8
    Top = 276
    Width = 150
    Height = 100
  end
  object ShellList: TPTShellList
    Left = 166
    Top = 276
    Width = 150
    Height = 100
  end
  object ShellDrives: TPTShellCombo
    Left = 324
    Top = 304
    Width = 150
    Height = 21
  end
  object Movie: TFlashFrame
    Tag = 1
    Left = 482
    Top = 304
    Width = 150
    Height = 70
  end
  object Backdrop: TRzFormShape
    Left = 324
    Top = 332
    Width = 40
    Height = 40
  end
end
)";

// Hex text that glass_form splices into both PngImage.Data blocks of the glass form.
constexpr const char* k_png = R"(      89504E470D0A1A0A0000000D49484452000000300000003008060000005702F9
      87000000834944415478DAEDD9C1110021084351CBB1FF2AEC6A772C410521F8
      33E33DEF26D01A2184CC8CDEBFD5275B3C05C4A27818C4A3FC1584677177C8CD
      F2E68888F2A608694064F9634486F247086940A6F25B086940C6F24B08000000
      00000000008097017CA7196A18298B6C25586CBDBE5E643B5DEE3E50E64253E2
      4656E64A4988787E57072A729676F0660000000049454E44AE426082)";

// Reads at most 63 characters into a zeroed buffer, so a failed call yields an empty name.
std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Each test gets a fresh folder from Win32Folder; its res subfolder holds the page's form and any
// support files the test writes.
class ControlFamilies : public testing::Win32Folder {
protected:
    // Writes the form with an empty page.dfm.qorf beside it and points the dialog layer at the res
    // folder, with a trailing backslash. It then attaches the variables and loads the form under
    // key. Anything other than a TPoolTemplate under that key throws.
    wizard::win32::TPoolTemplate& load(const char* form_text, const char* key = "0") {
        write_form(folder() / "res" / "page.dfm", form_text);
        std::ofstream(folder() / "res" / "page.dfm.qorf") << "";
        dialogs.InitDialogs((folder() / "res").u16string() + u"\\");
        dialogs.attach(&variables);
        dialogs.LoadDialog(from_utf8(key), (folder() / "res" / "page.dfm").u16string());
        auto* host = dynamic_cast<wizard::win32::TPoolTemplate*>(dialogs.find(from_utf8(key)));
        if (!host) throw std::runtime_error("no host");
        return *host;
    }

    // Members are constructed in declaration order: variables is built on store and dialogs on
    // platform, so each must stay after the one it uses.
    script::TVariableManager store;
    script::Variables variables{store};
    wizard::win32::WindowsDialogs platform;
    wizard::DialogLayer dialogs{platform};
};

TEST_F(ControlFamilies, each_family_has_its_native_window) {
    // Written before the page loads; with page.dfm and page.dfm.qorf these make the five entries
    // counted below.
    std::ofstream(folder() / "res" / "readme.txt") << "read me";
    std::ofstream(folder() / "res" / "notes.log") << "notes";
    std::ofstream(folder() / "res" / "index.htm") << "<html><title>x</title><h1>Welcome</h1><p>Read <b>this</b> and "
                                                     "<a href=\"https://korvane.invalid/\">the site</a>.</p></html>";
    auto& host = load(k_families);
    HWND page = reinterpret_cast<HWND>(host.handle());
    struct Case { const wchar_t* name; const wchar_t* window_class; };
    // Each name is looked up below the page and its class compared without regard to case.
    const Case cases[] = {
        {L"Outline", L"Static"},            {L"Meter", L"Static"},           {L"Tool", L"Button"},
        {L"Picture", L"Button"},            {L"Volume", TRACKBAR_CLASSW},    {L"CopiesUpDown", UPDOWN_CLASSW},
        {L"Spinner", ANIMATE_CLASSW},       {L"Parts", WC_TREEVIEWW},        {L"Extras", WC_LISTVIEWW},
        {L"Pages", WC_TABCONTROLW},         {L"First", L"KorvaneContainer"}, {L"Folders", L"ListBox"},
        {L"Files", L"ListBox"},             {L"Drives", L"ComboBox"},        {L"Kinds", L"ComboBox"},
        {L"ShellTree", WC_TREEVIEWW},       {L"ShellList", WC_LISTVIEWW},    {L"ShellDrives", WC_COMBOBOXEXW},
        {L"Movie", L"Static"},              {L"Backdrop", L"Static"},
    };
    for (auto const& c : cases) {
        HWND window = find_control(page, c.name);
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(lstrcmpiW(class_of(window).c_str(), c.window_class), 0) << c.name << " is " << class_of(window);
    }
    // Notes may be either of two rich edit classes; Page, the HTML view, must use the same one.
    std::wstring rich = class_of(find_control(page, L"Notes"));
    EXPECT_TRUE(lstrcmpiW(rich.c_str(), L"RICHEDIT50W") == 0 || lstrcmpiW(rich.c_str(), L"RichEdit20W") == 0) << rich;
    EXPECT_EQ(class_of(find_control(page, L"Page")), rich);

    // States from the form.
    EXPECT_EQ(SendMessageW(find_control(page, L"Volume"), TBM_GETRANGEMAX, 0, 0), 20);
    // Extras is a list view with one item per line of Items.Strings; Pages has one tab per sheet
    // and the second selected, as ActivePage names it.
    EXPECT_EQ(SendMessageW(find_control(page, L"Extras"), LVM_GETITEMCOUNT, 0, 0), 3);
    HWND tabs = find_control(page, L"Pages");
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    // The sheet of the tab not selected is hidden itself (the page around it may not be shown yet).
    EXPECT_EQ(GetWindowLongW(find_control(page, L"First"), GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(window_text(find_control(page, L"Notes")), L"Rich text");
    // Kinds holds one entry per description and pattern pair of its Filter, and Drives at least
    // one drive.
    EXPECT_EQ(SendMessageW(find_control(page, L"Kinds"), CB_GETCOUNT, 0, 0), 2);
    EXPECT_GE(SendMessageW(find_control(page, L"Drives"), CB_GETCOUNT, 0, 0), 1);
    // The file list shows the dialog's folder: the form, its rules and the three support files.
    HWND files = find_control(page, L"Files");
    EXPECT_EQ(SendMessageW(files, LB_GETCOUNT, 0, 0), 5);

    // Binding fills texts and states from the variables.
    variables.set(u"WHICH", u"sheet", u"Test");
    variables.set(u"VOLUME", u"12", u"Test");
    variables.set(u"EXTRAS", u"beta|Gamma", u"Test");
    dialogs.BindDialog(u"0");
    EXPECT_EQ(SendMessageW(find_control(page, L"Volume"), TBM_GETPOS, 0, 0), 12);
    HWND extras = find_control(page, L"Extras");
    // The state image index sits in bits 12 and up of the item state, and 2 means checked, so
    // items 1 and 2 are checked and item 0 is not.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((SendMessageW(extras, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) >> 12) == 2, i > 0) << "item " << i;
    // The up-down takes Copies as its buddy from Associate.
    EXPECT_EQ(SendMessageW(find_control(page, L"CopiesUpDown"), UDM_GETBUDDY, 0, 0),
              reinterpret_cast<LRESULT>(find_control(page, L"Copies")));
    wchar_t tab_text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = tab_text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(tab_text, L"Second sheet");
    // The view shows index.htm from the support folder as plain text: the heading appears and tags
    // such as <b> do not.
    std::wstring html = window_text(find_control(page, L"Page"));
    EXPECT_NE(html.find(L"Welcome"), std::wstring::npos) << html;
    EXPECT_EQ(html.find(L"<b>"), std::wstring::npos) << html;
    // With no movie file in the folder the frame shows this hint.
    EXPECT_EQ(window_text(find_control(page, L"Movie")), L"Add a movie.swf file to your project to display it here.");
    // A movie in the setup language is found, and the frame says it cannot be played.
    std::ofstream(folder() / "res" / "movie.German.swf") << "FWS";
    variables.set(u"LANGUAGE", u"German", u"Test");
    dialogs.BindDialog(u"0");
    EXPECT_EQ(window_text(find_control(page, L"Movie")), L"Unable to play Flash movie");
    variables.set(u"LANGUAGE", u"", u"Test");
    std::filesystem::remove(folder() / "res" / "movie.German.swf");

    // What the user does: another sheet, another filter, a moved track bar.
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    NMHDR change{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(page, WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
    EXPECT_TRUE(GetWindowLongW(find_control(page, L"First"), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongW(find_control(page, L"Second"), GWL_STYLE) & WS_VISIBLE);
    HWND kinds = find_control(page, L"Kinds");
    // CB_SETCURSEL sends no CBN_SELCHANGE either; after this WM_COMMAND the file list applies the
    // first filter, *.txt.
    SendMessageW(kinds, CB_SETCURSEL, 0, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(kinds), CBN_SELCHANGE), reinterpret_cast<LPARAM>(kinds));
    EXPECT_EQ(SendMessageW(files, LB_GETCOUNT, 0, 0), 1);  // readme.txt
    HWND volume = find_control(page, L"Volume");
    // TBM_SETPOS does not notify; the WM_HSCROLL makes the page write the new position back into
    // VOLUME as text.
    SendMessageW(volume, TBM_SETPOS, TRUE, 7);
    SendMessageW(page, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(volume));
    EXPECT_EQ(variables.get(u"VOLUME"), u"7");

    // Shown only for the screenshot, then hidden again.
    host.show();
    screenshot("control-families.png");
    host.hide();
}

// The HTML view goes to the page a meta refresh names and takes its title; a link to a page
// of the support folder is followed in the view itself.
TEST_F(ControlFamilies, the_html_view_follows_a_refresh_and_its_links) {
    // The refresh URL is percent-encoded: next%20page.htm must reach the file whose name has a
    // space.
    std::ofstream(folder() / "res" / "index.htm") << "<html><meta http-equiv=\"refresh\" content=\"0; url=next%20page.htm\">"
                                                     "<h1>Welcome</h1></html>";
    std::ofstream(folder() / "res" / "next page.htm") << "<html><title>Second page</title><p>Go <a href=\"first.htm\">back</a>"
                                                         "</p></html>";
    std::ofstream(folder() / "res" / "first.htm") << "<html><p>First again</p></html>";
    auto& host = load(k_families);
    HWND page = reinterpret_cast<HWND>(host.handle());
    HWND html = find_control(page, L"Page");
    dialogs.BindDialog(u"0");
    EXPECT_NE(window_text(html).find(L"Welcome"), std::wstring::npos);
    MSG message;
    // The refresh does not finish inside BindDialog, so this thread's messages are pumped until
    // the second page's text appears, for at most 200 turns of 25 ms (5 s).
    for (int turn = 0; turn < 200 && window_text(html).find(L"Go back") == std::wstring::npos; ++turn) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(25);
    }
    ASSERT_NE(window_text(html).find(L"Go back"), std::wstring::npos) << window_text(html);
    // The top-level window's caption takes the title of the page shown.
    EXPECT_EQ(window_text(GetAncestor(html, GA_ROOT)), L"Second page");

    // A synthetic EN_LINK goes to the view's parent as a user's click would. Its range 3 to 4
    // falls on the "b" of "Go back".
    ENLINK click{};
    click.nmhdr = {html, static_cast<UINT_PTR>(GetDlgCtrlID(html)), static_cast<UINT>(EN_LINK)};
    click.msg = WM_LBUTTONUP;
    click.chrg = {3, 4};  // "back"
    SendMessageW(GetParent(html), WM_NOTIFY, click.nmhdr.idFrom, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(window_text(html), L"First again");

    // The next binding starts with the page that refreshed, which refreshes again.
    dialogs.BindDialog(u"0");
    EXPECT_NE(window_text(html).find(L"Welcome"), std::wstring::npos);
}

constexpr const char* k_glass_head = R"(object Glassy: TForm
  BorderStyle = bsDialog
  Caption = 'Glass'
  ClientHeight = 200
  ClientWidth = 400
  Color = clWindow
)";

constexpr const char* k_glass_body = R"(  object Typed: TEdit
    Left = 100
    Top = 170
    Width = 100
    Height = 21
  end
  object Glass: TVistaGlass
    GlassEnabled = True
    GlassTop = 60
  end
  object Heading: TGlowLabel
    Left = 50
    Top = 10
    Width = 309
    Height = 45
    Caption = 'Glowing heading'
    Glow = True
    GlowSize = 10
  end
  object Fixed: TGlowLabel
    Left = 70
    Top = 100
    Width = 200
    Height = 40
    AutoSize = False
    Caption = 'Fixed bounds'
    Glow = True
  end
  object Go: TAeroButton
    Tag = 1
    Left = 300
    Top = 160
    Width = 80
    Height = 25
    Caption = '&Go'
  end
  object Back: TAeroBackButton
    Tag = 2
    Left = 8
    Top = 12
  end
  object Stamp: TAeroPngImage
    Left = 300
    Top = 80
    PngImage.Data = {
@PNG@}
  end
  object Round: TAeroPngButton
    Tag = 1
    Left = 8
    Top = 140
    PngImage.Data = {
@PNG@}
  end
end
)";

// Replaces every five-character @PNG@ in the body with k_png, which holds no @PNG@, so the loop
// ends. extra_form_lines go between the head and the first child, where they read as properties of
// the form itself.
std::string glass_form(const char* extra_form_lines) {
    std::string body = k_glass_body;
    for (size_t at; (at = body.find("@PNG@")) != std::string::npos;) body.replace(at, 5, k_png);
    return std::string(k_glass_head) + extra_form_lines + body;
}

TEST_F(ControlFamilies, glass_controls_size_themselves_and_keep_their_states) {
    auto& host = load(glass_form("").c_str());
    HWND page = reinterpret_cast<HWND>(host.handle());
    // GlassEnabled and GlassTop of the TVistaGlass component reach the host's glass state.
    EXPECT_TRUE(host.glass().enabled);
    EXPECT_EQ(host.glass().top, 60);
    // Switching glass on double-buffers the edit read before the switch, not the owner-drawn button.
    EXPECT_TRUE(GetWindowLongW(find_control(page, L"Typed"), GWL_EXSTYLE) & WS_EX_COMPOSITED);
    EXPECT_FALSE(GetWindowLongW(find_control(page, L"Go"), GWL_EXSTYLE) & WS_EX_COMPOSITED);

    struct Size { const wchar_t* name; int width, height; };
    const Size sizes[] = {
        {L"Stamp", 48, 48},  // the image takes its picture's size
        {L"Round", 52, 52},  // the button 2 pixels more on each side
        {L"Back", 34, 34},   // our 30 pixel back arrow at 96 dpi
        {L"Fixed", 200, 40}, // not auto-sized: the stored bounds
    };
    for (auto const& s : sizes) {
        RECT r;
        GetWindowRect(find_control(page, s.name), &r);
        EXPECT_EQ(r.right - r.left, s.width) << s.name;
        EXPECT_EQ(r.bottom - r.top, s.height) << s.name;
    }
    // The auto-sized glowing label: its text's height plus 6 pixels above and below, at the
    // stored top-left corner (which already held the glow).
    HWND heading = find_control(page, L"Heading");
    // The label is measured with its own font from WM_GETFONT, and the old font is put back before
    // the DC is released. The width may differ by one pixel from the extent plus 12.
    HDC dc = GetDC(heading);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(heading, WM_GETFONT, 0, 0)));
    SIZE text;
    GetTextExtentPoint32W(dc, L"Glowing heading", 15, &text);
    SelectObject(dc, old);
    ReleaseDC(heading, dc);
    RECT r;
    GetWindowRect(heading, &r);
    // Turns the screen rectangle into the page's client coordinates so it can be compared with the
    // form's Left and Top.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom - r.top, text.cy + 12);
    EXPECT_NEAR(r.right - r.left, text.cx + 12, 1);

    // The Aero button is a standard Button drawn by its owner.
    EXPECT_EQ(class_of(find_control(page, L"Go")), L"Button");
    EXPECT_EQ(GetWindowLongW(find_control(page, L"Go"), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    host.show();
    dialogs.BindDialog(u"0");
    // Without composition (as under Wine) a line marks the edge of the glass; binding again adds
    // no second one.
    dialogs.BindDialog(u"0");
    // The edge line is a control of that name added to the host. It lies at GlassTop 60, one pixel
    // high and as wide as the 400-pixel client area.
    HWND line = find_control(page, L"ZelkSmartShape");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::count_if(host.controls().begin(), host.controls().end(),
                            [](const auto& c) { return c.name == u"ZelkSmartShape"; }),
              1);
    GetWindowRect(line, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.bottom - r.top, 1);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_TRUE(IsWindowVisible(line));
    // An image button clicks only when the mouse is released inside it.
    HWND round = find_control(page, L"Round");
    // Each click check starts from an undecided result. In this form Tag 1 buttons answer Next and
    // the Tag 2 back button answers Back.
    host.reset_modal_result();
    // Pressed inside, dragged out to x = 200 and released there: no click.
    SendMessageW(round, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(round, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 10));
    SendMessageW(round, WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
    EXPECT_EQ(host.modal_result(), wizard::k_undecided);
    // This press leaves and comes back to (12, 12) before release, which counts as a click.
    SendMessageW(round, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(round, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 10));
    SendMessageW(round, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(12, 12));
    SendMessageW(round, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
    EXPECT_EQ(host.modal_result(), wizard::k_code_next);
    // Enter on the back button answers Back at once.
    host.reset_modal_result();
    SendMessageW(find_control(page, L"Back"), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(host.modal_result(), wizard::k_code_back);
    host.reset_modal_result();
    SendMessageW(find_control(page, L"Go"), BM_CLICK, 0, 0);
    EXPECT_EQ(host.modal_result(), wizard::k_code_next);
    screenshot("glass-controls.png");
    host.hide();
}

TEST_F(ControlFamilies, a_form_with_tag_1_keeps_its_frame_when_the_switch_is_set) {
    // The one extra line, Tag = 1, goes on the form itself.
    auto& host = load(glass_form("  Tag = 1\n").c_str());
    EXPECT_FALSE(host.glass().enabled);
    HWND page = reinterpret_cast<HWND>(host.handle());
    EXPECT_FALSE(GetWindowLongW(find_control(page, L"Typed"), GWL_EXSTYLE) & WS_EX_COMPOSITED);
}

// Wine has no desktop composition: the page is made as on a system with glass and visual styles
// whose composition is off, and the system's own answer comes back afterwards.
class ForcedGlassSupport {
public:
    // Forces the answer for this object's lifetime; the destructor gives the system's answer back
    // even when an assertion ends the test early.
    explicit ForcedGlassSupport(wizard::glass::GlassSupport support) { wizard::win32::force_glass_support(support); }
    ~ForcedGlassSupport() { wizard::win32::force_glass_support(std::nullopt); }
};

constexpr const char* k_single_border_glass = R"(object Single: TForm
  BorderStyle = bsSingle
  Caption = 'Single border'
  ClientHeight = 200
  ClientWidth = 400
  Color = clWindow
  GlassFrame.Enabled = True
  GlassFrame.Top = 60
  object Heading: TGlowLabel
    Left = 16
    Top = 12
    Caption = 'A sizeable frame stands in for glass'
    Glow = True
  end
  object Go: TAeroButton
    Tag = 1
    Left = 300
    Top = 160
    Width = 80
    Height = 25
    Caption = '&Next'
  end
end
)";

TEST_F(ControlFamilies, without_composition_a_single_border_becomes_sizeable_and_refuses_to_resize) {
    ForcedGlassSupport styled(wizard::glass::GlassSupport::without_composition);
    // A bsSingle form with GlassFrame enabled and an edge line at 60.
    auto& host = load(k_single_border_glass);
    HWND page = reinterpret_cast<HWND>(host.handle());
    // Freshly loaded, the page has no sizing frame; binding adds it.
    EXPECT_FALSE(GetWindowLongW(page, GWL_STYLE) & WS_THICKFRAME);
    RECT made;
    GetWindowRect(page, &made);
    host.show();
    dialogs.BindDialog(u"0");
    dialogs.BindDialog(u"0");  // binding again changes the frame no further
    EXPECT_TRUE(GetWindowLongW(page, GWL_STYLE) & WS_THICKFRAME);
    RECT bound;
    GetWindowRect(page, &bound);
    EXPECT_EQ(bound.left, made.left);
    EXPECT_EQ(bound.top, made.top);
    // After binding the window keeps its corner and grows by 10 in width and height; the second
    // bind adds no further 10.
    EXPECT_EQ(bound.right - bound.left, made.right - made.left + 10);
    EXPECT_EQ(bound.bottom - bound.top, made.bottom - made.top + 10);

    // Neither a program nor the frame's edges resize it; it still moves.
    MoveWindow(page, bound.left + 5, bound.top + 5, 800, 600, TRUE);
    RECT moved;
    GetWindowRect(page, &moved);
    EXPECT_EQ(moved.left, bound.left + 5);
    EXPECT_EQ(moved.right - moved.left, bound.right - bound.left);
    EXPECT_EQ(moved.bottom - moved.top, bound.bottom - bound.top);
    // One pixel inside the right edge, halfway down. A sizeable frame would answer HTRIGHT there;
    // this page answers HTBORDER, so dragging the edge does not resize it.
    LPARAM right_edge = MAKELPARAM(moved.right - 1, (moved.top + moved.bottom) / 2);
    EXPECT_EQ(SendMessageW(page, WM_NCHITTEST, 0, right_edge), HTBORDER);
    EXPECT_NE(find_control(page, L"ZelkSmartShape"), nullptr);
    screenshot("glass-sizeable-border.png");
    host.hide();
}

// The page the worker test drives: Status and Bar show ZELK_thProgressText and ZELK_thProgress,
// and Stop is the Cancel control.
constexpr const char* k_progress_page = R"(object Progress: TForm
  BorderStyle = bsDialog
  Caption = 'Installing'
  ClientHeight = 120
  ClientWidth = 360
  object Status: TStaticText
    Tag = 1
    Left = 16
    Top = 16
    Width = 320
    Height = 17
    Caption = 'Preparing'
  end
  object Bar: TProgressBar
    Tag = 1
    Left = 16
    Top = 40
    Width = 328
    Height = 17
  end
  object Stop: TButton
    Tag = 3
    Left = 264
    Top = 80
    Width = 80
    Height = 25
    Caption = 'Cancel'
  end
end
)";

// A visible window of class #32770 (a message box) of this process, or none.
HWND own_message_box() {
    // Walks the top-level #32770 windows, each search starting after the last one found, and
    // passes over any of another process or not visible.
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); window;
         window = FindWindowExW(nullptr, window, L"#32770", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

TEST_F(ControlFamilies, a_progress_page_starts_its_worker_from_its_timer_and_a_cancel_ends_it) {
    auto& host = load(k_progress_page);
    HWND page = reinterpret_cast<HWND>(host.handle());
    HWND bar = find_control(page, L"Bar"), status = find_control(page, L"Status"), stop = find_control(page, L"Stop");
    // Bound and shown non-modally, so this thread goes on to start the worker.
    dialogs.BindDialog(u"0");
    dialogs.ShowDialog(u"0", wizard::ShowMode::NonModal, false);

    // The user waits for the worker's progress on the page, then cancels and confirms.
    std::atomic<bool> user_done = false;
    LRESULT position_seen = -1;
    std::wstring text_seen;
    std::thread user([&] {
        // Waits up to 200 turns of 50 ms (10 s) for 40. SendMessageW from this thread waits until
        // the page's thread handles the message, which happens only while that thread pumps
        // messages.
        for (int turn = 0; turn < 200 && SendMessageW(bar, PBM_GETPOS, 0, 0) != 40; ++turn) Sleep(50);
        position_seen = SendMessageW(bar, PBM_GETPOS, 0, 0);
        text_seen = window_text(status);
        // Posted rather than sent, so this thread does not wait while the page's thread handles
        // the click and raises its question.
        PostMessageW(stop, BM_CLICK, 0, 0);
        for (int turn = 0; turn < 200; ++turn) {
            if (HWND question = own_message_box()) {
                // Yes in the confirmation box, posted so the box's own thread runs the click.
                PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
                break;
            }
            Sleep(50);
        }
        user_done = true;
    });
    std::u16string cancel_seen;
    // The first function is the work. It publishes range, position and text through ZELK_th*
    // variables, then waits up to 400 turns of 25 ms for the page to set ZELK_thCancelled. The
    // second function starts that work on a worker thread.
    dialogs.run_page_worker(
        [&] {
            store.add(u"ZELK_thMin", u"0");
            store.add(u"ZELK_thMax", u"100");
            store.add(u"ZELK_thProgress", u"40");
            store.add(u"ZELK_thProgressText", u"Copying files");
            // The page publishes the user's cancel; the wait for it is bounded.
            for (int turn = 0; turn < 400 && store.get(u"ZELK_thCancelled") != u"TRUE"; ++turn) Sleep(25);
            cancel_seen = store.get(u"ZELK_thCancelled");
        },
        [](std::function<void()> work) { return script::win32::start_message_waiting_worker(std::move(work), [] {}); });
    // The user's thread may still be asking the page something.
    MSG message;
    // The user thread may still be blocked in a SendMessageW to the page, which only this thread
    // can answer. Pumping until user_done keeps join from waiting forever.
    for (int turn = 0; turn < 400 && !user_done; ++turn) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(25);
    }
    user.join();

    // position_seen and text_seen were written by the user thread; join orders those writes before
    // these reads.
    EXPECT_EQ(position_seen, 40);
    EXPECT_EQ(text_seen, L"Copying files");
    EXPECT_EQ(cancel_seen, u"TRUE");
    // Besides the cancel the worker saw, the store records that the worker finished and that the
    // run was cancelled.
    EXPECT_EQ(store.get(u"ZELK_thFinished"), u"TRUE");
    EXPECT_EQ(store.get(u"ZELK_IsCancelled"), u"TRUE");
    // The cancel went to the worker: the page stays up, its Cancel control spent.
    EXPECT_FALSE(IsWindowEnabled(stop));
    EXPECT_TRUE(IsWindowVisible(page));
    screenshot("progress-worker-cancelled.png");
    dialogs.HideCurrentDialog();
}

}  // namespace
}  // namespace kv
