// The glass-aware controls: the glass switch, the glowing label, the owner-drawn push button,
// the image buttons (the back button among them) and the image. Their rules live in
// wizard/glass.h; here they meet Windows. Under composition they draw with the theme's
// composited text; without it they paint flat, on the caption colour where they touch glass.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/glass_support.h"
#include "wizard/win32/controls/properties.h"
#include "wizard/win32/picture_bitmap.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// Window class of both image-button kinds. register_image_button_class registers it and
// create_image_button makes windows of it.
constexpr wchar_t k_image_button_class[] = L"TAeroPngButton";

// Fills area with the colour background_of picks for the control. The brush is made and deleted on
// each call.
void fill_background(HDC dc, const RECT& area, HWND control, ControlHost& host) {
    HBRUSH brush = CreateSolidBrush(background_of(control, host));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// ---- the glass switch ----

struct GlassSwitch : ControlState {
    // GlassEnabled as the form gives it; it reaches the frame only when the form's tag allows.
    bool enabled = false;
};

// The switch has no window of its own on Windows; a hidden one carries its name for drivers.
void create_vista_glass(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    // Hidden and sized 0 by 0, so the window exists but takes no room and never shows.
    plan.style &= ~static_cast<DWORD>(WS_VISIBLE);
    plan.width = plan.height = 0;
    auto state = std::make_unique<GlassSwitch>();
    glass::Frame& frame = args.host.glass_frame();
    // Margins and the sheet flag written while loading are applied once the form is read.
    frame.left = value_of(c, "GlassLeft") ? scaled(int_of(c, "GlassLeft", 0)) : frame.left;
    frame.top = value_of(c, "GlassTop") ? scaled(int_of(c, "GlassTop", 0)) : frame.top;
    frame.right = value_of(c, "GlassRight") ? scaled(int_of(c, "GlassRight", 0)) : frame.right;
    frame.bottom = value_of(c, "GlassBottom") ? scaled(int_of(c, "GlassBottom", 0)) : frame.bottom;
    frame.sheet = bool_of(c, "SheetofGlass", frame.sheet);
    state->enabled = bool_of(c, "GlassEnabled", false);
    // A form with Tag 1 keeps its frame and its controls' buffering as they are.
    if (args.host.form_tag() != 1 && value_of(c, "GlassEnabled")) {
        frame.enabled = state->enabled;
        // The controls read so far that draw through the system are composited (double-buffered)
        // exactly while glass is on, so that they do not flicker over it.
        for (auto const& other : args.host.all_controls()) {
            // Skips controls without a window and types glass::buffered_with_glass does not name.
            if (!other.window || !glass::buffered_with_glass(other.type->name)) continue;
            LONG ex_style = GetWindowLongW(other.window, GWL_EXSTYLE);
            // The style is added when glass is on and removed when off, so a later switch with the
            // opposite value undoes an earlier one.
            SetWindowLongW(other.window, GWL_EXSTYLE, state->enabled ? ex_style | WS_EX_COMPOSITED : ex_style & ~WS_EX_COMPOSITED);
        }
    }
    control.state = std::move(state);
    create_control_window(control, args, plan);
    // Runs after the frame values and the window are in place.
    args.host.glass_changed();
}

// ---- the glowing label ----

struct GlowState : ControlState {
    glass::GlowLabel model;
    glass::Alignment alignment = glass::Alignment::left;
    glass::Layout layout = glass::Layout::top;
    bool word_wrap = false;
    // The font used to measure and draw: the form's font, or a bold copy when own_font is set.
    HFONT font = nullptr;
    bool own_font = false;
    // Deletes only the bold copy; the form's font is not freed here.
    ~GlowState() override {
        if (own_font) DeleteObject(font);
    }
};

// Returns the text's width and height as DrawTextW would lay it out. Without word wrap the
// rectangle starts 0 wide and DT_CALCRECT grows it to one line. With it the width stays and only
// the height grows. Empty text is measured as a space, so an empty label keeps one line's height.
std::pair<int, int> measure(HWND window, HFONT font, std::u16string_view text, int width, bool word_wrap) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    RECT area{0, 0, word_wrap ? width : 0, 0};
    std::wstring wide_text = wide(text.empty() ? u" " : text);
    DrawTextW(dc, wide_text.c_str(), -1, &area, DT_CALCRECT | DT_EXPANDTABS | (word_wrap ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return {area.right - area.left, area.bottom - area.top};
}

void place_glow_label(Control& control, const std::u16string& text) {
    auto* state = control.state_as<GlowState>();
    // Room the glow takes on each side, so the text wraps inside it. For example, bounds 200 wide
    // with an extent of 10 wrap at 200 - 2 * 10 = 180.
    int extent = glass::glow_extent(state->model.glow, state->model.glow_size);
    std::optional<std::pair<int, int>> measured;
    // Only auto-sized labels are measured; otherwise adjust_glow_bounds receives no measurement.
    if (state->model.auto_size)
        measured = measure(control.window, state->font, text, state->model.bounds.width - 2 * extent, state->word_wrap);
    glass::adjust_glow_bounds(state->model, measured, state->alignment);
    const glass::Box& b = state->model.bounds;
    // Applies the adjusted bounds without changing z-order or activation.
    SetWindowPos(control.window, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void create_glow_label(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    auto state = std::make_unique<GlowState>();
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    plan.style |= SS_OWNERDRAW | SS_NOTIFY;
    plan.text = text_of(c, "Caption");
    // Bounds come from the plan. The glow is off by default, the glow size defaults to 10 and auto
    // size defaults to on.
    state->model = {{plan.left, plan.top, plan.width, plan.height}, bool_of(c, "Glow", false),
                    static_cast<int>(int_of(c, "GlowSize", 10)), bool_of(c, "AutoSize", true)};
    std::string alignment = ident_of(c, "Alignment"), layout = ident_of(c, "Layout");
    // Missing or unknown names fall back to left alignment and top layout.
    state->alignment = alignment == "taRightJustify" ? glass::Alignment::right
                       : alignment == "taCenter"     ? glass::Alignment::center
                                                     : glass::Alignment::left;
    state->layout = layout == "tlBottom" ? glass::Layout::bottom : layout == "tlCenter" ? glass::Layout::center : glass::Layout::top;
    state->word_wrap = bool_of(c, "WordWrap", false);
    state->font = args.font;
    // Without visual styles (or before Windows 6.0) a glow cannot show: the text is bold instead.
    if (state->model.glow && (!visual_styles() || !windows_vista_or_later())) {
        LOGFONTW font{};
        GetObjectW(args.font, sizeof font, &font);
        font.lfWeight = FW_BOLD;
        // The copy belongs to this state; own_font makes ~GlowState delete it.
        state->font = CreateFontIndirectW(&font);
        state->own_font = true;
    }
    glass::glow_label_loaded(state->model);
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    // The state has moved into control, so the font is read back through state_as. Both this call
    // and the placement need the window, and they are skipped if creation fails.
    SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(control.state_as<GlowState>()->font), FALSE);
    place_glow_label(control, plan.text);
}

// Draws with DrawThemeTextEx and DTT_COMPOSITED so the text keeps its alpha over glass. The
// CompositedWindow theme is tried first and Edit second. A glow of 0 leaves the glow flag off.
void draw_themed_text(HDC dc, const std::wstring& text, RECT area, UINT format, COLORREF colour, int glow) {
    HTHEME theme = OpenThemeData(nullptr, L"CompositedWindow::Window");
    if (!theme) theme = OpenThemeData(nullptr, L"Edit");
    DTTOPTS options{};
    options.dwSize = sizeof options;
    options.dwFlags = DTT_COMPOSITED | DTT_TEXTCOLOR | (glow ? DTT_GLOWSIZE : 0);
    options.crText = colour;
    options.iGlowSize = glow;
    DrawThemeTextEx(theme, dc, EP_EDITTEXT, ETS_NORMAL, text.c_str(), -1, format, &area, &options);
    // Closed only when one was opened; if neither opens, the draw call gets a null theme.
    if (theme) CloseThemeData(theme);
}

void draw_glow_label(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) {
    auto* state = control.state_as<GlowState>();
    RECT area = item.rcItem;
    fill_background(item.hDC, area, item.hwndItem, host);
    int extent = glass::glow_extent(state->model.glow, state->model.glow_size);
    // The text box is the item rectangle inset by the glow extent, then aligned and laid out as
    // the state says.
    glass::Box box = glass::glow_text_box({area.left, area.top, area.right - area.left, area.bottom - area.top}, extent,
                                          state->alignment, state->layout);
    RECT text_area{box.left, box.top, box.left + box.width, box.top + box.height};
    UINT format = DT_EXPANDTABS | (state->word_wrap ? DT_WORDBREAK : DT_SINGLELINE) |
                  (state->alignment == glass::Alignment::right ? DT_RIGHT
                   : state->alignment == glass::Alignment::center ? DT_CENTER : DT_LEFT);
    // DT_BOTTOM and DT_VCENTER act only with DT_SINGLELINE, so wrapped text stays at the top.
    if (state->layout != glass::Layout::top && !state->word_wrap)
        format |= state->layout == glass::Layout::bottom ? DT_BOTTOM : DT_VCENTER;
    std::wstring text = wide(window_text(item.hwndItem));
    HGDIOBJ old = SelectObject(item.hDC, state->font);
    // CLR_INVALID means no colour was set, so the system window-text colour is used.
    COLORREF colour = control.text_colour == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : control.text_colour;
    if (on_glass(item.hwndItem, host)) {
        // A glow size is passed only when the extent is non-zero.
        draw_themed_text(item.hDC, text, text_area, format, colour, extent ? state->model.glow_size : 0);
    } else {
        SetBkMode(item.hDC, TRANSPARENT);
        if (item.itemState & ODS_DISABLED) {
            // Embossed, as a disabled label draws.
            OffsetRect(&text_area, 1, 1);
            SetTextColor(item.hDC, GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawTextW(item.hDC, text.c_str(), -1, &text_area, format);
            OffsetRect(&text_area, -1, -1);
            colour = GetSysColor(COLOR_BTNSHADOW);
        }
        SetTextColor(item.hDC, colour);
        DrawTextW(item.hDC, text.c_str(), -1, &text_area, format);
    }
    // Puts back the DC's previous font.
    SelectObject(item.hDC, old);
}

void bind_glow_label(Control& control, ControlHost& host, BindContext& context) {
    bind_caption(control, host, context);
    // After the caption is bound, an auto-sized label is measured and placed again for its new
    // text. It is then repainted with its background erased.
    if (control.state_as<GlowState>()->model.auto_size) place_glow_label(control, window_text(control.window));
    InvalidateRect(control.window, nullptr, TRUE);
}

// ---- the owner-drawn push button ----

struct PushLook : ControlState {
    // Set on the first WM_MOUSEMOVE and cleared on WM_MOUSELEAVE; it gives the hot state.
    bool mouse_in_control = false;
    bool word_wrap = false;
    bool is_default = false;
};

// data is the PushLook held in the control's state, so that state must live as long as the window.
LRESULT CALLBACK push_button_subclass(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data) {
    auto* look = reinterpret_cast<PushLook*>(data);
    switch (message) {
    case WM_MOUSEMOVE:
        // Only the first move after entering starts leave tracking. Without visual styles nothing
        // is tracked and the hot look never appears.
        if (!look->mouse_in_control && visual_styles()) {
            look->mouse_in_control = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        look->mouse_in_control = false;
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_LBUTTONDBLCLK:
        // A double click acts as a second press.
        return DefSubclassProc(window, WM_LBUTTONDOWN, w, l);
    case WM_SYSKEYDOWN:
        if (w == VK_MENU) InvalidateRect(window, nullptr, FALSE);  // the Alt key shows the accelerators
        break;
    case WM_NCDESTROY:
        // Removes itself on the last message; DefSubclassProc below still passes the message on.
        RemoveWindowSubclass(window, push_button_subclass, 0);
        break;
    }
    return DefSubclassProc(window, message, w, l);
}

void create_aero_button(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    auto look = std::make_unique<PushLook>();
    look->word_wrap = bool_of(c, "WordWrap", false);
    look->is_default = bool_of(c, "Default", false);
    // Raw pointer taken before the state moves into control; it stays valid while control.state
    // holds it.
    PushLook* kept = look.get();
    control.state = std::move(look);
    WindowPlan plan = WindowPlan::from_form(c, WC_BUTTONW);
    plan.style |= WS_TABSTOP | BS_OWNERDRAW;
    plan.text = text_of(c, "Caption");
    if (!create_control_window(control, args, plan)) return;
    if (kept->is_default) args.host.set_default_button(control.window);
    // Subclassed only once the window exists; the pointer gives the procedure its PushLook.
    SetWindowSubclass(control.window, push_button_subclass, 0, reinterpret_cast<DWORD_PTR>(kept));
}

// The button has the focus, or it is the page's default while no other button has it.
bool acts_as_default(HWND window, const PushLook& look) {
    HWND focus = GetFocus();
    if (focus == window) return true;
    if (!look.is_default) return false;
    wchar_t name[16] = {};
    // With no focus the name stays empty. A focused edit lets the default button show as default;
    // a focused button does not.
    if (focus) GetClassNameW(focus, name, 16);
    return !focus || lstrcmpiW(name, WC_BUTTONW) != 0;
}

void draw_push_caption(HDC dc, HWND window, RECT content, const PushLook& look, COLORREF colour, bool disabled, HTHEME theme,
                       int state, bool composited) {
    std::u16string caption = window_text(window);
    // When accelerator cues are hidden, the & marks are stripped and DT_NOPREFIX is set, so no
    // underline is drawn.
    bool hide_cues = SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL;
    if (hide_cues) caption = glass::strip_accelerators(caption);
    std::wstring text = wide(caption);
    UINT format = DT_CENTER | (look.word_wrap ? DT_WORDBREAK : 0) | (hide_cues ? 0 : 0);
    // Measured first, then centred vertically in the content rectangle.
    RECT measured = content;
    DrawTextW(dc, text.c_str(), -1, &measured, format | DT_CALCRECT | (hide_cues ? DT_NOPREFIX : 0));
    int height = measured.bottom - measured.top;
    RECT area = content;
    // Content from 10 to 40 with text 14 high gives a top of (10 + 40 - 14) / 2 = 18 and a bottom
    // of 32.
    area.top = (content.top + content.bottom - height) / 2;
    area.bottom = area.top + height;
    if (hide_cues) format |= DT_NOPREFIX;
    // Three paths follow: composited theme text on glass, plain text in the theme's colour, or the
    // classic embossed look for a disabled button without a theme.
    if (composited && theme) {
        draw_themed_text(dc, text, area, format, colour, 0);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    if (theme) {
        SetTextColor(dc, colour);
        DrawTextW(dc, text.c_str(), -1, &area, format);
        return;
    }
    if (disabled) {
        OffsetRect(&area, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, text.c_str(), -1, &area, format);
        OffsetRect(&area, -1, -1);
        colour = GetSysColor(COLOR_BTNSHADOW);
    }
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), -1, &area, format);
}

void draw_aero_button(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) {
    auto* look = control.state_as<PushLook>();
    RECT area = item.rcItem;
    bool disabled = item.itemState & ODS_DISABLED, pressed = item.itemState & ODS_SELECTED;
    // Also true for a default button shown as default, which picks the defaulted state and the
    // classic outer frame.
    bool focused = acts_as_default(item.hwndItem, *look) || (item.itemState & ODS_FOCUS);
    glass::PushState state = glass::push_button_state(!disabled, pressed, look->mouse_in_control, focused);
    bool hide_focus = SendMessageW(item.hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS;
    // The dotted rectangle needs real focus, and focus cues not hidden by the UI state.
    bool show_focus = !hide_focus && (item.itemState & ODS_FOCUS);
    HGDIOBJ old_font = SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    HTHEME theme = visual_styles() ? OpenThemeData(item.hwndItem, L"Button") : nullptr;
    // Indexed by the value of glass::PushState, so that enum's order must match this array.
    static const int theme_states[] = {PBS_NORMAL, PBS_HOT, PBS_PRESSED, PBS_DISABLED, PBS_DEFAULTED};
    int theme_state = theme_states[static_cast<int>(state)];
    if (theme) {
        bool glass_path = on_glass(item.hwndItem, host);
        // On glass the button is drawn off-screen on black, so that the composition blends it.
        HDC dc = item.hDC;
        HDC memory = nullptr;
        HBITMAP buffer = nullptr;
        HGDIOBJ old_buffer = nullptr;
        if (glass_path) {
            memory = CreateCompatibleDC(item.hDC);
            void* bits = nullptr;
            BITMAPINFO info{};
            // A top-down (negative height) 32-bit DIB the size of the button.
            info.bmiHeader = {sizeof info.bmiHeader, area.right - area.left, -(area.bottom - area.top), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            buffer = CreateDIBSection(item.hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            old_buffer = SelectObject(memory, buffer);
            // Carries the DC's font over, so the caption measures and draws the same off-screen.
            SelectObject(memory, GetCurrentObject(item.hDC, OBJ_FONT));
            dc = memory;
        } else {
            // Off glass, the parent's background goes under the button so its corners show the
            // parent.
            DrawThemeParentBackground(item.hwndItem, dc, &area);
        }
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, theme_state, &area, nullptr);
        RECT content;
        GetThemeBackgroundContentRect(theme, dc, BP_PUSHBUTTON, theme_state, &area, &content);
        COLORREF colour = GetSysColor(COLOR_BTNTEXT);
        // The system button-text colour stays if the theme gives no text colour.
        GetThemeColor(theme, BP_PUSHBUTTON, theme_state, TMT_TEXTCOLOR, &colour);
        draw_push_caption(dc, item.hwndItem, content, *look, colour, disabled, theme, theme_state, glass_path);
        if (show_focus && focused) DrawFocusRect(dc, &content);
        if (glass_path) {
            // Copies the finished button to the real DC, then restores and frees the off-screen
            // objects.
            BitBlt(item.hDC, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old_buffer);
            DeleteObject(buffer);
            DeleteDC(memory);
        }
        CloseThemeData(theme);
    } else {
        // Classic look: a one-pixel frame marks a focused or default button, and the face shrinks
        // by that pixel.
        fill_background(item.hDC, area, item.hwndItem, host);
        RECT face = area;
        if (focused) {
            HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
            FrameRect(item.hDC, &face, frame);
            InflateRect(&face, -1, -1);
        }
        if (pressed) {
            FillRect(item.hDC, &face, GetSysColorBrush(COLOR_BTNFACE));
            FrameRect(item.hDC, &face, GetSysColorBrush(COLOR_BTNSHADOW));
        } else {
            DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (disabled ? DFCS_INACTIVE : 0));
        }
        RECT content = area;
        // A pressed caption moves one pixel down and right.
        if (pressed) OffsetRect(&content, 1, 1);
        draw_push_caption(item.hDC, item.hwndItem, content, *look, GetSysColor(COLOR_BTNTEXT), disabled, nullptr, 0, false);
        if (show_focus && focused) {
            RECT focus = area;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(item.hDC, &focus);
        }
    }
    SelectObject(item.hDC, old_font);
}

// ---- the image buttons ----

struct ImageButton : ControlState {
    glass::Image images[4];  // normal, disabled, down, hot, as given
    HBITMAP faces[4] = {};   // what each face shows, derived from the normal image where not given
    // Takes mouse and key presses and reports when a repaint or a click is due.
    glass::PressState press;
    bool mouse_over = false;
    bool back = false;
    // Used to fill the background behind the images; if null, that fill is skipped.
    ControlHost* host = nullptr;
    ~ImageButton() override { release(); }
    // Frees the faces and nulls them, so it can run before new faces are made and again in the
    // destructor.
    void release() {
        for (HBITMAP& face : faces) {
            if (face) DeleteObject(face);
            face = nullptr;
        }
    }
};

// The face pictures, and the button's size: the normal image's plus 2 pixels on each side.
void prepare_faces(HWND window, ImageButton& button) {
    button.release();
    const glass::Image& normal = button.images[0];
    // Faces used where an image is missing: greyed for disabled, luminance -20 for down, +20 for
    // hot.
    const glass::Image derived[4] = {normal, glass::greyed(normal), glass::shifted_luminance(normal, -20),
                                     glass::shifted_luminance(normal, 20)};
    for (int face = 0; face < 4; ++face)
        button.faces[face] = bitmap_of(button.images[face].empty() ? derived[face] : button.images[face]);
    // Without a normal image the size from the form stays.
    if (!normal.empty()) {
        auto [width, height] = glass::image_button_size(normal.width, normal.height);
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(window, nullptr, TRUE);
}

// Our back button pictures, in the size the screen's resolution asks for.
void load_back_images(HWND window, ImageButton& button) {
    HDC dc = GetDC(window);
    // 120 DPI or more picks the 38-pixel arrow; anything less gets 30.
    bool large = GetDeviceCaps(dc, LOGPIXELSX) >= 120;
    ReleaseDC(window, dc);
    glass::Image arrow = glass::back_arrow(large ? 38 : 30, windows_8_or_later());
    button.images[0] = arrow;
    button.images[1] = glass::greyed(arrow);
    button.images[2] = glass::shifted_luminance(arrow, -20);
    button.images[3] = glass::shifted_luminance(arrow, 20);
    prepare_faces(window, button);
}

void paint_image_button(HWND window, ImageButton& button) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    if (button.host) fill_background(dc, client, window, *button.host);
    // The face chosen from enabled, pressed and hover; its enum value indexes faces.
    glass::Face face = glass::button_face(IsWindowEnabled(window), button.press.down(), button.mouse_over);
    RECT inner = client;
    // The picture sits two pixels in from each edge, the margin prepare_faces adds to the size.
    InflateRect(&inner, -2, -2);
    draw_bitmap(dc, button.faces[static_cast<int>(face)], inner);
    if (GetFocus() == window && !(SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) DrawFocusRect(dc, &client);
    EndPaint(window, &paint);
}

void click_image_button(HWND window) {
    // Tells the parent with the control ID and BN_CLICKED, as a standard button does.
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED), reinterpret_cast<LPARAM>(window));
}

bool pointer_inside(HWND window, LPARAM l) {
    RECT client;
    GetClientRect(window, &client);
    // Coordinates are signed 16-bit, so a captured pointer left of or above the window is negative
    // and counts as outside.
    POINT point{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    return PtInRect(&client, point);
}

LRESULT CALLBACK image_button_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* button = reinterpret_cast<ImageButton*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The pointer is set only after creation, so messages during creation find null and go to
    // DefWindowProcW.
    if (!button) return DefWindowProcW(window, message, w, l);
    switch (message) {
    case WM_PAINT:
        paint_image_button(window, *button);
        return 0;
    case WM_ERASEBKGND:
        // The background is filled during WM_PAINT, so erasing here is skipped.
        return 1;
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(window)) SetFocus(window);
        // Capture keeps moves and the button-up coming here after the pointer leaves, so press can
        // see it leave and return.
        SetCapture(window);
        if (button->press.mouse_down(IsWindowEnabled(window), GetFocus() == window)) InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDBLCLK:
        // CS_DBLCLKS turns a quick second press into this message; it is handled as another press.
        return SendMessageW(window, WM_LBUTTONDOWN, w, l);
    case WM_MOUSEMOVE:
        if (!button->mouse_over) {
            button->mouse_over = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(window, nullptr, FALSE);
        }
        if (button->press.mouse_move(pointer_inside(window, l))) InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSELEAVE:
        button->mouse_over = false;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        ReleaseCapture();
        bool clicks = button->press.mouse_up(pointer_inside(window, l));
        InvalidateRect(window, nullptr, FALSE);
        if (clicks) click_image_button(window);
        return 0;
    }
    case WM_KEYDOWN:
        if (w == VK_RETURN || w == VK_SPACE) {
            // press decides whether the key clicks at once; otherwise key_up may click on release.
            bool clicks = button->press.key_down(w == VK_RETURN ? glass::Key::enter : glass::Key::space, IsWindowEnabled(window));
            InvalidateRect(window, nullptr, FALSE);
            if (clicks) click_image_button(window);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (button->press.key_up()) {
            InvalidateRect(window, nullptr, FALSE);
            click_image_button(window);
        }
        return 0;
    case WM_GETDLGCODE:
        // The dialog manager treats the window as a button and passes it character keys.
        return DLGC_BUTTON | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        // Messages after this find null and skip the state.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

void register_image_button_class() {
    // Runs the registration once per process.
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // CS_PARENTDC lets the window draw through its parent's DC.
    type.style = CS_DBLCLKS | CS_PARENTDC;
    type.lpfnWndProc = image_button_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = k_image_button_class;
    RegisterClassExW(&type);
}

void create_image_button(Control& control, const CreateArgs& args, bool back) {
    register_image_button_class();
    const forms::Component& c = args.component;
    auto button = std::make_unique<ImageButton>();
    button->back = back;
    button->host = &args.host;
    // Same order as images: normal, disabled, down, hot.
    const char* properties[4] = {"PngImage.Data", "PngImageDisabled.Data", "PngImageDown.Data", "PngImageHot.Data"};
    for (int i = 0; i < 4; ++i) {
        HBITMAP picture = property_bitmap(c, properties[i]);
        button->images[i] = image_of(picture);
        // Only image_of's result is kept; the bitmap read from the form is freed at once.
        if (picture) DeleteObject(picture);
    }
    ImageButton* kept = button.get();
    control.state = std::move(button);
    WindowPlan plan = WindowPlan::from_form(c, k_image_button_class);
    // 36 by 36 by default before scaling; prepare_faces later sizes the window from the normal
    // image.
    plan.width = scaled(int_of(c, "Width", 36));
    plan.height = scaled(int_of(c, "Height", 36));
    if (bool_of(c, "TabStop", true)) plan.style |= WS_TABSTOP;
    if (!create_control_window(control, args, plan)) return;
    SetWindowLongPtrW(control.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(kept));
    // Back buttons replace all four form images with the drawn arrow and its variants.
    if (back)
        load_back_images(control.window, *kept);
    else
        prepare_faces(control.window, *kept);
}

void create_png_button(Control& control, const CreateArgs& args) { create_image_button(control, args, false); }
void create_back_button(Control& control, const CreateArgs& args) { create_image_button(control, args, true); }

// ---- the image ----

struct PngPicture : ControlState {
    HBITMAP picture = nullptr, faded = nullptr;
    ~PngPicture() override {
        if (picture) DeleteObject(picture);
        if (faded) DeleteObject(faded);
    }
};

void create_png_image(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    auto state = std::make_unique<PngPicture>();
    state->picture = property_bitmap(c, "PngImage.Data");
    // A half-opaque copy is made once and shown while the control is disabled.
    if (state->picture) state->faded = bitmap_of(glass::half_opaque(image_of(state->picture)));
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    plan.style |= SS_OWNERDRAW | SS_NOTIFY;
    plan.width = scaled(int_of(c, "Width", 32));
    plan.height = scaled(int_of(c, "Height", 32));
    // The control takes its image's size.
    if (SIZE size = bitmap_size(state->picture); size.cx > 0 && size.cy > 0) {
        plan.width = size.cx;
        plan.height = size.cy;
    }
    control.state = std::move(state);
    create_control_window(control, args, plan);
}

void draw_png_image(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) {
    auto* state = control.state_as<PngPicture>();
    fill_background(item.hDC, item.rcItem, item.hwndItem, host);
    // The faded copy shows while the control is disabled.
    draw_bitmap(item.hDC, (item.itemState & ODS_DISABLED) ? state->faded : state->picture, item.rcItem);
}

// Maps the form's type names to handlers. Entries without draw get no owner drawing, and the glass
// switch handles no commands.
const ControlClass k_classes[] = {
    {.name = "TVistaGlass", .create = create_vista_glass},
    {.name = "TGlowLabel", .create = create_glow_label, .bind = bind_glow_label, .command = click_on_command, .draw = draw_glow_label},
    {.name = "TAeroButton", .create = create_aero_button, .bind = bind_caption, .command = click_on_command, .draw = draw_aero_button},
    {.name = "TAeroPngImage", .create = create_png_image, .command = click_on_command, .draw = draw_png_image},
    {.name = "TAeroBackButton", .create = create_back_button, .command = click_on_command},
    {.name = "TAeroPngButton", .create = create_png_button, .command = click_on_command},
};

}  // namespace

std::span<const ControlClass> glass_classes() { return k_classes; }

}  // namespace kv::wizard::win32
