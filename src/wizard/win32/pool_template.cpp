#include "wizard/win32/pool_template.h"

#include "base/numbers.h"
#include "base/text.h"
#include "base/win32/wide.h"
#include "script/engine_text.h"
#include "wizard/binding.h"
#include "wizard/win32/picture_bitmap.h"
#include "forms/picture.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace kv::wizard::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

// How a panel or group box paints the area its children sit on.
struct ContainerLook {
    HBRUSH brush = nullptr;
    COLORREF colour = 0;
    bool raised = false, lowered = false;
    HFONT font = nullptr;
    std::u16string* caption = nullptr;
};

namespace {

constexpr int k_first_control_id = 100;
constexpr wchar_t k_container_class[] = L"KorvaneContainer";

// ---- reading properties ----

const forms::Value* value_of(const forms::Component& c, std::string_view name) {
    const forms::Property* p = forms::find_property(c, name);
    return p ? &p->value : nullptr;
}

int64_t int_of(const forms::Component& c, std::string_view name, int64_t fallback) {
    const forms::Value* v = value_of(c, name);
    return v && v->is_integer() ? v->integer : fallback;
}

bool bool_of(const forms::Component& c, std::string_view name, bool fallback) {
    const forms::Value* v = value_of(c, name);
    if (!v) return fallback;
    if (v->kind == forms::ValueKind::true_value) return true;
    if (v->kind == forms::ValueKind::false_value) return false;
    return fallback;
}

std::u16string text_of(const forms::Component& c, std::string_view name) {
    const forms::Value* v = value_of(c, name);
    return v && (v->is_string() || v->kind == forms::ValueKind::ident) ? v->text() : std::u16string();
}

std::string ident_of(const forms::Component& c, std::string_view name) {
    const forms::Value* v = value_of(c, name);
    return v && v->kind == forms::ValueKind::ident ? v->bytes : std::string();
}

std::u16string lines_of(const forms::Component& c, std::string_view name) {
    const forms::Value* v = value_of(c, name);
    if (!v || v->kind != forms::ValueKind::list) return {};
    std::u16string text;
    for (size_t i = 0; i < v->list.size(); ++i) {
        if (i) text += u"\r\n";
        text += v->list[i].text();
    }
    return text;
}

// Colours are stored as numbers (system colours with the high bit set) or as names.
COLORREF colour_of(const forms::Component& c, std::string_view name, COLORREF fallback) {
    const forms::Value* v = value_of(c, name);
    if (!v) return fallback;
    if (v->is_integer()) {
        auto value = static_cast<uint32_t>(v->integer);
        return (value & 0xFF000000u) ? GetSysColor(static_cast<int>(value & 0xFF)) : value;
    }
    if (v->kind != forms::ValueKind::ident) return fallback;
    struct Named { const char* name; int system; COLORREF rgb; };
    static const Named names[] = {
        {"clBtnFace", COLOR_BTNFACE, 0}, {"clWindow", COLOR_WINDOW, 0}, {"clWindowText", COLOR_WINDOWTEXT, 0},
        {"clHighlight", COLOR_HIGHLIGHT, 0}, {"clGrayText", COLOR_GRAYTEXT, 0}, {"clBtnText", COLOR_BTNTEXT, 0},
        {"clBlack", -1, RGB(0, 0, 0)}, {"clWhite", -1, RGB(255, 255, 255)}, {"clGray", -1, RGB(128, 128, 128)},
        {"clSilver", -1, RGB(192, 192, 192)}, {"clRed", -1, RGB(255, 0, 0)}, {"clNavy", -1, RGB(0, 0, 128)},
        {"clBlue", -1, RGB(0, 0, 255)}, {"clGreen", -1, RGB(0, 128, 0)}, {"clMaroon", -1, RGB(128, 0, 0)},
    };
    for (auto const& n : names)
        if (v->bytes == n.name) return n.system >= 0 ? GetSysColor(n.system) : n.rgb;
    return fallback;
}

bool has_font(const forms::Component& c) {
    return std::any_of(c.properties.begin(), c.properties.end(), [](auto const& p) { return p.name.starts_with("Font."); });
}

std::optional<ControlKind> kind_of(std::string_view class_name) {
    struct Entry { const char* name; ControlKind kind; };
    static const Entry entries[] = {
        {"TLabel", ControlKind::label},         {"TButton", ControlKind::button},
        {"TBitBtn", ControlKind::button},       {"TEdit", ControlKind::edit},
        {"TMaskEdit", ControlKind::mask_edit},  {"TMemo", ControlKind::memo},
        {"TRzCheckBox", ControlKind::check_box}, {"TRzRadioButton", ControlKind::radio_button},
        {"TGroupBox", ControlKind::group_box},  {"TPanel", ControlKind::panel},
        {"TBevel", ControlKind::bevel},         {"TImage", ControlKind::image},
        {"TProgressBar", ControlKind::progress_bar}, {"TListBox", ControlKind::list_box},
        {"TComboBox", ControlKind::combo_box},  {"TStaticText", ControlKind::static_text},
    };
    for (auto const& e : entries)
        if (class_name == e.name) return e.kind;
    return std::nullopt;
}

bool is_clickable(ControlKind kind) {
    return kind == ControlKind::label || kind == ControlKind::button || kind == ControlKind::image;
}

std::u16string window_text(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return narrow16(text);
}

void set_window_text(HWND window, std::u16string_view text) { SetWindowTextW(window, wide(text).c_str()); }

std::vector<std::u16string> non_empty_lines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    for (auto& line : split(replace_all(text, u"\r\n", u"\n"), u'\n'))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// ---- window procedures ----

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<TPoolTemplate*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host) return host->handle_message(window, message, w, l);
    return DefWindowProcW(window, message, w, l);
}

// Containers pass their children's notifications on to the host, which owns every control.
LRESULT CALLBACK container_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* look = reinterpret_cast<ContainerLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        break;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, w, l);
    case WM_ERASEBKGND:
        if (look && look->brush) {
            RECT area;
            GetClientRect(window, &area);
            FillRect(reinterpret_cast<HDC>(w), &area, look->brush);
            return 1;
        }
        break;
    case WM_PAINT:
        if (look) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            if (look->raised || look->lowered) DrawEdge(dc, &area, look->raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
            if (look->caption && !look->caption->empty()) {
                SetBkMode(dc, TRANSPARENT);
                HGDIOBJ old = SelectObject(dc, look->font);
                std::wstring text = wide(*look->caption);
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                SelectObject(dc, old);
            }
            EndPaint(window, &paint);
            return 0;
        }
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

void register_classes() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = host_procedure;
    host.hInstance = GetModuleHandleW(nullptr);
    host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    host.lpszClassName = k_host_class;
    RegisterClassExW(&host);
    WNDCLASSEXW container = host;
    container.lpfnWndProc = container_procedure;
    container.hIcon = nullptr;
    container.lpszClassName = k_container_class;
    RegisterClassExW(&container);
}

}  // namespace

// ---- creation ----

TPoolTemplate::TPoolTemplate(const forms::Component& form, std::u16string name, std::u16string rules)
    : m_hint(std::move(name)), FRules(std::move(rules)) {
    // Critical errors (a drive without a disk, say) fail quietly instead of asking the user.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    register_classes();
    create_window(form);
}

TPoolTemplate::~TPoolTemplate() {
    if (m_window) DestroyWindow(m_window);
    for (auto& control : m_controls)
        if (control.picture) DeleteObject(control.picture);
    for (HFONT font : m_fonts) DeleteObject(font);
    for (auto& brush : m_brushes) DeleteObject(brush.second);
    for (ATOM atom : m_atoms) GlobalDeleteAtom(atom);
}

HFONT TPoolTemplate::font_of(const forms::Component& c, HFONT inherited) {
    if (inherited && !has_font(c)) return inherited;
    LOGFONTW font{};
    font.lfHeight = static_cast<LONG>(int_of(c, "Font.Height", -11));
    font.lfCharSet = static_cast<BYTE>(int_of(c, "Font.Charset", DEFAULT_CHARSET));
    std::wstring face = wide(text_of(c, "Font.Name"));
    if (face.empty()) face = L"Tahoma";
    wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    font.lfWeight = FW_NORMAL;
    if (const forms::Value* style = value_of(c, "Font.Style")) {
        for (auto const& element : style->set) {
            if (element == "fsBold") font.lfWeight = FW_BOLD;
            if (element == "fsItalic") font.lfItalic = TRUE;
            if (element == "fsUnderline") font.lfUnderline = TRUE;
        }
    }
    HFONT created = CreateFontIndirectW(&font);
    m_fonts.push_back(created);
    return created;
}

HBRUSH TPoolTemplate::brush_of(COLORREF colour) {
    for (auto& brush : m_brushes)
        if (brush.first == colour) return brush.second;
    HBRUSH created = CreateSolidBrush(colour);
    m_brushes.emplace_back(colour, created);
    return created;
}

void TPoolTemplate::publish_name(HWND window, std::u16string_view name) {
    if (name.empty()) return;
    ATOM atom = GlobalAddAtomW(wide(name).c_str());
    if (!atom) return;
    m_atoms.push_back(atom);
    SetPropW(window, k_name_property, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(atom)));
}

void TPoolTemplate::create_window(const forms::Component& form) {
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    std::string border = ident_of(form, "BorderStyle");
    if (border == "bsSizeable" || border.empty()) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    if (border == "bsDialog" || border == "bsSingle") style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    DWORD ex_style = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, static_cast<LONG>(int_of(form, "ClientWidth", 0)), static_cast<LONG>(int_of(form, "ClientHeight", 0))};
    int width = static_cast<int>(int_of(form, "Width", 0)), height = static_cast<int>(int_of(form, "Height", 0));
    if (frame.right > 0 && frame.bottom > 0) {
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
    }
    if (width <= 0 || height <= 0) throw DialogError("dialog '" + to_utf8(m_hint) + "' has no size");
    m_colour = colour_of(form, "Color", GetSysColor(COLOR_BTNFACE));
    m_background = brush_of(m_colour);
    m_design_caption = text_of(form, "Caption");
    m_window = CreateWindowExW(ex_style, k_host_class, wide(m_design_caption).c_str(), style,
                               static_cast<int>(int_of(form, "Left", 0)), static_cast<int>(int_of(form, "Top", 0)), width,
                               height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw DialogError("cannot create the window of dialog '" + to_utf8(m_hint) + "': " +
                          to_utf8(kv::win32::system_message(GetLastError())));
    publish_name(m_window, from_utf8(form.name));
    HFONT font = font_of(form, nullptr);
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    create_children(form, m_window, font);
}

void TPoolTemplate::create_children(const forms::Component& parent, HWND parent_window, HFONT font) {
    for (auto const& child : parent.children) {
        // Classes without a native peer are kept in the form and left off the window.
        if (std::optional<ControlKind> kind = kind_of(child.class_name)) create_control(child, *kind, parent_window, font);
    }
}

void TPoolTemplate::create_control(const forms::Component& c, ControlKind kind, HWND parent_window, HFONT inherited) {
    Control control;
    control.kind = kind;
    control.name = from_utf8(c.name);
    control.hint = text_of(c, "Hint");
    control.tag = int_of(c, "Tag", 0);
    int left = static_cast<int>(int_of(c, "Left", 0)), top = static_cast<int>(int_of(c, "Top", 0));
    int width = static_cast<int>(int_of(c, "Width", 75)), height = static_cast<int>(int_of(c, "Height", 25));
    HFONT font = font_of(c, inherited);

    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (bool_of(c, "Visible", true)) style |= WS_VISIBLE;
    if (!bool_of(c, "Enabled", true)) style |= WS_DISABLED;
    DWORD ex_style = 0;
    const wchar_t* window_class = WC_STATICW;
    std::u16string text = text_of(c, "Caption");
    std::string alignment = ident_of(c, "Alignment");
    bool sunken_border = ident_of(c, "BorderStyle") != "bsNone";

    switch (kind) {
    case ControlKind::label:
        style |= SS_NOTIFY | (alignment == "taCenter" ? SS_CENTER : alignment == "taRightJustify" ? SS_RIGHT : SS_LEFT);
        if (!bool_of(c, "WordWrap", false) && alignment.empty()) style |= SS_LEFTNOWORDWRAP;
        break;
    case ControlKind::static_text: {
        style |= SS_NOTIFY;
        std::string border = ident_of(c, "BorderStyle");
        if (border == "sbsSunken") style |= SS_SUNKEN;
        if (border == "sbsSingle") style |= WS_BORDER;
        break;
    }
    case ControlKind::button:
        window_class = WC_BUTTONW;
        style |= WS_TABSTOP | (bool_of(c, "Default", false) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    case ControlKind::check_box:
    case ControlKind::radio_button: {
        window_class = WC_BUTTONW;
        style |= WS_TABSTOP | (kind == ControlKind::check_box ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON);
        break;
    }
    case ControlKind::edit:
    case ControlKind::mask_edit:
        window_class = WC_EDITW;
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        if (bool_of(c, "ReadOnly", false)) style |= ES_READONLY;
        if (value_of(c, "PasswordChar") && !text_of(c, "PasswordChar").empty() && text_of(c, "PasswordChar") != u"\0")
            style |= ES_PASSWORD;
        if (sunken_border) ex_style |= WS_EX_CLIENTEDGE;
        text = text_of(c, kind == ControlKind::mask_edit && !value_of(c, "Text") ? "EditText" : "Text");
        break;
    case ControlKind::memo: {
        window_class = WC_EDITW;
        style |= WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
        std::string bars = ident_of(c, "ScrollBars");
        if (bars == "ssVertical" || bars == "ssBoth") style |= WS_VSCROLL;
        if (bars == "ssHorizontal" || bars == "ssBoth") style |= WS_HSCROLL;
        if (!bool_of(c, "WordWrap", true)) style |= ES_AUTOHSCROLL;
        if (bool_of(c, "ReadOnly", false)) style |= ES_READONLY;
        if (sunken_border) ex_style |= WS_EX_CLIENTEDGE;
        text = lines_of(c, "Lines.Strings");
        break;
    }
    case ControlKind::group_box:
    case ControlKind::panel:
        window_class = k_container_class;
        // A group box's frame does not paint its inside: the container must, beneath it.
        if (kind == ControlKind::panel) style |= WS_CLIPCHILDREN;
        ex_style |= WS_EX_CONTROLPARENT;
        break;
    case ControlKind::bevel: {
        std::string shape = ident_of(c, "Shape");
        if (shape == "bsTopLine" || shape == "bsBottomLine") {
            style |= SS_ETCHEDHORZ;
            if (shape == "bsBottomLine") top += height - 2;
            height = 2;
        } else if (shape == "bsLeftLine" || shape == "bsRightLine") {
            style |= SS_ETCHEDVERT;
            if (shape == "bsRightLine") left += width - 2;
            width = 2;
        } else {
            style |= SS_ETCHEDFRAME;
        }
        text.clear();
        break;
    }
    case ControlKind::image:
        style |= SS_OWNERDRAW | SS_NOTIFY;
        control.stretch = bool_of(c, "Stretch", false);
        control.center = bool_of(c, "Center", false);
        if (const forms::Property* data = forms::find_property(c, "Picture.Data")) {
            forms::Result<forms::Picture> picture = forms::decode_picture_property(*data);
            if (picture && (picture->kind == forms::PictureKind::bitmap || picture->kind == forms::PictureKind::png ||
                            picture->kind == forms::PictureKind::icon))
                control.picture = picture_bitmap(picture->bytes);
        }
        text.clear();
        break;
    case ControlKind::progress_bar:
        window_class = PROGRESS_CLASSW;
        text.clear();
        break;
    case ControlKind::list_box:
        window_class = WC_LISTBOXW;
        style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        ex_style |= WS_EX_CLIENTEDGE;
        text.clear();
        break;
    case ControlKind::combo_box:
        window_class = WC_COMBOBOXW;
        control.drop_down_list = ident_of(c, "Style") == "csDropDownList";
        style |= WS_TABSTOP | WS_VSCROLL | (control.drop_down_list ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
        height += 200;  // the height of the dropped-down list
        text = text_of(c, "Text");
        break;
    }
    control.caption = text;

    int id = k_first_control_id + static_cast<int>(m_controls.size());
    HWND window = CreateWindowExW(ex_style, window_class, wide(text).c_str(), style, left, top, width, height, parent_window,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!window) return;  // a control Windows refuses stays off the page
    control.window = window;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    publish_name(window, control.name);
    COLORREF font_colour = colour_of(c, "Font.Color", CLR_INVALID);
    if (value_of(c, "Font.Color")) control.text_colour = font_colour;
    if (kind == ControlKind::button && bool_of(c, "Default", false)) m_default_button = window;

    switch (kind) {
    case ControlKind::check_box:
    case ControlKind::radio_button:
        if (bool_of(c, "Checked", false) || ident_of(c, "State") == "cbChecked") SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0);
        break;
    case ControlKind::edit:
    case ControlKind::mask_edit:
    case ControlKind::memo:
        if (int64_t limit = int_of(c, "MaxLength", 0); limit > 0) SendMessageW(window, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
        break;
    case ControlKind::progress_bar:
        SendMessageW(window, PBM_SETRANGE32, static_cast<WPARAM>(int_of(c, "Min", 0)), static_cast<LPARAM>(int_of(c, "Max", 100)));
        SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(int_of(c, "Position", 0)), 0);
        break;
    case ControlKind::list_box:
    case ControlKind::combo_box: {
        UINT add = kind == ControlKind::list_box ? LB_ADDSTRING : CB_ADDSTRING;
        for (auto const& item : non_empty_lines(lines_of(c, "Items.Strings")))
            SendMessageW(window, add, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
        if (int64_t index = int_of(c, "ItemIndex", -1); index >= 0 && kind == ControlKind::combo_box)
            SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        break;
    }
    default:
        break;
    }
    m_controls.push_back(std::move(control));

    if (kind == ControlKind::panel || kind == ControlKind::group_box) {
        auto look = std::make_unique<ContainerLook>();
        // Group boxes take their parent's colour unless they name one; panels default to the
        // button face.
        COLORREF parent_colour = GetSysColor(COLOR_BTNFACE);
        if (kind == ControlKind::group_box) parent_colour = parent_colour_of(parent_window);
        look->colour = colour_of(c, "Color", parent_colour);
        look->brush = brush_of(look->colour);
        look->font = font;
        if (kind == ControlKind::panel) {
            std::string outer = ident_of(c, "BevelOuter");
            look->raised = outer.empty() || outer == "bvRaised";
            look->lowered = outer == "bvLowered";
            // Container looks live as long as the host; the caption is the control's own.
            look->caption = &m_controls.back().caption;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(look.get()));
        m_containers.push_back(std::move(look));
        create_children(c, window, font);
        if (kind == ControlKind::group_box) {
            // The frame goes beneath the controls it surrounds.
            HWND frame = CreateWindowExW(0, WC_BUTTONW, wide(text).c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, width,
                                         height, window, nullptr, GetModuleHandleW(nullptr), nullptr);
            SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SetPropW(window, L"KorvaneFrame", frame);
        }
    }
}

COLORREF TPoolTemplate::parent_colour_of(HWND parent_window) const {
    if (parent_window != m_window)
        if (auto* look = reinterpret_cast<ContainerLook*>(GetWindowLongPtrW(parent_window, GWLP_USERDATA))) return look->colour;
    return m_colour;
}

// ---- showing ----

Rect TPoolTemplate::bounds() const {
    RECT r;
    GetWindowRect(m_window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TPoolTemplate::move_to(int left, int top) {
    SetWindowPos(m_window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPoolTemplate::show() {
    FCanClose = false;
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    BringWindowToTop(m_window);
}

void TPoolTemplate::hide() {
    FCanClose = true;
    ShowWindow(m_window, SW_HIDE);
}

Control* TPoolTemplate::control_of(HWND window) {
    for (auto& control : m_controls)
        if (control.window == window) return &control;
    return nullptr;
}

LRESULT TPoolTemplate::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Messages arrive before CreateWindowEx has answered the handle.
    if (!m_window) m_window = window;
    switch (message) {
    case WM_COMMAND:
        if (Control* control = control_of(reinterpret_cast<HWND>(l))) on_command(*control, HIWORD(w));
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HWND child = reinterpret_cast<HWND>(l);
        wchar_t class_name[16] = {};
        GetClassNameW(child, class_name, 16);
        if (lstrcmpiW(class_name, WC_EDITW) == 0) break;  // read-only edits keep their own look
        HDC dc = reinterpret_cast<HDC>(w);
        SetBkMode(dc, TRANSPARENT);
        if (Control* control = control_of(child); control && control->text_colour != CLR_INVALID)
            SetTextColor(dc, control->text_colour);
        HWND parent = GetParent(child);
        if (parent != m_window)
            if (auto* look = reinterpret_cast<ContainerLook*>(GetWindowLongPtrW(parent, GWLP_USERDATA)); look && look->brush)
                return reinterpret_cast<LRESULT>(look->brush);
        return reinterpret_cast<LRESULT>(m_background);
    }
    case WM_DRAWITEM:
        draw_picture(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        return TRUE;
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(m_window, &area);
        FillRect(reinterpret_cast<HDC>(w), &area, m_background);
        return 1;
    }
    case DM_GETDEFID:
        if (m_default_button) return MAKELRESULT(GetDlgCtrlID(m_default_button), DC_HASDEFID);
        break;
    case WM_CLOSE:
        // The close box does not end a wizard page; only its buttons do.
        if (!FCanClose) return 0;
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

void TPoolTemplate::draw_picture(const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    HWND parent = GetParent(item.hwndItem);
    HBRUSH background = m_background;
    if (parent != m_window)
        if (auto* look = reinterpret_cast<ContainerLook*>(GetWindowLongPtrW(parent, GWLP_USERDATA)); look && look->brush)
            background = look->brush;
    FillRect(item.hDC, &area, background);
    Control* control = control_of(item.hwndItem);
    if (!control || !control->picture) return;
    BITMAP info;
    GetObjectW(control->picture, sizeof info, &info);
    int width = info.bmWidth, height = info.bmHeight;
    int x = area.left, y = area.top;
    if (control->stretch) {
        width = area.right - area.left;
        height = area.bottom - area.top;
    } else if (control->center) {
        x += (area.right - area.left - width) / 2;
        y += (area.bottom - area.top - height) / 2;
    }
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(memory, control->picture);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(item.hDC, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// ---- what the user does ----

void TPoolTemplate::write_variable(const Control& control, std::u16string_view value, std::u16string_view label) {
    if (m_variables && !control.hint.empty()) m_variables->set(upper(control.hint), value, label);
}

void TPoolTemplate::on_command(Control& control, int code) {
    switch (control.kind) {
    case ControlKind::edit:
    case ControlKind::mask_edit:
        if (code == EN_CHANGE && !m_binding)
            write_variable(control, window_text(control.window), control.kind == ControlKind::edit ? u"Edit1Change" : u"MaskEdit1Change");
        return;
    case ControlKind::memo:
        if (code == EN_CHANGE && !m_binding)
            write_variable(control, replace_all(window_text(control.window), u"\r\n", u"$NEWLINE$"), u"Memo1Change");
        return;
    case ControlKind::check_box:
        if (code == BN_CLICKED && !m_binding)
            write_variable(control, bool_text(SendMessageW(control.window, BM_GETCHECK, 0, 0) == BST_CHECKED), u"CheckBox1Click");
        return;
    case ControlKind::radio_button:
        if (code == BN_CLICKED && !m_binding) {
            for (auto const& radio : m_controls)
                if (radio.kind == ControlKind::radio_button)
                    write_variable(radio, bool_text(SendMessageW(radio.window, BM_GETCHECK, 0, 0) == BST_CHECKED),
                                   u"RadioButton1Click");
        }
        return;
    default:
        if (is_clickable(control.kind) && code == BN_CLICKED) click(control);
        return;
    }
}

void TPoolTemplate::click(Control& control) {
    FModalEx = k_undecided;
    if (m_binding) return;
    switch (control.tag) {
    case 1: FModalEx = k_code_next; break;
    case 2: FModalEx = k_code_back; break;
    case 3: confirm_cancel(control); break;
    case 5:
        FModalEx = k_code_named;
        FModalExReturn = control.name;
        break;
    default: break;
    }
}

void TPoolTemplate::confirm_cancel(Control& control) {
    std::u16string caption = script::wizard_caption(m_variables ? m_variables->get(u"TITLE") : u"",
                                                    m_variables && equals_ignore_case(m_variables->get(u"ZELKLOGO"), u"TRUE"),
                                                    script::EngineText{});
    int answer = MessageBoxW(m_window, L"Are you sure you want to cancel?", wide(caption).c_str(),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer != IDYES) return;
    if (m_variables) m_variables->set(u"ZELK_IsCancelled", u"TRUE", u"ShowDesign");
    EnableWindow(control.window, FALSE);
    FModalEx = k_code_cancel;
}

// ---- binding ----

void TPoolTemplate::bind(BindContext& context) {
    m_variables = &context.variables;
    m_binding = true;
    for (auto& control : m_controls) bind_control(control, context);
    std::u16string caption = expand_template(context, m_hint, m_hint, m_design_caption);
    bool logo_off = equals_ignore_case(context.variables.get(u"ZELKLOGO"), u"TRUE");
    set_window_text(m_window, caption_with_suffix(caption, logo_off, script::EngineText{}.wizard_word));
    m_binding = false;
}

void TPoolTemplate::unbind() {
    // Events reach the variables only while bound.
    m_binding = true;
    m_variables = nullptr;
    m_binding = false;
}

void TPoolTemplate::bind_control(Control& control, BindContext& context) {
    script::Variables& variables = context.variables;
    std::optional<std::u16string> bound = read_binding(variables, control.hint);
    HWND window = control.window;
    switch (control.kind) {
    case ControlKind::label:
    case ControlKind::button:
    case ControlKind::check_box:
    case ControlKind::radio_button:
    case ControlKind::static_text:
        set_window_text(window, expand_template(context, m_hint, control.name, control.caption));
        if (control.kind == ControlKind::static_text && control.tag == 1)
            set_window_text(window, variables.get(u"PROGRESSTEXT"));
        if ((control.kind == ControlKind::check_box || control.kind == ControlKind::radio_button) && bound)
            SendMessageW(window, BM_SETCHECK, is_true(*bound) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case ControlKind::panel:
    case ControlKind::group_box: {
        std::u16string text = expand_template(context, m_hint, control.name, control.caption);
        if (control.kind == ControlKind::panel) {
            control.caption = text;
            InvalidateRect(window, nullptr, TRUE);
        } else if (HWND frame = static_cast<HWND>(GetPropW(window, L"KorvaneFrame"))) {
            set_window_text(frame, text);
        }
        break;
    }
    case ControlKind::edit:
    case ControlKind::mask_edit: {
        std::u16string text = template_of(context, m_hint, control.name, control.caption);
        if (bound) text = variables.expand_path(*bound);
        if (text.empty() && !edit_default(control.tag).empty()) text = variables.expand_path(edit_default(control.tag));
        set_window_text(window, text);
        break;
    }
    case ControlKind::memo: {
        std::u16string text = control.hint.empty() ? memo_text(expand_template(context, m_hint, control.name, control.caption))
                                                   : template_of(context, m_hint, control.name, control.caption);
        if (bound) text = memo_text(variables.expand_path(*bound));
        SendMessageW(window, EM_SETREADONLY, control.hint.empty(), 0);
        set_window_text(window, text);
        break;
    }
    case ControlKind::list_box:
    case ControlKind::combo_box: {
        bool list = control.kind == ControlKind::list_box;
        UINT count = list ? LB_GETCOUNT : CB_GETCOUNT, get_length = list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
        UINT get = list ? LB_GETTEXT : CB_GETLBTEXT;
        std::u16string lines;
        auto items = static_cast<int>(SendMessageW(window, count, 0, 0));
        for (int i = 0; i < items; ++i) {
            std::wstring item(static_cast<size_t>(SendMessageW(window, get_length, i, 0)) + 1, L'\0');
            item.resize(static_cast<size_t>(SendMessageW(window, get, i, reinterpret_cast<LPARAM>(item.data()))));
            lines += (i ? u"\r\n" : u"") + narrow16(item);
        }
        std::vector<std::u16string> expanded = non_empty_lines(expand_template(context, m_hint, control.name, lines));
        SendMessageW(window, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
        for (auto const& item : expanded)
            SendMessageW(window, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
        if (bound) {
            auto match = std::find_if(expanded.begin(), expanded.end(), [&](auto const& item) { return equals_ignore_case(item, *bound); });
            if (list || control.drop_down_list) {
                if (match != expanded.end())
                    SendMessageW(window, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(match - expanded.begin()), 0);
            } else {
                set_window_text(window, *bound);
            }
        }
        break;
    }
    case ControlKind::progress_bar:
        if (control.tag == 1 && variables.exists(u"PROGRESS")) {
            std::u16string value = variables.get(u"PROGRESS");
            int position = 100;
            try {
                position = std::clamp(to_int32(value), 0, 100);
            } catch (const std::exception&) {
                // A progress that is not a number shows as complete.
            }
            SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        }
        break;
    case ControlKind::bevel:
    case ControlKind::image:
        break;
    }
}

void TPoolTemplate::show_progress(std::u16string_view text, int position) {
    for (auto const& control : m_controls) {
        if (control.tag != 1) continue;
        if (control.kind == ControlKind::progress_bar)
            SendMessageW(control.window, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, 100)), 0);
        if (control.kind == ControlKind::static_text) set_window_text(control.window, text);
    }
}

}  // namespace kv::wizard::win32
