// The class tables of the control families, each in its own file, and the lookup the dialog
// host uses when it reads a form.
#pragma once

#include "wizard/win32/controls/control.h"

#include <span>
#include <string_view>

namespace kv::wizard::win32 {

std::span<const ControlClass> static_classes();     // labels, static texts, bevels, images
std::span<const ControlClass> button_classes();     // push buttons, check boxes, radio buttons
std::span<const ControlClass> edit_classes();       // edits, masked edits, memos
std::span<const ControlClass> list_classes();       // list boxes, combo boxes
std::span<const ControlClass> container_classes();  // panels, group boxes
std::span<const ControlClass> progress_classes();   // progress bars
std::span<const ControlClass> painted_classes();    // shapes, gauges, speed and bitmap buttons
std::span<const ControlClass> common_classes();     // track bars, up-downs, animations, trees, check lists
std::span<const ControlClass> page_classes();       // page controls and tab sheets
std::span<const ControlClass> rich_classes();       // rich edits and the HTML view
std::span<const ControlClass> file_classes();       // file, folder, drive and filter lists
std::span<const ControlClass> shell_classes();      // the shell's folder tree, file list and drive combo
std::span<const ControlClass> glass_classes();      // the glass switch and the glass-aware controls

// The class of a form class name, or null for a class no family knows.
const ControlClass* find_control_class(std::string_view class_name);

// Controls that answer a click through their Tag (Next, Back, Cancel, a returned name).
void click_on_command(Control& control, ControlHost& host, int code);
// Tag 1 and Tag 2 memos and rich edits show the support folder's readme and license.
void show_support_text(Control& control, BindContext& context);
// The control's text: its design text as a template, expanded from the variables.
void bind_caption(Control& control, ControlHost& host, BindContext& context);
// Tree views: node texts expanded; Tag 1 shows the components as a tree whose icons and menu
// change the selection.
void bind_tree_view(Control& control, ControlHost& host, BindContext& context);
LRESULT tree_view_notify(Control& control, ControlHost& host, const NMHDR& header);
// Memos and rich edits: the design text or the bound variable, read-only unless bound, and
// the readme or license for Tag 1 and 2.
void bind_multiline_text(Control& control, ControlHost& host, BindContext& context);

}  // namespace kv::wizard::win32
