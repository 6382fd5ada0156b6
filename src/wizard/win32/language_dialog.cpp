/*
 * Shows a small modal language chooser without a dialog template. It registers its window class
 * and creates a centred popup holding a picture, a prompt, a drop-down list and OK and Cancel
 * buttons. It then runs its own message loop until the user decides. The window procedure and the
 * loop share a DialogState on show_language_dialog's stack through GWLP_USERDATA; the procedure
 * sets done, and sets answer on OK when an entry is selected. The pointer is cleared before the
 * window is destroyed, so no message after the loop reaches the state.
 */
#include "wizard/win32/language_dialog.h"

#include "base/win32/wide.h"
#include "wizard/preparation.h"
#include "wizard/win32/controls/properties.h"
#include "wizard/win32/picture_bitmap.h"

#include <commctrl.h>
#include <windows.h>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

constexpr wchar_t k_class[] = L"TSetLanguage";
// OK and Cancel use the standard IDOK and IDCANCEL ids, so IsDialogMessage turns Enter and Escape
// into their commands.
constexpr int k_combo_id = 100, k_picture_id = 101, k_prompt_id = 102;
// The client size is in design units; scaled converts it, as it does every child rectangle.
constexpr int k_client_width = 330, k_client_height = 128;

struct DialogState {
    std::optional<size_t> answer;
    bool done = false;
    HBITMAP picture = nullptr;
};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // Commands that arrive before the state pointer is attached go on to DefWindowProc.
        if (!state) break;
        if (LOWORD(w) == IDOK) {
            LRESULT index = SendDlgItemMessageW(window, k_combo_id, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected. The dialog still ends
            // then, but with no answer, as a cancel does.
            if (index >= 0) state->answer = static_cast<size_t>(index);
            state->done = true;
        } else if (LOWORD(w) == IDCANCEL) {
            state->done = true;
        }
        return 0;
    case WM_CLOSE:
        // The close box ends the wait like Cancel, leaving answer empty. Returning 0 keeps
        // DefWindowProc from destroying the window while the loop still runs.
        if (state) state->done = true;
        return 0;
    case DM_GETDEFID:
        // Tells IsDialogMessage that Enter presses OK.
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
        // Static texts draw with a transparent background over the button-face brush, which
        // matches the class background.
        SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        // The owner-drawn picture static fills its background first, then draws the setup picture
        // stretched into the item rectangle. Without a state, only the background shows.
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        if (state) draw_bitmap(item->hDC, state->picture, item->rcItem);
        return TRUE;
    }
    }
    return DefWindowProcW(window, message, w, l);
}

HWND child(HWND parent, const wchar_t* type, const std::u16string& text, DWORD style, int id, RECT r, HFONT font) {
    // r holds left, top, width and height, not a right and bottom corner, because CreateWindowExW
    // takes sizes. Each value is scaled.
    HWND window = CreateWindowExW(0, type, wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, scaled(r.left), scaled(r.top),
                                  scaled(r.right), scaled(r.bottom),
                                  parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return window;
}

}  // namespace

std::optional<size_t> show_language_dialog(const std::vector<std::u16string>& names, size_t preselected,
                                           const LanguageDialogTexts& texts) {
    if (names.empty()) return std::nullopt;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    type.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    type.lpszClassName = k_class;
    // A second call finds the class already registered. That failure is not checked, so the first
    // registration is reused.
    RegisterClassExW(&type);

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
    DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, scaled(k_client_width), scaled(k_client_height)};
    // AdjustWindowRectEx turns the client size into the outer size; the window is then centred on
    // the primary screen.
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    HWND window = CreateWindowExW(ex_style, k_class, wide(texts.caption).c_str(), style,
                                  (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                                  width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return std::nullopt;
    DialogState state;
    // The 32-pixel setup picture becomes a premultiplied bitmap, which is deleted after the loop.
    state.picture = bitmap_of(setup_picture(32));
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    LOGFONTW look{};
    look.lfHeight = scaled(-11);
    look.lfWeight = FW_NORMAL;
    look.lfQuality = CLEARTYPE_QUALITY;
    wcscpy(look.lfFaceName, L"Tahoma");
    HFONT font = CreateFontIndirectW(&look);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    child(window, WC_STATICW, u"", SS_OWNERDRAW, k_picture_id, {16, 16, 32, 32}, font);
    child(window, WC_STATICW, texts.prompt, SS_LEFT, k_prompt_id, {60, 16, 254, 30}, font);
    HWND combo = child(window, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, k_combo_id, {60, 52, 254, 200}, font);
    for (auto const& name : names) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(name).c_str()));
    // A preselected index past the end selects the first entry.
    SendMessageW(combo, CB_SETCURSEL, preselected < names.size() ? preselected : 0, 0);
    child(window, WC_BUTTONW, texts.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, {158, 92, 75, 23}, font);
    child(window, WC_BUTTONW, texts.cancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, {239, 92, 75, 23}, font);

    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(combo);
    MSG message;
    // The loop runs until the procedure sets done. IsDialogMessage handles Tab, Enter and Escape
    // for the dialog.
    while (!state.done) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW answers 0 for WM_QUIT and -1 on error; both end the wait with no answer.
        if (got <= 0) {
            // A quit request ends the wait as a cancel, and stays for the caller's own loop.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The state pointer is cleared first, so messages sent while the window is destroyed find no
    // state.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    DeleteObject(font);
    DeleteObject(state.picture);
    return state.answer;
}

}  // namespace kv::wizard::win32
