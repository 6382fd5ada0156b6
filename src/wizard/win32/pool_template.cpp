/*
 * Turns a parsed form into a top-level wizard window with child controls, binds it to the setup's
 * variables and follows what the user does. The constructor builds the window and hands each child
 * of a known class to that ControlClass's create handler; children of other classes wait in
 * m_unplaced. bind runs every control's bind handler, then reflects component information and
 * rules. Messages reach handle_message through host_procedure; control events go to the class
 * handlers, and after_action then mirrors variables and reflects again. Clicks decide navigation
 * by writing FModalEx, and m_binding keeps events raised during setup from acting.
 */
#include "wizard/win32/pool_template.h"

#include "base/lists.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/win32/wide.h"
#include "script/engine_text.h"
#include "wizard/binding.h"
#include "wizard/information.h"
#include "wizard/win32/controls/containers.h"
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/glass_support.h"
#include "wizard/win32/controls/live_properties.h"
#include "wizard/win32/controls/properties.h"
#include "wizard/win32/taskbar.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// WM_NCCREATE carries the TPoolTemplate passed as CreateWindowEx's last argument. Storing it in
// GWLP_USERDATA routes every later message to handle_message; anything arriving before it goes to
// DefWindowProc.
LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<TPoolTemplate*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host) return host->handle_message(window, message, w, l);
    return DefWindowProcW(window, message, w, l);
}

// WM_DPICHANGED, which the headers of our Windows version do not name.
constexpr UINT k_dpi_changed = 0x02E0;
// The system menu's information entry.
constexpr UINT k_about_command = 1025;
// The task bar thumbnail button is added after every show; the shell refuses it until the
// window's task bar button exists, so the attempt repeats at this interval until it succeeds.
constexpr UINT_PTR k_thumbnail_timer = 1;
constexpr UINT k_thumbnail_retry_ms = 314;
// The page's own timer: it starts a worker handed to the page and refreshes the progress.
constexpr UINT_PTR k_page_timer = 2;
constexpr UINT k_page_timer_ms = 1000;
// The thumbnail button's click, in the high word of WM_COMMAND's first parameter.
constexpr WORD k_thumbnail_clicked = 0x1800;

// True only for an existing directory; a file of that name, or no entry at all, gives false.
bool folder_exists(std::u16string_view path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void register_classes(const wchar_t* window_class) {
    // The static list remembers the class names registered in this process, so each name is
    // registered once however many templates use it. Common controls and the container class are
    // set up along with each first registration.
    static std::vector<std::wstring> registered;
    if (std::find(registered.begin(), registered.end(), window_class) != registered.end()) return;
    registered.emplace_back(window_class);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = host_procedure;
    host.hInstance = GetModuleHandleW(nullptr);
    host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    host.lpszClassName = window_class;
    RegisterClassExW(&host);
    register_container_class();
}

}  // namespace

// ---- creation ----

TPoolTemplate::TPoolTemplate(const forms::Component& form, std::u16string name, std::u16string rules,
                             const wchar_t* window_class)
    : m_hint(std::move(name)), FRules(std::move(rules)) {
    // The comma-separated rules text is parsed once, here; ReflectRules later runs the parsed
    // rules.
    m_rules = parse_rules(from_comma_text(FRules)).rules;
    // Only the wizard host class makes a page. Only pages get the system menu entry, the thumbnail
    // button, the glass fallback and the keys that preview_key handles.
    m_page = lstrcmpW(window_class, k_host_class) == 0;
    // Critical errors (a drive without a disk, say) fail quietly instead of asking the user.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    register_classes(window_class);
    create_window(form, window_class);
}

TPoolTemplate::~TPoolTemplate() {
    // The window goes first, then the controls and their states. Fonts and brushes are deleted
    // only once no window can use them, and the published name atoms last.
    if (m_window) DestroyWindow(m_window);
    m_controls.clear();
    for (HFONT font : m_fonts) DeleteObject(font);
    for (auto& brush : m_brushes) DeleteObject(brush.second);
    for (ATOM atom : m_atoms) GlobalDeleteAtom(atom);
}

HFONT TPoolTemplate::font_of(const forms::Component& c, HFONT inherited) {
    // A child without its own font shares the inherited handle. Otherwise a new font is made and
    // kept in m_fonts until the destructor, so handles given to WM_SETFONT stay valid.
    if (inherited && !has_font(c)) return inherited;
    LOGFONTW font{};
    // Font.Height defaults to -11 before scaling, and a negative LOGFONT height is a character
    // height. The face defaults to Tahoma.
    font.lfHeight = scaled(int_of(c, "Font.Height", -11));
    font.lfCharSet = static_cast<BYTE>(int_of(c, "Font.Charset", DEFAULT_CHARSET));
    std::wstring face = wide(text_of(c, "Font.Name"));
    if (face.empty()) face = L"Tahoma";
    // lfFaceName was zeroed with the struct, so copying at most LF_FACESIZE - 1 characters keeps
    // it terminated.
    wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    font.lfWeight = FW_NORMAL;
    if (const forms::Value* style = value_of(c, "Font.Style")) {
        // Each element of the style set turns on its own attribute; unknown elements are ignored.
        for (auto const& element : style->set) {
            if (element == "fsBold") font.lfWeight = FW_BOLD;
            if (element == "fsItalic") font.lfItalic = TRUE;
            if (element == "fsUnderline") font.lfUnderline = TRUE;
            if (element == "fsStrikeOut") font.lfStrikeOut = TRUE;
        }
    }
    font.lfQuality = CLEARTYPE_QUALITY;
    HFONT created = CreateFontIndirectW(&font);
    m_fonts.push_back(created);
    return created;
}

HBRUSH TPoolTemplate::brush_of(COLORREF colour) {
    // A linear cache keyed by colour: each colour gets one brush, kept until the destructor, so
    // WM_CTLCOLOR answers can hand out brushes without freeing them.
    for (auto& brush : m_brushes)
        if (brush.first == colour) return brush.second;
    HBRUSH created = CreateSolidBrush(colour);
    m_brushes.emplace_back(colour, created);
    return created;
}

COLORREF TPoolTemplate::colour_behind(HWND parent) const {
    // A container child uses its container's colour. The form itself, or a parent with no
    // container look, uses the form colour.
    if (parent != m_window)
        if (ContainerLook* look = container_look(parent)) return look->colour;
    return m_colour;
}

void TPoolTemplate::publish_name(HWND window, std::u16string_view name) {
    // An empty name, or an atom that cannot be added, publishes nothing. The atom is kept in
    // m_atoms and deleted in the destructor; the window property holds the atom's value.
    if (name.empty()) return;
    ATOM atom = GlobalAddAtomW(wide(name).c_str());
    if (!atom) return;
    m_atoms.push_back(atom);
    SetPropW(window, k_name_property, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(atom)));
}

void TPoolTemplate::create_window(const forms::Component& form, const wchar_t* window_class) {
    FormScale scale(int_of(form, "PixelsPerInch", 96));
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    std::string border = ident_of(form, "BorderStyle");
    // An empty or "bsSizeable" border is resizable, and "bsDialog" and "bsSingle" are fixed. Any
    // other value gets neither a thick frame nor a maximise box.
    if (border == "bsSizeable" || border.empty()) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    if (border == "bsDialog" || border == "bsSingle") style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // BorderIcons is applied only when the form lists it. Without it the caption keeps the system
    // menu and minimise box from the base style.
    if (value_of(form, "BorderIcons")) {
        // The icons the form lists; a dialog border never has the minimize and maximize boxes.
        if (!set_has(form, "BorderIcons", "biSystemMenu")) style &= ~static_cast<DWORD>(WS_SYSMENU);
        if (!set_has(form, "BorderIcons", "biMinimize") || border == "bsDialog") style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
        if (!set_has(form, "BorderIcons", "biMaximize") || border == "bsDialog") style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    }
    DWORD ex_style = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, scaled(int_of(form, "ClientWidth", 0)), scaled(int_of(form, "ClientHeight", 0))};
    int width = scaled(int_of(form, "Width", 0)), height = scaled(int_of(form, "Height", 0));
    // The client size wins when both sides are positive: ClientWidth 400 and ClientHeight 300
    // become the outer size once AdjustWindowRectEx adds the frame and caption. Width and Height
    // are used only when a client side is 0 or missing.
    if (frame.right > 0 && frame.bottom > 0) {
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
    }
    // Both sizes must end up positive, or no window is made.
    if (width <= 0 || height <= 0) throw DialogError("dialog '" + to_utf8(m_hint) + "' has no size");
    m_border = border == "bsSingle" ? glass::Border::single : glass::Border::other;
    m_colour = colour_of(form, "Color", GetSysColor(COLOR_BTNFACE));
    m_background = brush_of(m_colour);
    m_design_caption = text_of(form, "Caption");
    m_tag = int_of(form, "Tag", 0);
    m_glass = {bool_of(form, "GlassFrame.Enabled", false), bool_of(form, "GlassFrame.SheetOfGlass", false),
               scaled(int_of(form, "GlassFrame.Left", 0)), scaled(int_of(form, "GlassFrame.Top", 0)),
               scaled(int_of(form, "GlassFrame.Right", 0)), scaled(int_of(form, "GlassFrame.Bottom", 0))};
    // Passing this lets host_procedure attach the template during WM_NCCREATE.
    m_window = CreateWindowExW(ex_style, window_class, wide(m_design_caption).c_str(), style,
                               static_cast<int>(int_of(form, "Left", 0)), static_cast<int>(int_of(form, "Top", 0)), width,
                               height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw DialogError("cannot create the window of dialog '" + to_utf8(m_hint) + "': " +
                          to_utf8(kv::win32::system_message(GetLastError())));
    m_form_name = from_utf8(form.name);
    publish_name(m_window, m_form_name);
    // A null inherited font makes font_of always create the form's own font, which the children
    // then inherit.
    HFONT font = font_of(form, nullptr);
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    create_children(form, m_window, font);
    // Glass margins are applied once the children exist, and again on every composition change.
    glass_changed();
}

void TPoolTemplate::glass_changed() {
    if (!m_window) return;
    extend_frame(m_window, m_glass);
    InvalidateRect(m_window, nullptr, TRUE);
}

// Without composition only wizard pages with visual styles paint their margins themselves.
bool TPoolTemplate::glass_shows() const {
    glass::GlassSupport support = glass_support();
    // Glass shows when the margins are extended and composition is on. On a page it also shows
    // when composition is off but the glass support reports it can work without composition.
    return m_glass.extended() && (support == glass::GlassSupport::composited ||
                                  (m_page && support == glass::GlassSupport::without_composition));
}

// Glass margins: black under composition (the frame shows through), else the caption colour.
void TPoolTemplate::paint_glass(HDC dc) {
    if (!glass_shows()) return;
    bool composited = glass_support() == glass::GlassSupport::composited;
    RECT client;
    GetClientRect(m_window, &client);
    // The brush is made for this paint only and deleted at its end.
    HBRUSH brush = CreateSolidBrush(composited ? RGB(0, 0, 0) : flat_glass_colour(*this));
    if (m_glass.is_sheet()) {
        FillRect(dc, &client, brush);
    } else {
        // One band per edge, each as deep as its margin. With a 500x400 client, top 40 and the
        // other margins 0, only {0, 0, 500, 40} is filled; empty bands are skipped.
        RECT bands[4] = {{0, 0, client.right, m_glass.top},
                         {0, client.bottom - m_glass.bottom, client.right, client.bottom},
                         {0, 0, m_glass.left, client.bottom},
                         {client.right - m_glass.right, 0, client.right, client.bottom}};
        for (auto const& band : bands)
            if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, brush);
    }
    DeleteObject(brush);
}

namespace {

// The separator as a shape of the form, so that rules can reach it by its name; `box` is in pixels.
forms::Component separator_shape(const glass::Box& box, uint32_t rgb) {
    // The shape is built as form data, so the TShape create handler and the rules treat it like a
    // designed shape.
    forms::Component shape{.class_name = "TShape", .name = "ZelkSmartShape"};
    auto add = [&](const char* name, int64_t number) {
        forms::Property property{name, {}};
        property.value.kind = forms::ValueKind::int32;
        property.value.integer = number;
        shape.properties.push_back(std::move(property));
    };
    add("Left", box.left);
    add("Top", box.top);
    add("Width", box.width);
    add("Height", box.height);
    // A form colour holds red in its low byte.
    int64_t colour = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | int64_t(rgb & 0xFF) << 16;
    add("Pen.Color", colour);
    add("Brush.Color", colour);
    return shape;
}

}  // namespace

void TPoolTemplate::adjust_for_glass() {
    // Only wizard pages adjust. glass_fallback decides from the glass support, the client width,
    // whether the form is white, whether a separator already exists, and the border.
    if (!m_page) return;
    glass::GlassSupport support = glass_support();
    bool has_separator = std::any_of(m_controls.begin(), m_controls.end(),
                                     [](const Control& c) { return equals_ignore_case(c.name, u"ZelkSmartShape"); });
    RECT client;
    GetClientRect(m_window, &client);
    glass::GlassFallback fallback =
        glass::glass_fallback(m_glass, support, client.right, m_colour == RGB(255, 255, 255), has_separator, m_border);
    if (fallback.sizeable_border) take_sizeable_border();
    if (fallback.button_face) {
        // Falling back to button face repaints the page in the system colour instead of the form
        // colour.
        m_colour = GetSysColor(COLOR_BTNFACE);
        m_background = brush_of(m_colour);
        InvalidateRect(m_window, nullptr, TRUE);
    }
    const ControlClass* shape = find_control_class("TShape");
    if (!fallback.separator || !shape) return;
    // The count shows afterwards whether create_control kept the separator, because a refused
    // window is removed.
    size_t count = m_controls.size();
    create_control(separator_shape(*fallback.separator, fallback.separator_rgb), *shape, m_window,
                   reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0)));
    // The margin is in pixels already: the line is placed exactly, whatever the screen's resolution.
    const glass::Box& line = *fallback.separator;
    if (m_controls.size() > count)
        SetWindowPos(m_controls.back().window, HWND_TOP, line.left, line.top, line.width, line.height, SWP_NOACTIVATE);
}

// Where glass is wanted but composition is off, the wider sizeable frame stands in for the glass
// border. The page grows to make room for it (the one resize let through) and then keeps its size.
void TPoolTemplate::take_sizeable_border() {
    // Lowering m_refuse_resize lets this one size change through WM_WINDOWPOSCHANGING. It is
    // raised again afterwards, so the page keeps its new size.
    m_refuse_resize = false;
    SetWindowLongW(m_window, GWL_STYLE, GetWindowLongW(m_window, GWL_STYLE) | WS_THICKFRAME);
    m_border = glass::Border::other;
    RECT r;
    GetWindowRect(m_window, &r);
    // SWP_FRAMECHANGED makes Windows recompute the frame for the new thick-frame style.
    SetWindowPos(m_window, nullptr, 0, 0, r.right - r.left + glass::k_sizeable_growth, r.bottom - r.top + glass::k_sizeable_growth,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    m_refuse_resize = true;
}

void TPoolTemplate::create_children(const forms::Component& parent, HWND parent_window, HFONT font) {
    for (auto const& child : parent.children) {
        if (const ControlClass* type = find_control_class(child.class_name))
            create_control(child, *type, parent_window, font);
        else
            m_unplaced.push_back(child);
    }
}

void TPoolTemplate::create_control(const forms::Component& c, const ControlClass& type, HWND parent_window, HFONT inherited) {
    // The control's fields come from the form before create runs, so the class handler sees its
    // name, hint, tag and properties. m_next_id gives each control its own id.
    Control& control = m_controls.emplace_back();
    control.type = &type;
    control.name = from_utf8(c.name);
    control.hint = text_of(c, "Hint");
    control.tag = int_of(c, "Tag", 0);
    control.properties = c.properties;
    // The index is taken before create, because a container's create appends its children after
    // it.
    size_t index = m_controls.size() - 1;
    type.create(control, CreateArgs{*this, c, parent_window, font_of(c, inherited), m_next_id++});
    // A control Windows refuses stays off the page (a container's children are not created then).
    if (!control.window && index == m_controls.size() - 1) m_controls.pop_back();
}

// ---- showing ----

Rect TPoolTemplate::bounds() const {
    // The outer window rectangle in screen coordinates, given as position and size.
    RECT r;
    GetWindowRect(m_window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TPoolTemplate::move_to(int left, int top) {
    // Moves the window only; size, z-order and activation stay as they are.
    SetWindowPos(m_window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPoolTemplate::show() {
    // While the window is shown the close box is ignored; hide allows it again.
    FCanClose = false;
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    BringWindowToTop(m_window);
    if (m_page) {
        prepare_system_menu();
        // Pages get the system menu entry and start trying to add the thumbnail button; the timer
        // retries until the task bar accepts it.
        SetTimer(m_window, k_thumbnail_timer, k_thumbnail_retry_ms, nullptr);
    }
}

void TPoolTemplate::on_timer(std::function<bool()> tick) {
    // The tick runs once a second until it answers false. The timer is killed before each tick, so
    // a slow tick never overlaps the next one.
    m_timer_tick = std::move(tick);
    enable_timer();
}

void TPoolTemplate::enable_timer() { SetTimer(m_window, k_page_timer, k_page_timer_ms, nullptr); }

AboutBox TPoolTemplate::about() const {
    // An unbound template shows an empty title and version.
    std::u16string title = m_variables ? m_variables->get(u"TITLE") : u"";
    std::u16string version = m_variables ? m_variables->get(u"VERSION") : u"";
    return about_box(title, version, engine_text().wizard_word);
}

// The close entry is grey (only the page's buttons end it); the information entry follows a
// separator, in the language of the setup.
void TPoolTemplate::prepare_system_menu() {
    // FALSE asks for the window's own copy of the system menu, which can be changed.
    HMENU menu = GetSystemMenu(m_window, FALSE);
    if (!menu) return;
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    std::wstring entry = wide(about().menu_entry);
    // The entry and its separator are appended once. Later shows only rename the entry, so a
    // changed setup language is picked up without adding a second one.
    if (m_has_about_entry) {
        ModifyMenuW(menu, k_about_command, MF_BYCOMMAND | MF_STRING, k_about_command, entry.c_str());
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    m_has_about_entry = AppendMenuW(menu, MF_STRING, k_about_command, entry.c_str());
}

void TPoolTemplate::show_about() {
    AboutBox box = about();
    TaskbarPause pause(m_window, false);
    MessageBoxW(m_window, wide(box.text).c_str(), wide(box.caption).c_str(), MB_OK | MB_ICONINFORMATION);
}

void TPoolTemplate::hide() {
    // FCanClose lets WM_CLOSE reach DefWindowProc again.
    FCanClose = true;
    ShowWindow(m_window, SW_HIDE);
}

Control* TPoolTemplate::control_of(HWND window) {
    // A null window, as in WM_COMMAND from menus and accelerators, matches no control.
    if (!window) return nullptr;
    for (auto& control : m_controls)
        if (control.window == window) return &control;
    return nullptr;
}

LRESULT TPoolTemplate::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Messages arrive before CreateWindowEx has answered the handle.
    if (!m_window) m_window = window;
    switch (message) {
    case WM_COMMAND:
        // A command with no control window and this high word comes from the task bar thumbnail
        // button.
        if (l == 0 && HIWORD(w) == k_thumbnail_clicked) {
            show_about();
            return 0;
        }
        // after_action runs only when a control's command handler ran, so unknown commands change
        // nothing.
        if (Control* control = control_of(reinterpret_cast<HWND>(l)); control && control->type->command) {
            control->type->command(*control, *this, HIWORD(w));
            after_action();
        }
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(l);
        // An unhandled notification falls through to DefWindowProc.
        if (Control* control = control_of(header->hwndFrom); control && control->type->notify) {
            LRESULT result = control->type->notify(*control, *this, *header);
            after_action();
            return result;
        }
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (Control* control = control_of(reinterpret_cast<HWND>(l)); control && control->type->scroll) {
            control->type->scroll(*control, *this);
            after_action();
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HWND child = reinterpret_cast<HWND>(l);
        wchar_t class_name[16] = {};
        // 16 characters are enough to tell the edit class apart from the others.
        GetClassNameW(child, class_name, 16);
        HDC dc = reinterpret_cast<HDC>(w);
        // Read-only texts (a license) keep the window colour, as every installer shows them.
        if (lstrcmpiW(class_name, WC_EDITW) == 0) {
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        // Other statics and buttons paint transparent text over the colour behind them, in the
        // control's own text colour when one is set.
        SetBkMode(dc, TRANSPARENT);
        if (Control* control = control_of(child); control && control->text_colour != CLR_INVALID)
            SetTextColor(dc, control->text_colour);
        return reinterpret_cast<LRESULT>(brush_of(background_of(child, *this)));
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        if (Control* control = control_of(item->hwndItem); control && control->type->draw)
            control->type->draw(*control, *this, *item);
        // TRUE is answered even when the control has no draw handler.
        return TRUE;
    }
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(m_window, &area);
        // The whole client area is filled with the form brush, then the glass margins are painted
        // over it. Answering 1 tells Windows the background is done.
        FillRect(reinterpret_cast<HDC>(w), &area, m_background);
        paint_glass(reinterpret_cast<HDC>(w));
        return 1;
    }
    case WM_ACTIVATE:
        // FWindowIsActive follows activation, and extended glass is repainted whenever it changes.
        FWindowIsActive = LOWORD(w) != WA_INACTIVE;
        if (m_glass.extended()) InvalidateRect(m_window, nullptr, TRUE);
        break;
    case WM_WINDOWPOSCHANGING:
        // Adding SWP_NOSIZE to every position change keeps the size while still letting the window
        // move.
        if (m_refuse_resize) reinterpret_cast<WINDOWPOS*>(l)->flags |= SWP_NOSIZE;
        break;
    case WM_NCHITTEST: {
        // Glass margins act as the caption: the window is dragged by them.
        LRESULT hit = DefWindowProcW(window, message, w, l);
        // A frame that refuses to resize offers no sizing edges.
        if (m_refuse_resize && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return HTBORDER;
        if (hit == HTCLIENT && m_glass.enabled) {
            // The coordinates go through short because they can be negative on screens to the left
            // of, or above, the primary one.
            POINT point{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
            ScreenToClient(m_window, &point);
            RECT client;
            GetClientRect(m_window, &client);
            // A 1 by 1 box at the point is tested against the glass margins.
            if (glass::touches_glass(m_glass, {point.x, point.y, 1, 1}, client.right, client.bottom)) return HTCAPTION;
        }
        return hit;
    }
    case k_dpi_changed: {
        // Moved to a screen of another resolution: the window takes the place Windows suggests.
        auto* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOMPOSITIONCHANGED:
        glass_changed();
        break;
    case DM_GETDEFID:
        // Tells IsDialogMessage which button Enter presses. Without a default button,
        // DefWindowProc answers.
        if (m_default_button) return MAKELRESULT(GetDlgCtrlID(m_default_button), DC_HASDEFID);
        break;
    case WM_TIMER:
        if (w == k_page_timer) {
            // The timer is killed before the tick, so the tick runs once and restarts the timer
            // only when it answers true.
            KillTimer(m_window, k_page_timer);
            if (m_timer_tick && m_timer_tick()) enable_timer();
            return 0;
        }
        if (w != k_thumbnail_timer) break;
        KillTimer(m_window, k_thumbnail_timer);
        // A hidden window stops retrying; a visible one retries until the task bar accepts the
        // button.
        if (IsWindowVisible(m_window) && !Taskbar::instance().add_thumbnail_button(m_window, about().tooltip))
            SetTimer(m_window, k_thumbnail_timer, k_thumbnail_retry_ms, nullptr);
        return 0;
    case WM_SYSCOMMAND:
        // The information entry is compared whole. System commands are compared with the low four
        // bits masked, because Windows uses those bits internally.
        if (w == k_about_command) {
            show_about();
            return 0;
        }
        // With the tray icon up, a minimised page leaves the task bar for the tray.
        if ((w & 0xFFF0) == SC_MINIMIZE && m_minimize_to_tray) {
            // Default minimising runs first, then the tray callback receives the minimised window.
            LRESULT done = DefWindowProcW(window, message, w, l);
            m_minimize_to_tray(window);
            return done;
        }
        break;
    case WM_CLOSE:
        // The close box does not end a wizard page; only its buttons do.
        if (!FCanClose) return 0;
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

// ---- what the user does ----

void TPoolTemplate::write_variable(const Control& control, std::u16string_view value, std::u16string_view label) {
    // The control's Hint, in upper case, names the variable. An unbound page, or a control without
    // a hint, writes nothing.
    if (m_variables && !control.hint.empty()) m_variables->set(upper(control.hint), value, label);
}

void TPoolTemplate::click(Control& control) {
    // Every click first clears the decision; during bind the decision stays undecided.
    FModalEx = k_undecided;
    if (m_binding) return;
    // Tag 1 means Next, 2 Back, 3 a confirmed cancel, 4 and 6 folder browsing, and 5 a named exit
    // that returns the control's name. Other tags decide nothing.
    switch (control.tag) {
    case 1: FModalEx = k_code_next; break;
    case 2: FModalEx = k_code_back; break;
    case 3: confirm_cancel(control); break;
    case 4:
    case 6: browse_for_folder(control); break;
    case 5:
        FModalEx = k_code_named;
        FModalExReturn = control.name;
        break;
    default: break;
    }
}

void TPoolTemplate::confirm_cancel(Control& control) {
    // Without engine texts, a default EngineText supplies the caption and the question.
    std::u16string caption = script::wizard_caption(m_variables ? m_variables->get(u"TITLE") : u"",
                                                    m_variables && equals_ignore_case(m_variables->get(u"ZELKLOGO"), u"TRUE"),
                                                    m_text ? *m_text : script::EngineText{});
    std::u16string question = m_text ? m_text->confirm_cancel : script::EngineText{}.confirm_cancel;
    TaskbarPause pause(m_window, false);
    // MB_DEFBUTTON2 makes No the default, so Enter does not cancel the setup.
    int answer = MessageBoxW(m_window, wide(question).c_str(), wide(caption).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer != IDYES) return;
    if (m_variables) m_variables->set(u"ZELK_IsCancelled", u"TRUE", u"ShowDesign");
    // The confirmed cancel control is disabled. cancel_by_key skips disabled Tag 3 controls, so
    // Escape does not ask a second time.
    EnableWindow(control.window, FALSE);
    // While the page's own worker runs, the cancel goes to the worker; the page stays up.
    if (!m_worker.started) FModalEx = k_code_cancel;
}

// ---- binding ----

void TPoolTemplate::bind(BindContext& context) {
    // Everything from the context is stored before any control binds. m_binding stays raised until
    // the end, so events caused by the binding itself neither decide nor reflect.
    m_variables = &context.variables;
    m_text = context.text;
    m_components = context.components;
    m_disk = context.disk;
    m_binding = true;
    std::optional<std::u16string> target = read_binding(context.variables, u"TARGETDIR");
    // Without a TARGETDIR binding the destination is empty. m_tail is computed once, here, and
    // reused by each folder pick in SetAllDirectoryEditText.
    m_destination = target ? context.variables.expand_path(*target) : std::u16string();
    m_tail = destination_tail(m_destination, existing_target_folder(m_destination, folder_exists));
    for (auto& control : m_controls)
        if (control.type->bind && control.window) control.type->bind(control, *this, context);
    // A charset override replaces the font of every control window, after all controls have bound.
    if (std::optional<int> charset = charset_override(context.variables.get(u"CHARSET_OVERRIDE")))
        for (auto& control : m_controls) apply_charset(control.window, *charset);
    mirror_variables();
    std::u16string caption = expand_template(context, m_hint, m_hint, m_design_caption);
    bool logo_off = equals_ignore_case(context.variables.get(u"ZELKLOGO"), u"TRUE");
    std::u16string wizard_word = context.text ? context.text->wizard_word : script::EngineText{}.wizard_word;
    // The window title is the expanded design caption, with the suffix that caption_with_suffix
    // adds for the logo setting.
    set_window_text(m_window, caption_with_suffix(caption, logo_off, wizard_word));
    // Glass, read tracking, component information and rules run last, once every control holds its
    // bound value.
    adjust_for_glass();
    track_read_to_end();
    ReflectComponentInfo();
    ReflectRules();
    m_binding = false;
}

void TPoolTemplate::unbind() {
    // Events reach the variables only while bound.
    m_binding = true;
    untrack_read_to_end();
    m_variables = nullptr;
    m_binding = false;
}

// ---- rules ----

void TPoolTemplate::ReflectRules() {
    // A rule's write fires the control's own events, which would reflect again.
    if (m_reflecting || m_rules.empty()) return;
    // m_reflecting is reset after the pass, so the next action can reflect again.
    m_reflecting = true;
    wizard::ReflectRules(m_rules, *this);
    m_reflecting = false;
}

void TPoolTemplate::after_action() {
    // Actions during bind, or on an unbound page, trigger nothing here.
    if (m_binding || !m_variables) return;
    mirror_variables();
    ReflectComponentInfo();
    ReflectRules();
}

// Tag 100 edit fields mirror their variable: what another control wrote there shows at once.
void TPoolTemplate::mirror_variables() {
    bool was_binding = m_binding;
    // m_binding is raised for the loop and restored afterwards, so a call from inside bind leaves
    // it raised.
    m_binding = true;
    for (auto& control : m_controls) {
        if (control.tag != 100 || !control.window || (control.type->name != "TEdit" && control.type->name != "TMaskEdit"))
            continue;
        // The variable named by the Hint is expanded as a path; an unset variable shows as empty.
        // The text is set only when it differs, so an unchanged edit gets no new text.
        std::u16string value = m_variables->expand_path(read_binding(*m_variables, control.hint).value_or(u""));
        if (value != window_text(control.window)) set_window_text(control.window, value);
    }
    m_binding = was_binding;
}

void TPoolTemplate::apply_charset(HWND window, int charset) {
    if (!window) return;
    auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW look{};
    // A control without a font, or whose font already has that charset, keeps its font.
    if (!font || !GetObjectW(font, sizeof look, &look) || look.lfCharSet == charset) return;
    look.lfCharSet = static_cast<BYTE>(charset);
    // The changed font is a new handle kept in m_fonts until the destructor.
    HFONT changed = CreateFontIndirectW(&look);
    m_fonts.push_back(changed);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(changed), TRUE);
}

void TPoolTemplate::component_chosen(std::u16string_view path) {
    FCurrentComponent = path;
    ReflectComponentInfo();
}

void TPoolTemplate::components_changed() {
    ReflectComponentInfo();
    ReflectRules();
}

void TPoolTemplate::ReflectComponentInfo() {
    // Does nothing while unbound.
    if (!m_variables) return;
    InformationSources sources{*m_variables, m_components, m_disk, {}, FCurrentComponent};
    for (auto& control : m_controls) {
        // Only TStaticText and TGlowLabel controls that have a window show information.
        // information_text picks it by Tag, and nullopt leaves the text unchanged.
        if ((control.type->name != "TStaticText" && control.type->name != "TGlowLabel") || !control.window) continue;
        std::optional<std::u16string> text = information_text(control.tag, sources);
        // Changed text is set and repainted; unchanged text is left alone.
        if (text && *text != window_text(control.window)) {
            set_window_text(control.window, *text);
            InvalidateRect(control.window, nullptr, TRUE);
        }
    }
}

Control* TPoolTemplate::control_named(std::u16string_view name) {
    // The match ignores case, and the first control with that name wins.
    for (auto& control : m_controls)
        if (equals_ignore_case(control.name, name)) return &control;
    return nullptr;
}

bool TPoolTemplate::has_control(std::u16string_view control) const {
    // The form's own name counts as a control as well.
    return equals_ignore_case(control, m_form_name) || const_cast<TPoolTemplate*>(this)->control_named(control);
}

std::optional<std::u16string> TPoolTemplate::get(std::u16string_view control, std::u16string_view property) const {
    // A control with that name is read first; the form itself only answers for its Caption, which
    // is the window title.
    if (const Control* found = const_cast<TPoolTemplate*>(this)->control_named(control)) return read_property(*found, property);
    if (equals_ignore_case(control, m_form_name) && equals_ignore_case(property, u"Caption")) return window_text(m_window);
    return std::nullopt;
}

void TPoolTemplate::set(std::u16string_view control, std::u16string_view property, std::u16string_view text) {
    if (Control* found = control_named(control)) write_property(*found, property, text);
    else if (equals_ignore_case(control, m_form_name) && equals_ignore_case(property, u"Caption")) set_window_text(m_window, text);
}

// ---- read to the end ----

// The first read-only memo or rich edit counts as read once its last page was on screen; a
// text that fits without scrolling is read at once.
void TPoolTemplate::track_read_to_end() {
    for (auto& control : m_controls) {
        // Only the first read-only TMemo or TRichEdit with a window is tracked. Subclass id 1
        // pairs with the removal in untrack_read_to_end, and a text that fits is marked read at
        // once.
        if (control.type->name != "TMemo" && control.type->name != "TRichEdit") continue;
        if (!control.window || !(GetWindowLongW(control.window, GWL_STYLE) & ES_READONLY)) continue;
        m_tracked = control.window;
        SetWindowSubclass(m_tracked, tracked_procedure, 1, reinterpret_cast<DWORD_PTR>(this));
        check_read_to_end(m_tracked);
        return;
    }
}

void TPoolTemplate::untrack_read_to_end() {
    if (m_tracked) RemoveWindowSubclass(m_tracked, tracked_procedure, 1);
    m_tracked = nullptr;
}

void TPoolTemplate::check_read_to_end(HWND window) {
    // The limit k_read_to_end marks a text as already read, so once it is set the check returns at
    // once.
    if (static_cast<uint32_t>(SendMessageW(window, EM_GETLIMITTEXT, 0, 0)) == k_read_to_end) return;
    SCROLLINFO info{sizeof info, SIF_ALL};
    bool scrolls = (GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL) && GetScrollInfo(window, SB_VERT, &info) &&
                   info.nMax - info.nMin + 1 > static_cast<int>(info.nPage);
    int rest = info.nMax - info.nPos;
    // The text is still unread while more than a page lies below the position. With nMax 99, nPage
    // 20 and nPos 70, rest is 29 and the text stays unread; at nPos 80, rest is 19 and it is
    // marked read.
    if (scrolls && rest >= 0 && static_cast<int>(info.nPage) < rest) return;
    SendMessageW(window, EM_SETLIMITTEXT, static_cast<WPARAM>(k_read_to_end), 0);
    // Rules are reflected at once outside bind; during bind, bind reflects them at its end.
    if (!m_binding) ReflectRules();
}

LRESULT CALLBACK TPoolTemplate::tracked_procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data) {
    // The default handling runs first, so the scroll position has already moved when it is
    // checked.
    LRESULT result = DefSubclassProc(window, message, w, l);
    if (message == WM_KEYDOWN || message == WM_VSCROLL || message == WM_MOUSEWHEEL)
        reinterpret_cast<TPoolTemplate*>(data)->check_read_to_end(window);
    return result;
}

// ---- folders ----

namespace {

int CALLBACK browse_started(HWND window, UINT message, LPARAM, LPARAM data) {
    // Once the browser is ready, the start folder passed as data is selected; TRUE says the data
    // is a path string.
    if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The folder the user picks in the shell's folder browser, or nothing when dismissed.
std::optional<std::u16string> pick_folder(HWND owner, std::u16string_view start) {
    std::wstring initial = wide(start);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = browse_started;
    // The pointer refers to initial, which lives until SHBrowseForFolderW returns. An empty start
    // selects nothing.
    info.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());
    PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
    if (!picked) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(picked, path);
    // The item list is freed whether or not a path could be read from it.
    CoTaskMemFree(picked);
    if (!ok) return std::nullopt;
    return kv::win32::narrow16(path);
}

}  // namespace

void TPoolTemplate::browse_for_folder(Control& control) {
    // Browsing starts at the part of the destination that already exists.
    std::u16string start = existing_target_folder(m_destination, folder_exists);
    TaskbarPause pause(m_window, false);
    std::optional<std::u16string> picked = pick_folder(m_window, without_backslash(start));
    // Buttons are told apart by class name: any name ending in Button, and TBitBtn.
    bool is_button = control.type->name.ends_with("Button") || control.type->name == "TBitBtn";
    if (control.tag == 6) {
        // Tag 6 writes the picked folder to the variable named after the control and leaves the
        // destination fields alone. A dismissed browser changes nothing.
        if (picked && !picked->empty()) SetCustomDirectoryEditText(*picked, control.name);
        return;
    }
    // Buttons act on a pick only; labels, images and shapes also on a dismissed browser.
    if (picked && !picked->empty()) SetAllDirectoryEditText(*picked);
    else if (!is_button) SetAllDirectoryEditText(u"");
}

void TPoolTemplate::SetAllDirectoryEditText(std::u16string_view path) {
    // destination_update joins the picked path with the kept tail. Every TEdit with Tag 2 and a
    // window gets the same text.
    std::u16string candidate = destination_update(m_destination, m_tail, path);
    for (auto& control : m_controls)
        if (control.type->name == "TEdit" && control.tag == 2 && control.window) set_window_text(control.window, candidate);
    ReflectRules();
}

void TPoolTemplate::SetCustomDirectoryEditText(std::u16string_view path, std::u16string_view variable) {
    // The variable name is upper-cased and the folder gets a trailing backslash.
    if (m_variables) m_variables->set(upper(variable), with_backslash(std::u16string(path)), u"SetCustomDirectoryEditText");
    ReflectRules();
}

// ---- keys ----

bool TPoolTemplate::preview_key(const MSG& message) {
    // Only key downs of Escape, Left and Right count, and only when their root window is a bound
    // wizard page that is not binding. The answer says whether the key was used.
    if (message.message != WM_KEYDOWN || !message.hwnd) return false;
    if (message.wParam != VK_ESCAPE && message.wParam != VK_LEFT && message.wParam != VK_RIGHT) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    wchar_t class_name[32] = {};
    GetClassNameW(root, class_name, 32);
    if (lstrcmpW(class_name, k_host_class) != 0) return false;
    auto* host = reinterpret_cast<TPoolTemplate*>(GetWindowLongPtrW(root, GWLP_USERDATA));
    if (!host || host->m_binding || !host->m_variables) return false;
    if (message.wParam == VK_ESCAPE) {
        // Escape is consumed on a bound page even when no cancel control is available.
        host->cancel_by_key();
        return true;
    }
    return host->arrow_key(message.wParam);
}

void TPoolTemplate::cancel_by_key() {
    // The first enabled, visible Tag 3 control is clicked through click, so the cancel
    // confirmation appears as it does for a mouse click.
    for (auto& control : m_controls)
        if (control.tag == 3 && control.window && IsWindowEnabled(control.window) && IsWindowVisible(control.window)) {
            click(control);
            return;
        }
}

// The arrow keys work as Next and Back, except where they move inside a control (a caret in
// an edit field, a selection in a list).
bool TPoolTemplate::arrow_key(WPARAM key) {
    wchar_t focus_class[32] = {};
    if (HWND focus = GetFocus()) GetClassNameW(focus, focus_class, 32);
    // When one of these controls has focus the arrows belong to it, so they do not navigate.
    for (const wchar_t* own : {WC_EDITW, WC_LISTBOXW, WC_COMBOBOXW, WC_TREEVIEWW, WC_LISTVIEWW, TRACKBAR_CLASSW, WC_COMBOBOXEXW})
        if (lstrcmpiW(focus_class, own) == 0) return false;
    if (wcsncmp(focus_class, L"RichEdit", 8) == 0 || wcsncmp(focus_class, L"RICHEDIT", 8) == 0) return false;
    static constexpr std::string_view clickable[] = {"TLabel", "TButton", "TAeroButton", "TAeroBackButton", "TAeroPngButton",
                                                     "TBitBtn", "TSpeedButton", "TImage", "TShape", "TRzBmpButton"};
    // Right looks for a Tag 1 (Next) control and Left for a Tag 2 (Back) one. The first enabled,
    // visible clickable control found decides the step directly, without going through click.
    int wanted_tag = key == VK_RIGHT ? 1 : 2;
    for (auto& control : m_controls) {
        if (std::find(std::begin(clickable), std::end(clickable), control.type->name) == std::end(clickable)) continue;
        if (control.tag != wanted_tag || !control.window || !IsWindowEnabled(control.window) || !IsWindowVisible(control.window))
            continue;
        FModalEx = key == VK_RIGHT ? k_code_next : k_code_back;
        return true;
    }
    return false;
}

void TPoolTemplate::show_progress(std::u16string_view text, int position) {
    // Every control with a progress handler gets the report, even on an unbound page.
    for (auto& control : m_controls)
        if (control.type->progress) control.type->progress(control, text, position);
    if (!m_variables) return;
    // The task bar progress comes from the variables and the position, and rules are reflected
    // after each report.
    TaskbarProgress progress = taskbar_progress(*m_variables, position);
    show_progress_mode(progress.state);
    Taskbar::instance().show(m_window, progress);
    ReflectRules();
}

// "PROGRESSMODE" shows on the Tag 1 bars: moving to and fro, red or yellow.
void TPoolTemplate::show_progress_mode(TaskbarState state) {
    for (auto& control : m_controls) {
        if (control.type->name != "TProgressBar" || control.tag != 1 || !control.window) continue;
        LONG style = GetWindowLongW(control.window, GWL_STYLE);
        bool marquee = state == TaskbarState::Indeterminate;
        // The marquee style is switched only when it differs; PBM_SETMARQUEE then starts or stops
        // the animation with 40 ms steps.
        if (marquee != bool(style & PBS_MARQUEE)) {
            SetWindowLongW(control.window, GWL_STYLE, marquee ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
            SendMessageW(control.window, PBM_SETMARQUEE, marquee, 40);
        }
        // Error shows the bar as an error, Paused as paused, and every other state, Indeterminate
        // included, as normal.
        WPARAM bar_state = state == TaskbarState::Error ? PBST_ERROR : state == TaskbarState::Paused ? PBST_PAUSED : PBST_NORMAL;
        SendMessageW(control.window, PBM_SETSTATE, bar_state, 0);
    }
}

}  // namespace kv::wizard::win32
