// Controls we paint ourselves: shapes, gauges, speed buttons and bitmap buttons. Each is an
// owner-drawn window, so that it can be found, enabled and clicked like any other control.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"
#include "wizard/win32/picture_bitmap.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// ---- shapes ----

struct ShapeState : ControlState {
    // The form's shape identifier, such as stCircle; any value not named in draw_shape is drawn as
    // a rectangle.
    std::string shape;
    COLORREF brush = RGB(255, 255, 255), pen = RGB(0, 0, 0);
    bool hollow = false, no_pen = false;
    int pen_width = 1;
};

void create_shape(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    auto state = std::make_unique<ShapeState>();
    state->shape = ident_of(c, "Shape");
    state->brush = colour_of(c, "Brush.Color", RGB(255, 255, 255));
    state->pen = colour_of(c, "Pen.Color", RGB(0, 0, 0));
    state->hollow = ident_of(c, "Brush.Style") == "bsClear";
    state->no_pen = ident_of(c, "Pen.Style") == "psClear";
    // A pen width of 0 or below becomes 1.
    state->pen_width = static_cast<int>(std::max<int64_t>(1, int_of(c, "Pen.Width", 1)));
    control.state = std::move(state);
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    // SS_NOTIFY makes the static control report clicks to its parent.
    plan.style |= SS_OWNERDRAW | SS_NOTIFY;
    create_control_window(control, args, plan);
}

void draw_shape(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) {
    auto* state = control.state_as<ShapeState>();
    RECT area = item.rcItem;
    // The whole rectangle is first filled with the colour behind the parent, so corners outside an
    // ellipse or rounded shape blend in.
    FillRect(item.hDC, &area, host.brush_of(host.colour_behind(GetParent(item.hwndItem))));
    int width = area.right - area.left, height = area.bottom - area.top;
    const std::string& shape = state->shape;
    // Squares and circles take the smaller side, centred.
    if (shape == "stSquare" || shape == "stRoundSquare" || shape == "stCircle") {
        // Example: 100 by 60 gives a side of 60, moved right by 20 and down by 0.
        int side = std::min(width, height);
        area.left += (width - side) / 2;
        area.top += (height - side) / 2;
        area.right = area.left + side;
        area.bottom = area.top + side;
        width = height = side;
    }
    // Only non-stock objects are created here, and only those are deleted at the end.
    HPEN pen = state->no_pen ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, state->pen_width, state->pen);
    HBRUSH brush = state->hollow ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(state->brush);
    HGDIOBJ old_pen = SelectObject(item.hDC, pen), old_brush = SelectObject(item.hDC, brush);
    // Drawing the outline half a pen width inside keeps a thick pen within the window: width 5
    // gives an inset of 2.
    int inset = state->pen_width / 2;
    InflateRect(&area, -inset, -inset);
    if (shape == "stEllipse" || shape == "stCircle")
        Ellipse(item.hDC, area.left, area.top, area.right, area.bottom);
    else if (shape == "stRoundRect" || shape == "stRoundSquare")
        RoundRect(item.hDC, area.left, area.top, area.right, area.bottom, std::min(width, height) / 4, std::min(width, height) / 4);
    else
        Rectangle(item.hDC, area.left, area.top, area.right, area.bottom);
    // The previous objects are put back before the created ones are deleted, since an object still
    // selected into a DC must not be deleted.
    SelectObject(item.hDC, old_pen);
    SelectObject(item.hDC, old_brush);
    if (!state->no_pen) DeleteObject(pen);
    if (!state->hollow) DeleteObject(brush);
}

// ---- gauges ----

struct GaugeState : ControlState {
    std::string kind;
    int64_t minimum = 0, maximum = 100, progress = 0;
    COLORREF fore = RGB(0, 0, 0), back = RGB(255, 255, 255);
    bool show_text = true;
};

void create_gauge(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    auto state = std::make_unique<GaugeState>();
    state->kind = ident_of(c, "Kind");
    state->minimum = int_of(c, "MinValue", 0);
    state->maximum = int_of(c, "MaxValue", 100);
    state->progress = int_of(c, "Progress", 0);
    state->fore = colour_of(c, "ForeColor", RGB(0, 0, 0));
    state->back = colour_of(c, "BackColor", RGB(255, 255, 255));
    state->show_text = bool_of(c, "ShowText", true);
    control.state = std::move(state);
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    plan.style |= SS_OWNERDRAW;
    // With no BorderStyle, or any value other than bsNone, the gauge gets a static edge.
    plan.ex_style |= bool_of(c, "BorderStyle", true) && ident_of(c, "BorderStyle") != "bsNone" ? WS_EX_STATICEDGE : 0;
    create_control_window(control, args, plan);
}

void draw_gauge(Control& control, ControlHost&, const DRAWITEMSTRUCT& item) {
    auto* state = control.state_as<GaugeState>();
    RECT area = item.rcItem;
    HBRUSH back = CreateSolidBrush(state->back), fore = CreateSolidBrush(state->fore);
    FillRect(item.hDC, &area, back);
    // A span of at least 1 keeps equal MinValue and MaxValue from dividing by zero.
    int64_t span = std::max<int64_t>(1, state->maximum - state->minimum);
    // Example: min 0, max 200, progress 50 gives 25; progress below the minimum clamps to 0 and
    // above the maximum to 100.
    int percent = static_cast<int>(std::clamp<int64_t>((state->progress - state->minimum) * 100 / span, 0, 100));
    RECT done = area;
    if (state->kind == "gkVerticalBar")
        done.top = area.bottom - (area.bottom - area.top) * percent / 100;
    else
        done.right = area.left + (area.right - area.left) * percent / 100;
    if (state->kind == "gkPie") {
        HGDIOBJ old = SelectObject(item.hDC, fore);
        int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
        // The angle runs clockwise from the top, so x uses sin and y uses minus cos. The radial
        // point only needs to lie 1000 away in that direction.
        double angle = 3.14159265358979 * 2 * percent / 100;
        // At 0% no pie is drawn.
        if (percent > 0)
            Pie(item.hDC, area.left, area.top, area.right, area.bottom, cx + static_cast<int>(1000 * std::sin(angle)),
                cy - static_cast<int>(1000 * std::cos(angle)), cx, area.top);
        SelectObject(item.hDC, old);
    } else if (state->kind != "gkText" && state->kind != "gkNeedle") {
        FillRect(item.hDC, &done, fore);
    }
    if (state->show_text) {
        std::wstring text = std::to_wstring(percent) + L"%";
        SetBkMode(item.hDC, TRANSPARENT);
        // The text takes the back colour over the done part and the fore colour elsewhere.
        bool bar = state->kind != "gkText" && state->kind != "gkNeedle" && state->kind != "gkPie";
        // The first pass draws the text outside the done part; the second, for bar kinds only,
        // draws it again clipped to the done part in the back colour.
        for (bool over_done : {false, true}) {
            if (over_done && !bar) break;
            // Saving and restoring the DC undoes each pass's clip before the next one.
            int saved = SaveDC(item.hDC);
            if (over_done)
                IntersectClipRect(item.hDC, done.left, done.top, done.right, done.bottom);
            else if (bar)
                ExcludeClipRect(item.hDC, done.left, done.top, done.right, done.bottom);
            SetTextColor(item.hDC, over_done ? state->back : state->fore);
            DrawTextW(item.hDC, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            RestoreDC(item.hDC, saved);
        }
    }
    DeleteObject(back);
    DeleteObject(fore);
}

void gauge_progress(Control& control, std::u16string_view, int position) {
    // Only gauges with a Tag of 1 follow progress reports.
    if (control.tag != 1) return;
    auto* state = control.state_as<GaugeState>();
    // position is a percentage clamped to 0..100: min 0, max 200 and position 30 give a progress
    // of 60.
    state->progress = state->minimum + (state->maximum - state->minimum) * std::clamp(position, 0, 100) / 100;
    // No erase is requested, since draw_gauge fills the whole area itself.
    InvalidateRect(control.window, nullptr, FALSE);
}

// ---- speed buttons and bitmap buttons ----

struct ButtonLook : ControlState {
    HBITMAP glyph = nullptr;            // speed button: beside the caption
    HBITMAP up = nullptr, down = nullptr, disabled = nullptr;  // bitmap button: the whole face
    bool flat = false;
    // The look owns its bitmaps and deletes whichever were loaded when the control's state goes
    // away.
    ~ButtonLook() override {
        for (HBITMAP b : {glyph, up, down, disabled})
            if (b) DeleteObject(b);
    }
};

void create_owner_drawn_button(Control& control, const CreateArgs& args, std::unique_ptr<ButtonLook> look) {
    const forms::Component& c = args.component;
    control.state = std::move(look);
    WindowPlan plan = WindowPlan::from_form(c, WC_BUTTONW);
    // Speed buttons are left out of the tab order; bitmap buttons get WS_TABSTOP.
    plan.style |= BS_OWNERDRAW | (control.type->name == "TSpeedButton" ? 0 : WS_TABSTOP);
    plan.text = text_of(c, "Caption");
    create_control_window(control, args, plan);
}

void create_speed_button(Control& control, const CreateArgs& args) {
    auto look = std::make_unique<ButtonLook>();
    look->glyph = property_bitmap(args.component, "Glyph.Data");
    look->flat = bool_of(args.component, "Flat", false);
    create_owner_drawn_button(control, args, std::move(look));
}

void create_bitmap_button(Control& control, const CreateArgs& args) {
    auto look = std::make_unique<ButtonLook>();
    look->up = property_bitmap(args.component, "Bitmaps.Up.Data");
    look->down = property_bitmap(args.component, "Bitmaps.Down.Data");
    look->disabled = property_bitmap(args.component, "Bitmaps.Disabled.Data");
    create_owner_drawn_button(control, args, std::move(look));
}

void draw_caption(HDC dc, std::u16string_view caption, RECT area, bool enabled, COLORREF colour) {
    std::wstring text = wide(caption);
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) {
        // Disabled text is drawn twice: a highlight copy one pixel down and right, then the
        // shadow-coloured text in place, which gives an embossed look.
        OffsetRect(&area, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        OffsetRect(&area, -1, -1);
        colour = GetSysColor(COLOR_BTNSHADOW);
    }
    // CLR_INVALID means no text colour was set, so the system button text colour is used.
    SetTextColor(dc, colour == CLR_INVALID ? GetSysColor(COLOR_BTNTEXT) : colour);
    DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void draw_button(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) {
    auto* look = control.state_as<ButtonLook>();
    RECT area = item.rcItem;
    bool pressed = item.itemState & ODS_SELECTED, enabled = !(item.itemState & ODS_DISABLED);
    std::u16string caption = window_text(item.hwndItem);
    HDC dc = item.hDC;
    // The control's own font is selected for the caption and put back at the end.
    HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    // The disabled face is used when disabled, the down face when pressed, and the up face
    // otherwise, each only if it was loaded. If the chosen face is missing, the up face is used;
    // with no up face either, a plain button face is drawn instead.
    if (HBITMAP face = !enabled && look->disabled ? look->disabled : pressed && look->down ? look->down : look->up) {
        // When disabled with no disabled bitmap, the up or down face is drawn with 128 in place of
        // 255.
        draw_bitmap(dc, face, area, enabled || look->disabled ? 255 : 128);
    } else {
        // Flat buttons take the colour behind their parent and get an edge only while pressed;
        // other buttons always get a raised or sunken edge.
        FillRect(dc, &area, look->flat ? host.brush_of(host.colour_behind(GetParent(item.hwndItem))) : GetSysColorBrush(COLOR_BTNFACE));
        if (!look->flat || pressed) DrawEdge(dc, &area, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    RECT inner = area;
    // While pressed, glyph and caption shift one pixel down and right, following the sunken edge.
    if (pressed) OffsetRect(&inner, 1, 1);
    if (look->glyph) {
        SIZE size = bitmap_size(look->glyph);
        bool alone = caption.empty();
        // A glyph with no caption is centred; otherwise it sits 4 pixels from the left, and the
        // caption area starts 2 pixels past it.
        int x = alone ? (inner.left + inner.right - size.cx) / 2 : inner.left + 4;
        int y = (inner.top + inner.bottom - size.cy) / 2;
        // A disabled glyph is drawn with 110 in place of 255.
        draw_bitmap(dc, look->glyph, RECT{x, y, x + size.cx, y + size.cy}, enabled ? 255 : 110);
        if (!alone) inner.left = x + size.cx + 2;
    }
    draw_caption(dc, caption, inner, enabled, control.text_colour);
    // The focus rectangle is skipped when the system asks to hide keyboard cues.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = area;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
    SelectObject(dc, old_font);
}

const ControlClass k_classes[] = {
    {.name = "TShape", .create = create_shape, .draw = draw_shape},
    {.name = "TGauge", .create = create_gauge, .draw = draw_gauge, .progress = gauge_progress},
    {.name = "TSpeedButton", .create = create_speed_button, .bind = bind_caption, .command = click_on_command, .draw = draw_button},
    {.name = "TRzBmpButton", .create = create_bitmap_button, .bind = bind_caption, .command = click_on_command, .draw = draw_button},
};

}  // namespace

std::span<const ControlClass> painted_classes() { return k_classes; }

}  // namespace kv::wizard::win32
