// Korvane Demo: the program the example setup installs. A window that shows a ".kvdemo" file
// (opened from the command line, from Explorer through the file type, or with File > Open),
// the greeting from its settings file, and an About box with its version.
#include "resource.h"

#include <windows.h>
#include <commdlg.h>

#include <string>

namespace {

// The read-only edit control that fills the main window; it is created in WM_CREATE and used by
// show_file and WM_SIZE.
HWND g_text = nullptr;

// Returns the file's text decoded as UTF-8, or a line naming the path when the file cannot be
// opened.
std::wstring read_text_file(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"Cannot open " + path;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // Appending stops once 1 MiB has been gathered, so at most 1 MiB plus one 4096-byte buffer is
    // kept.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0 && bytes.size() < (1u << 20))
        bytes.append(buffer, got);
    CloseHandle(file);
    // The first call only measures the UTF-16 length, and the second fills a string of that size;
    // an empty file gives an empty text.
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

// The greeting of the settings file beside the program.
std::wstring greeting() {
    // Takes the program's own path, cuts it after the last backslash and reads settings.ini in
    // that folder.
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring settings(path, length);
    settings = settings.substr(0, settings.rfind(L'\\') + 1) + L"settings.ini";
    wchar_t text[256] = {};
    // The default text is used when the file or key is absent, and a longer greeting is cut to 255
    // characters.
    GetPrivateProfileStringW(L"Demo", L"Greeting", L"Hello from Korvane Demo.", text, 256, settings.c_str());
    return text;
}

// Puts the file's text, or the open error, in the edit control and the path in the title bar.
void show_file(HWND window, const std::wstring& path) {
    SetWindowTextW(g_text, read_text_file(path).c_str());
    SetWindowTextW(window, (L"Korvane Demo - " + path).c_str());
}

// Shows the Open dialog; only an existing file is accepted, and cancelling changes nothing.
void open_file(HWND window) {
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    // The filter is made of description and pattern pairs separated by nulls, and the literal's
    // own terminator adds the closing second null.
    dialog.lpstrFilter = L"Demo files (*.kvdemo)\0*.kvdemo\0All files\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_FILEMUSTEXIST;
    if (GetOpenFileNameW(&dialog)) show_file(window, path);
}

// Fills in the version when the About box opens and closes it on OK or Cancel; TRUE marks the
// message as handled.
INT_PTR CALLBACK about_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, L"Version " KVDEMO_VERSION_TEXT);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        // The greeting is the first text and is replaced once a file is shown; the zero size is
        // corrected by WM_SIZE.
        g_text = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", greeting().c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0, 0, 0, window,
                                 nullptr, nullptr, nullptr);
        SendMessageW(g_text, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        return 0;
    case WM_SIZE:
        // lparam carries the new client width and height, so the edit control fills the whole
        // client area.
        MoveWindow(g_text, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDM_OPEN: open_file(window); return 0;
        case IDM_EXIT: DestroyWindow(window); return 0;
        case IDM_ABOUT:
            DialogBoxW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), window, about_procedure);
            return 0;
        }
        // Other commands go on to DefWindowProcW.
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int show) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = L"KorvaneDemo";
    window_class.lpszMenuName = MAKEINTRESOURCEW(IDM_MAIN);
    RegisterClassW(&window_class);
    HWND window = CreateWindowW(L"KorvaneDemo", L"Korvane Demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 560,
                                380, nullptr, nullptr, instance, nullptr);
    std::wstring file = command_line;
    // A quoted command line is cut to the text between the first two quotes, and without a closing
    // quote the rest of the line is taken. An unquoted line is used whole, spaces included.
    if (file.size() >= 2 && file.front() == L'"') file = file.substr(1, file.find(L'"', 1) - 1);
    // The file is loaded before the window is shown, so the window opens with its content in
    // place.
    if (!file.empty()) show_file(window, file);
    ShowWindow(window, show);
    // Ctrl+O sends IDM_OPEN, the same command as File > Open.
    ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'O', IDM_OPEN}};
    HACCEL accelerators = CreateAcceleratorTableW(keys, 1);
    MSG message;
    // GetMessageW returns -1 on error, so the > 0 test ends the loop on an error as well as on
    // WM_QUIT.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Accelerator keys are handled before normal translation and dispatch.
        if (TranslateAcceleratorW(window, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
