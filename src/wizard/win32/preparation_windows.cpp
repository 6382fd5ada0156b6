/*
 * Puts up an optional splash bitmap and the preparation window that shows progress while a setup
 * gets ready, and tears both down again. show() reads setup.bmp from the engine folder into
 * m_picture and registers a popup class whose paint procedure copies the bitmap stored in the
 * window's user data. It centres that popup on the screen, builds the preparation form from a PNG
 * it also writes to the support folder, and places the form next to the splash bounds. count()
 * feeds the form's progress bar. close(), also run by the destructor, releases the form, the
 * splash window and the bitmap in that order, so the bitmap outlives the window that paints it.
 */
#include "wizard/win32/preparation_windows.h"

#include "base/files.h"
#include "base/text.h"
#include "base/win32/wide.h"
#include "wizard/png_encoder.h"
#include "wizard/preparation.h"
#include "wizard/win32/controls/glass_support.h"
#include "wizard/win32/picture_bitmap.h"

#include <commctrl.h>


namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// Paints the splash by copying the bitmap, whose handle show() stored in GWLP_USERDATA, through a
// memory DC to the window's top-left corner at the bitmap's own size. The old object is selected
// back before DeleteDC so the bitmap is not left selected in a deleted DC; every other message
// goes to the default procedure.
LRESULT CALLBACK splash_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(window, GWLP_USERDATA));
        SIZE size = bitmap_size(picture);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// The full primary screen in pixels, not the work area; it serves both to centre the splash and as
// the bounds for placing the preparation window.
Rect screen_rect() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace

PreparationWindows::~PreparationWindows() { close(); }

std::u16string PreparationWindows::show(std::u16string_view engine_folder, std::u16string_view support_folder,
                                        const PreparationTexts& texts) {
    std::u16string note;
    Rect screen = screen_rect();
    std::optional<Rect> splash_bounds;
    std::u16string picture_path = std::u16string(engine_folder) + u"setup.bmp";
    // A missing setup.bmp means no splash and an empty note; only bytes that are read but fail to
    // decode produce a note.
    if (std::optional<std::string> bytes = read_file_bytes(picture_path)) {
        m_picture = picture_bitmap(*bytes);
        if (!m_picture) {
            // A damaged splash picture costs the splash, not the setup.
            note = u"setup.bmp cannot be read as a picture; no splash is shown";
        } else {
            WNDCLASSEXW type{};
            type.cbSize = sizeof type;
            type.lpfnWndProc = splash_procedure;
            type.hInstance = GetModuleHandleW(nullptr);
            type.hCursor = LoadCursorW(nullptr, IDC_WAIT);
            type.lpszClassName = k_splash_class;
            // The result is not checked, so a class left registered by an earlier call still
            // serves CreateWindowExW.
            RegisterClassExW(&type);
            SIZE size = bitmap_size(m_picture);
            // Centres the bitmap: on a 1920x1080 screen a 600x400 picture sits at left 660, top
            // 340; a picture larger than the screen gets negative coordinates.
            Rect bounds{(screen.width - size.cx) / 2, (screen.height - size.cy) / 2, size.cx, size.cy};
            m_splash = CreateWindowExW(WS_EX_TOOLWINDOW, k_splash_class, L"", WS_POPUP, bounds.left, bounds.top, bounds.width,
                                       bounds.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            if (m_splash) {
                // The handle must be stored before the first paint, which UpdateWindow forces just
                // below; the window only refers to the bitmap, and close() deletes it after
                // destroying the window.
                SetWindowLongPtrW(m_splash, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_picture));
                ShowWindow(m_splash, SW_SHOWNOACTIVATE);
                UpdateWindow(m_splash);
                // Only a splash that was really created takes part in placing the preparation
                // window; otherwise place_preparation receives an empty optional.
                splash_bounds = bounds;
            }
        }
    }

    // The same PNG bytes serve both the support file and the form, so they are encoded once.
    std::string png = encode_png(setup_picture(32));
    // The picture lives on in the support folder with the other support files.
    (void)write_file_bytes(std::u16string(support_folder) + u"korvane.png", png);
    m_window = std::make_unique<TPoolTemplate>(preparation_form(texts.caption, texts.notice, png), u"TSetupInit", u"",
                                               k_preparation_class);
    // The form must exist before it is placed, since its own width and height decide where
    // place_preparation puts it.
    Rect own = m_window->bounds();
    Rect placed = place_preparation(splash_bounds, own.width, own.height, screen.width, screen.height);
    m_window->move_to(placed.left, placed.top);
    HWND window = this->window();
    // On these systems the window is made layered and drawn at alpha 224 of 255, about 88% opaque.
    if (windows_8_or_later()) {
        SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
        SetLayeredWindowAttributes(window, 0, 224, LWA_ALPHA);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return note;
}

// Does nothing before show() or after close(). Each control named ProgressBar gets the range
// 0..total and the position loaded, so 3 of 12 fills a quarter; UpdateWindow then repaints at once
// instead of waiting for the message loop.
void PreparationWindows::count(size_t loaded, size_t total) {
    if (!m_window) return;
    for (auto const& control : m_window->controls())
        if (control.name == u"ProgressBar") {
            SendMessageW(control.window, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
            SendMessageW(control.window, PBM_SETPOS, static_cast<WPARAM>(loaded), 0);
        }
    UpdateWindow(window());
}

// Each handle is nulled after its release, so a second call, such as the destructor's after an
// explicit close(), does nothing more.
void PreparationWindows::close() {
    m_window.reset();
    if (m_splash) DestroyWindow(m_splash);
    m_splash = nullptr;
    if (m_picture) DeleteObject(m_picture);
    m_picture = nullptr;
}

}  // namespace kv::wizard::win32
