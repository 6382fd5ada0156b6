// Labels, static texts, bevels and images: controls that show something and answer clicks
// only through their Tag.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"
#include "wizard/win32/controls/support_files.h"
#include "wizard/win32/picture_bitmap.h"

#include "base/win32/wide.h"
#include "forms/picture.h"

#include <commctrl.h>

namespace kv::wizard::win32 {

namespace {

// The image control's owned state. The decoded bitmap is deleted together with the state. When
// both stretch and center are set, draw_image stretches and ignores center.
struct PictureState : ControlState {
    HBITMAP picture = nullptr;
    bool stretch = false, center = false;
    ~PictureState() override {
        if (picture) DeleteObject(picture);
    }
};

void create_label(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    std::string alignment = ident_of(c, "Alignment");
    // SS_NOTIFY makes the static send its clicks as WM_COMMAND, which click_on_command handles for
    // labels. "taCenter" and "taRightJustify" give centred and right-aligned text; any other
    // value, or none, stays left-aligned.
    plan.style |= SS_NOTIFY | (alignment == "taCenter" ? SS_CENTER : alignment == "taRightJustify" ? SS_RIGHT : SS_LEFT);
    // Only a label with no Alignment at all loses wrapping when WordWrap is false. An aligned
    // label, such as one with "taCenter", keeps wrapping.
    if (!bool_of(c, "WordWrap", false) && alignment.empty()) plan.style |= SS_LEFTNOWORDWRAP;
    if (!bool_of(c, "ShowAccelChar", true)) plan.style |= SS_NOPREFIX;
    plan.text = text_of(c, "Caption");
    create_control_window(control, args, plan);
}

void create_static_text(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    plan.style |= SS_NOTIFY;
    std::string border = ident_of(c, "BorderStyle");
    // "sbsSunken" gives a sunken edge and "sbsSingle" a plain border. Any other value leaves the
    // text without a border.
    if (border == "sbsSunken") plan.style |= SS_SUNKEN;
    if (border == "sbsSingle") plan.style |= WS_BORDER;
    std::string alignment = ident_of(c, "Alignment");
    if (alignment == "taCenter") plan.style |= SS_CENTER;
    if (alignment == "taRightJustify") plan.style |= SS_RIGHT;
    plan.text = text_of(c, "Caption");
    create_control_window(control, args, plan);
}

void bind_static_text(Control& control, ControlHost& host, BindContext& context) {
    bind_caption(control, host, context);
    // A Tag 1 static text shows the PROGRESSTEXT variable over its bound caption.
    // static_text_progress then replaces it with each progress report. Other tags keep the
    // caption.
    if (control.tag == 1) set_window_text(control.window, context.variables.get(u"PROGRESSTEXT"));
}

// The position argument is ignored; only the text of a progress report reaches Tag 1 texts.
void static_text_progress(Control& control, std::u16string_view text, int) {
    if (control.tag == 1) set_window_text(control.window, text);
}

void create_bevel(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_STATICW);
    std::string shape = ident_of(args.component, "Shape");
    // A top or bottom line shrinks the window to a 2-pixel etched strip on that edge. With top 100
    // and height 50, "bsBottomLine" gives top 148 and height 2, while "bsTopLine" gives top 100
    // and height 2. Side lines do the same with left and width.
    if (shape == "bsTopLine" || shape == "bsBottomLine") {
        plan.style |= SS_ETCHEDHORZ;
        if (shape == "bsBottomLine") plan.top += plan.height - 2;
        plan.height = 2;
    } else if (shape == "bsLeftLine" || shape == "bsRightLine") {
        plan.style |= SS_ETCHEDVERT;
        if (shape == "bsRightLine") plan.left += plan.width - 2;
        plan.width = 2;
    } else if (shape == "bsSpacer") {
        // A spacer keeps its window but is created hidden. Any other shape, or no shape, draws an
        // etched frame.
        plan.style &= ~static_cast<DWORD>(WS_VISIBLE);
    } else {
        plan.style |= SS_ETCHEDFRAME;
    }
    create_control_window(control, args, plan);
}

void create_image(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, WC_STATICW);
    // The control is owner-drawn, so every paint comes to draw_image through the host's
    // WM_DRAWITEM.
    plan.style |= SS_OWNERDRAW | SS_NOTIFY;
    auto state = std::make_unique<PictureState>();
    state->stretch = bool_of(c, "Stretch", false);
    state->center = bool_of(c, "Center", false);
    if (const forms::Property* data = forms::find_property(c, "Picture.Data")) {
        forms::Result<forms::Picture> picture = forms::decode_picture_property(*data);
        // Only bitmap, PNG and icon pictures are decoded. Any other kind, a failed decode, or no
        // Picture.Data leaves the bitmap null, and the control then paints only its background.
        if (picture && (picture->kind == forms::PictureKind::bitmap || picture->kind == forms::PictureKind::png ||
                        picture->kind == forms::PictureKind::icon))
            state->picture = picture_bitmap(picture->bytes);
    }
    // The state is attached before the window is created, so draw_image finds it from the first
    // paint.
    control.state = std::move(state);
    create_control_window(control, args, plan);
}

void draw_image(Control& control, ControlHost& host, const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    // The colour behind the parent is filled in first, so transparent pixels of the picture show
    // the container's colour.
    FillRect(item.hDC, &area, host.brush_of(host.colour_behind(GetParent(item.hwndItem))));
    auto* state = control.state_as<PictureState>();
    if (!state || !state->picture) return;
    BITMAP info;
    GetObjectW(state->picture, sizeof info, &info);
    int width = info.bmWidth, height = info.bmHeight;
    int x = area.left, y = area.top;
    // Stretch fills the item rectangle. Center offsets the picture at its native size: a 50x40
    // picture in a 200x100 area starts 75 right and 30 down. A picture larger than the area gets
    // negative offsets and is clipped on every side. With neither flag, the picture is drawn at
    // the top left at its native size.
    if (state->stretch) {
        width = area.right - area.left;
        height = area.bottom - area.top;
    } else if (state->center) {
        x += (area.right - area.left - width) / 2;
        y += (area.bottom - area.top - height) / 2;
    }
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(memory, state->picture);
    // AC_SRC_ALPHA blends per pixel, which needs the premultiplied 32-bit bitmaps that
    // picture_bitmap makes. A constant alpha of 255 adds no extra fading.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(item.hDC, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, blend);
    // The old bitmap is put back before the memory DC is deleted, so the picture stays usable for
    // the next paint.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// The movie frame: no movie player is carried, and none is loaded from the support folder
// (a "flash.ocx" there would have to be registered in the system folder to run), so the frame
// shows what a page shows when the player cannot start: its caption, centred on a sunken panel.
void create_movie_frame(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_STATICW);
    plan.style |= SS_CENTER | SS_SUNKEN;
    plan.text = text_of(args.component, "Caption");
    create_control_window(control, args, plan);
}

// A Tag 1 frame plays "movie.<LANGUAGE>.swf" or "movie.swf": with one there it says the movie
// cannot play (in the setup language), without one it tells the author what to add.
void bind_movie_frame(Control& control, ControlHost& host, BindContext& context) {
    // Frames with any other tag just show their bound caption.
    if (control.tag != 1) return bind_caption(control, host, context);
    bool has_movie = false;
    // Looks for movie.<LANGUAGE>.swf, then movie.swf, in the support folder; finding any one of
    // them is enough.
    for (const std::u16string& name : support_file_names(context, u"movie", {u"swf"}))
        has_movie = has_movie || GetFileAttributesW(kv::win32::wide(context.support_folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    // The context's own texts win; the host's engine texts are used when the context has none.
    const script::EngineText& text = context.text ? *context.text : host.engine_text();
    set_window_text(control.window, has_movie ? text.flash_unavailable : u"Add a movie.swf file to your project to display it here.");
}

// Each entry pairs a form class name with its handlers. A handler left out is null, so the host
// skips that event for the class. Labels and images pass their clicks on through their Tag. A form
// shape draws like an image but ignores clicks.
const ControlClass k_classes[] = {
    {.name = "TLabel", .create = create_label, .bind = bind_caption, .command = click_on_command},
    {.name = "TStaticText", .create = create_static_text, .bind = bind_static_text, .progress = static_text_progress},
    {.name = "TBevel", .create = create_bevel},
    {.name = "TImage", .create = create_image, .command = click_on_command, .draw = draw_image},
    // A form shape's picture is shown; the window keeps its rectangle.
    {.name = "TRzFormShape", .create = create_image, .draw = draw_image},
    {.name = "TFlashFrame", .create = create_movie_frame, .bind = bind_movie_frame},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const ControlClass> static_classes() { return k_classes; }

}  // namespace kv::wizard::win32
