/*
 * Answers the glass-aware controls' questions about the system and lays a host's glass frame into
 * its client area. The dwmapi functions are looked up at run time through a module handle that
 * stays loaded, and the system version comes from ntdll's RtlGetVersion. glass_support combines
 * composition, visual styles and version into one answer, unless force_glass_support has set an
 * override; that override is file-level state that lasts until it is cleared. Whether a control
 * touches glass is found from its rectangle in host client coordinates, checked against the host's
 * frame and client size.
 */
#include "wizard/win32/controls/glass_support.h"

#include <uxtheme.h>

namespace kv::wizard::win32 {

namespace {

// Same layout as the MARGINS structure that DwmExtendFrameIntoClientArea reads: left, right, top
// and bottom widths.
struct Margins {
    int left, right, top, bottom;
};

// dwmapi is not on every system the engine starts on: it is looked up when first needed.
template <class Function>
Function dwm_function(const char* name) {
    // Each instantiation of the template has its own static, so each Function type loads the
    // library once, on its first call. If the load fails, that type gets nullptr from then on.
    static HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    // The cast goes through void* to turn the FARPROC into the requested pointer type. A missing
    // export also yields nullptr.
    return dwm ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dwm, name))) : nullptr;
}

OSVERSIONINFOW system_version() {
    // Zeroed, so if RtlGetVersion is not found the major and minor versions read 0, and both
    // version checks answer false.
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // The real version: GetVersionEx answers what a program's manifest claims to know.
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    if (auto get = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"))))
        get(&version);
    return version;
}

}  // namespace

bool composition_enabled() {
    auto is_enabled = dwm_function<HRESULT(WINAPI*)(BOOL*)>("DwmIsCompositionEnabled");
    BOOL enabled = FALSE;
    // Without the function, or when the call fails, the answer is false; the flag is read only
    // after a successful call.
    return is_enabled && SUCCEEDED(is_enabled(&enabled)) && enabled;
}

bool visual_styles() { return IsAppThemed() && IsThemeActive(); }

// Major 6 is Vista, so anything above 5 passes.
bool windows_vista_or_later() { return system_version().dwMajorVersion > 5; }

namespace {
// Empty means the system's own answer is used.
std::optional<glass::GlassSupport> forced_support;
}

glass::GlassSupport glass_support() {
    if (forced_support) return *forced_support;
    if (composition_enabled()) return glass::GlassSupport::composited;
    // Example: styles on, composition off, version 6.1 gives without_composition; the same on
    // major 5 gives none.
    return visual_styles() && windows_vista_or_later() ? glass::GlassSupport::without_composition : glass::GlassSupport::none;
}

void force_glass_support(std::optional<glass::GlassSupport> support) { forced_support = support; }

bool windows_8_or_later() {
    OSVERSIONINFOW v = system_version();
    // Example: 6.1 gives false; 6.2 and 10.0 give true.
    return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion > 1);
}

glass::Box box_in_host(HWND control, HWND host) {
    RECT r;
    GetWindowRect(control, &r);
    // Two points are mapped, so the RECT's corners are converted in place from screen to host
    // client coordinates.
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    // Example: edges 10,20,110,45 become the box {10, 20, 100, 25}.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool touches_host_glass(HWND control, ControlHost& host) {
    const glass::Frame& frame = host.glass_frame();
    if (!frame.extended()) return false;
    RECT client;
    GetClientRect(host.host_window(), &client);
    // The client rectangle starts at 0,0, so right and bottom are the client width and height.
    return glass::touches_glass(frame, box_in_host(control, host.host_window()), client.right, client.bottom);
}

bool on_glass(HWND control, ControlHost& host) {
    return visual_styles() && composition_enabled() && touches_host_glass(control, host);
}

COLORREF flat_glass_colour(ControlHost& host) {
    return GetSysColor(host.window_is_active() ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
}

COLORREF background_of(HWND control, ControlHost& host) {
    HWND parent = GetParent(control);
    // Only direct children of the host that touch its shown glass get a glass colour; controls
    // nested deeper take their parent's colour.
    if (parent == host.host_window() && host.glass_shows() && touches_host_glass(control, host))
        return composition_enabled() ? RGB(0, 0, 0) : flat_glass_colour(host);
    return host.colour_behind(parent);
}

void extend_frame(HWND host, const glass::Frame& frame) {
    auto extend = dwm_function<HRESULT(WINAPI*)(HWND, const Margins*)>("DwmExtendFrameIntoClientArea");
    if (!extend || !composition_enabled()) return;
    // Zero margins are used when the frame is disabled, which takes back any earlier extension.
    Margins margins{0, 0, 0, 0};
    if (frame.enabled) {
        if (frame.is_sheet())
            margins = {-1, -1, -1, -1};
        else
            margins = {frame.left, frame.right, frame.top, frame.bottom};
    }
    extend(host, &margins);
}

}  // namespace kv::wizard::win32
