/*
 * Finds the handlers for a form class by searching the families' tables, and holds two handlers
 * that several families share. The families are searched in a fixed order and the first entry
 * whose name matches wins, so a name repeated in a later family is never reached. The returned
 * pointer refers to a static table entry and stays valid for the program's life; an unknown class
 * gives null.
 */
#include "wizard/win32/controls/families.h"

#include "wizard/binding.h"
#include "wizard/win32/controls/properties.h"

#include <initializer_list>

namespace kv::wizard::win32 {

const ControlClass* find_control_class(std::string_view class_name) {
    for (auto family : {static_classes(), button_classes(), edit_classes(), list_classes(), container_classes(),
                        progress_classes(), painted_classes(), common_classes(), page_classes(), rich_classes(),
                        file_classes(), shell_classes(), glass_classes()})
        for (auto const& type : family)
            if (type.name == class_name) return &type;
    return nullptr;
}

// Only BN_CLICKED reaches the host's click; every other notification code is ignored.
void click_on_command(Control& control, ControlHost& host, int code) {
    if (code == BN_CLICKED) host.click(control);
}

// Expands the caption stored at creation on every binding, so the window text follows the current
// variables rather than the last expansion.
void bind_caption(Control& control, ControlHost& host, BindContext& context) {
    set_window_text(control.window, expand_template(context, host.dialog_name(), control.name, control.caption));
}

}  // namespace kv::wizard::win32
