// Panels and group boxes, and the container window they share.
#include "wizard/win32/controls/containers.h"

#include "base/win32/wide.h"
#include "wizard/binding.h"
#include "wizard/win32/controls/families.h"

#include <commctrl.h>

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// Child notifications in the cases below go to the top-level window, so a control nested in panels
// or group boxes still reaches the dialog host's handlers, and that window's answer is returned
// unchanged. The look stays null until create_container stores it, and the null checks below then
// leave erasing and painting to DefWindowProcW.
LRESULT CALLBACK container_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* look = reinterpret_cast<ContainerLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, w, l);
    case WM_ERASEBKGND:
        // Returning 1 tells Windows the background is erased; without a brush the message falls
        // through to DefWindowProcW, and the class registers no background brush.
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
            // A raised bevel wins if both flags are set; with neither, as for bvNone, no edge is
            // drawn.
            if (look->raised || look->lowered) DrawEdge(dc, &area, look->raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
            // Only panels point caption at their text; group boxes leave it null and let their
            // frame button show the caption.
            if (look->caption && !look->caption->empty()) {
                SetBkMode(dc, TRANSPARENT);
                // The previous font is selected back before EndPaint, so the device context is
                // handed back as it was found.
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

void create_panel(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, k_container_class);
    plan.style |= WS_CLIPCHILDREN;
    plan.ex_style |= WS_EX_CONTROLPARENT;
    plan.text = text_of(c, "Caption");
    auto look = std::make_unique<ContainerLook>();
    // Panels default to the button face.
    look->colour = colour_of(c, "Color", GetSysColor(COLOR_BTNFACE));
    std::string outer = ident_of(c, "BevelOuter");
    // A missing BevelOuter counts as raised; bvLowered gives a sunken edge, and any other value,
    // such as bvNone, gives none.
    look->raised = outer.empty() || outer == "bvRaised";
    look->lowered = outer == "bvLowered";
    // The look lives as long as the control; the caption is the control's own.
    look->caption = &control.caption;
    create_container(control, args, plan, std::move(look));
}

void create_group_box(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    // A group box's frame does not paint its inside: the container does, beneath it.
    WindowPlan plan = WindowPlan::from_form(c, k_container_class);
    plan.ex_style |= WS_EX_CONTROLPARENT;
    auto look = std::make_unique<ContainerLook>();
    // Group boxes take their parent's colour unless they name one.
    look->colour = colour_of(c, "Color", args.host.colour_behind(args.parent));
    std::u16string caption = text_of(c, "Caption");
    // When the container window cannot be created, no frame is made and the control's caption
    // stays empty.
    if (!create_container(control, args, plan, std::move(look))) return;
    // The caption is stored only after the window exists, and bind_group_box expands it later as
    // the template.
    control.caption = caption;
    // The frame goes beneath the controls it surrounds.
    HWND frame = CreateWindowExW(0, WC_BUTTONW, wide(caption).c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, plan.width,
                                 plan.height, control.window, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The frame takes the form's font with no immediate redraw, since it has not been painted yet.
    SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The frame handle is kept as a window property because the look has no field for it;
    // bind_group_box reads it back.
    SetPropW(control.window, L"KorvaneFrame", frame);
}

void bind_panel(Control& control, ControlHost& host, BindContext& context) {
    // The stored caption is replaced by its expansion, which the paint handler reads through the
    // look's caption pointer; invalidating makes the new text show.
    control.caption = expand_template(context, host.dialog_name(), control.name, control.caption);
    InvalidateRect(control.window, nullptr, TRUE);
}

void bind_group_box(Control& control, ControlHost& host, BindContext& context) {
    // A group box shows its caption through the frame button, so only the frame's text changes;
    // without a frame the bind does nothing.
    if (HWND frame = static_cast<HWND>(GetPropW(control.window, L"KorvaneFrame")))
        set_window_text(frame, expand_template(context, host.dialog_name(), control.name, control.caption));
}

const ControlClass k_classes[] = {
    {.name = "TPanel", .create = create_panel, .bind = bind_panel},
    {.name = "TGroupBox", .create = create_group_box, .bind = bind_group_box},
};

}  // namespace

void register_container_class() {
    // The flag is set before registering, so registration is tried once per process whether or not
    // RegisterClassExW succeeds.
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSEXW container{};
    container.cbSize = sizeof container;
    container.lpfnWndProc = container_procedure;
    container.hInstance = GetModuleHandleW(nullptr);
    container.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    container.lpszClassName = k_container_class;
    RegisterClassExW(&container);
}

ContainerLook* container_look(HWND window) {
    wchar_t name[32] = {};
    // The class name check keeps the user data of unrelated windows from being read as a look; a
    // longer class name is truncated to the buffer and then fails the comparison.
    if (!window || !GetClassNameW(window, name, 32) || lstrcmpW(name, k_container_class) != 0) return nullptr;
    return reinterpret_cast<ContainerLook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND create_container(Control& control, const CreateArgs& args, WindowPlan plan, std::unique_ptr<ContainerLook> look) {
    register_container_class();
    // The brush is looked up by colour from the host.
    look->brush = args.host.brush_of(look->colour);
    look->font = args.font;
    ContainerLook* kept = look.get();
    // The control owns the look from here on, even if window creation fails; kept stays valid as
    // long as control.state holds it.
    control.state = std::move(look);
    if (!create_control_window(control, args, plan)) return nullptr;
    // Until this call the window procedure sees no look and uses the default handling.
    SetWindowLongPtrW(control.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(kept));
    // Repaints with the look attached, since an earlier paint may have run without it.
    InvalidateRect(control.window, nullptr, TRUE);
    // Children are created only after the container window exists, because it is their parent
    // window.
    args.host.create_children(args.component, control.window, args.font);
    return control.window;
}

std::span<const ControlClass> container_classes() { return k_classes; }

}  // namespace kv::wizard::win32
