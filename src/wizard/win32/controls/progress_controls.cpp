// Progress bars: Tag 1 bars show the progress that workers report.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/numbers.h"

#include <commctrl.h>

#include <algorithm>

namespace kv::wizard::win32 {

namespace {

// Orientation and Smooth only add styles; after a failed window creation it returns before sending
// any message. The range defaults to 0..100 (PBM_SETRANGE32 takes the minimum in wparam and the
// maximum in lparam) and the position to 0.
void create_progress_bar(Control& control, const CreateArgs& args) {
    const forms::Component& c = args.component;
    WindowPlan plan = WindowPlan::from_form(c, PROGRESS_CLASSW);
    if (ident_of(c, "Orientation") == "pbVertical") plan.style |= PBS_VERTICAL;
    if (bool_of(c, "Smooth", false)) plan.style |= PBS_SMOOTH;
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, PBM_SETRANGE32, static_cast<WPARAM>(int_of(c, "Min", 0)), static_cast<LPARAM>(int_of(c, "Max", 100)));
    SendMessageW(control.window, PBM_SETPOS, static_cast<WPARAM>(int_of(c, "Position", 0)), 0);
}

void bind_progress_bar(Control& control, ControlHost&, BindContext& context) {
    // Bars with another tag, or a missing PROGRESS variable, keep their form position.
    if (control.tag != 1 || !context.variables.exists(u"PROGRESS")) return;
    int position = 100;
    try {
        // Clamping keeps the bar within its percentage: "150" shows 100 and "-5" shows 0. If the
        // conversion throws, position keeps its starting value of 100.
        position = std::clamp(to_int32(context.variables.get(u"PROGRESS")), 0, 100);
    } catch (const std::exception&) {
        // A progress that is not a number shows as complete.
    }
    SendMessageW(control.window, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void progress_bar_progress(Control& control, std::u16string_view, int position) {
    // Reports from workers are clamped the same way and reach only tag 1 bars.
    if (control.tag == 1) SendMessageW(control.window, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, 100)), 0);
}

const ControlClass k_classes[] = {
    {.name = "TProgressBar", .create = create_progress_bar, .bind = bind_progress_bar, .progress = progress_bar_progress},
};

}  // namespace

std::span<const ControlClass> progress_classes() { return k_classes; }

}  // namespace kv::wizard::win32
