// File, folder, drive and filter lists that work together: a drive list moves its folder
// list, a folder list refills its file list, a filter list changes the file list's mask.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/file_system.h"
#include "wizard/win32/controls/properties.h"

#include "base/text.h"
#include "base/win32/wide.h"
#include "wizard/file_filter.h"

namespace kv::wizard::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// The folder whose files are listed, and the mask that a linked filter list can change.
struct FileListState : ControlState {
    std::u16string folder;
    std::u16string mask = u"*.*";
};

struct FolderListState : ControlState {
    std::u16string folder;
    // Parallel to the list items: the item at index i opens paths[i] on a double-click.
    std::vector<std::u16string> paths;  // the folder of each item
    std::u16string file_list;           // the linked file list's name
};

struct DriveListState : ControlState {
    std::vector<std::u16string> roots;
    std::u16string folder_list;
};

struct FilterListState : ControlState {
    std::vector<FileFilter> filters;
    std::u16string file_list;
};

// Gives the first control that has a window and whose name matches, ignoring case; an empty name
// means no link.
Control* find_named(ControlHost& host, std::u16string_view name) {
    if (name.empty()) return nullptr;
    for (auto& control : host.all_controls())
        if (control.window && equals_ignore_case(control.name, name)) return &control;
    return nullptr;
}

void add_string(HWND window, UINT message, std::u16string_view text) {
    // The wide temporary lives to the end of the statement, so its buffer stays valid for the
    // whole SendMessageW call.
    SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(wide(text).c_str()));
}

// ---- file lists ----

void fill_file_list(Control& control) {
    // Each caller passes a control whose state is a FileListState.
    auto* state = control.state_as<FileListState>();
    SendMessageW(control.window, LB_RESETCONTENT, 0, 0);
    // Subfolders are skipped; matches_masks decides whether each file name fits the current mask.
    for (auto const& entry : folder_entries(state->folder))
        if (!entry.folder && matches_masks(entry.name, state->mask)) add_string(control.window, LB_ADDSTRING, entry.name);
}

void create_file_list(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_LISTBOXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    plan.ex_style |= WS_EX_CLIENTEDGE;
    auto state = std::make_unique<FileListState>();
    state->folder = current_folder();
    if (std::u16string mask = text_of(args.component, "Mask"); !mask.empty()) state->mask = mask;
    // The state is set before the window exists so fill_file_list can read it right after
    // creation; if creation fails, the list is not filled.
    control.state = std::move(state);
    if (create_control_window(control, args, plan)) fill_file_list(control);
}

void file_list_command(Control& control, ControlHost& host, int code) {
    // Selections made while binding are ignored, and no selection gives a negative index.
    if (code != LBN_SELCHANGE || host.binding()) return;
    auto index = SendMessageW(control.window, LB_GETCURSEL, 0, 0);
    if (index < 0) return;
    // The buffer leaves room for the terminator and is then cut to the count LB_GETTEXT returns.
    std::wstring name(static_cast<size_t>(SendMessageW(control.window, LB_GETTEXTLEN, index, 0)) + 1, L'\0');
    name.resize(static_cast<size_t>(SendMessageW(control.window, LB_GETTEXT, index, reinterpret_cast<LPARAM>(name.data()))));
    // The variable gets the list's folder joined with the chosen file name.
    host.write_variable(control, with_backslash(control.state_as<FileListState>()->folder) + narrow16(name), u"FileListBox1Change");
}

void show_files_of(ControlHost& host, std::u16string_view list, const std::u16string& folder) {
    // A name that finds no control, or a control of another kind, is ignored.
    if (Control* files = find_named(host, list); files && files->state_as<FileListState>()) {
        files->state_as<FileListState>()->folder = folder;
        fill_file_list(*files);
    }
}

// ---- folder lists ----

// The folder's ancestors from the drive down, then its subfolders one step further in.
void fill_folder_list(Control& control, ControlHost& host) {
    auto* state = control.state_as<FolderListState>();
    HWND window = control.window;
    SendMessageW(window, LB_RESETCONTENT, 0, 0);
    state->paths.clear();
    std::u16string path;
    int depth = 0, current = 0;
    // For "C:\Program Files\App" the items are "C:\", "  Program Files" and "    App", with paths
    // "C:\", "C:\Program Files\" and "C:\Program Files\App\"; current ends at 2.
    for (auto const& part : split(state->folder, u'\\')) {
        // Empty parts from doubled or trailing backslashes add no item.
        if (part.empty()) continue;
        path += part + u"\\";
        // Each level is indented two spaces more, and only the drive, at depth 0, keeps its
        // backslash.
        add_string(window, LB_ADDSTRING, std::u16string(static_cast<size_t>(depth) * 2, u' ') + part + (depth ? u"" : u"\\"));
        state->paths.push_back(path);
        current = depth++;
    }
    for (auto const& entry : folder_entries(state->folder)) {
        if (!entry.folder) continue;
        // Subfolders sit one level deeper than the folder's own item, so in the example above they
        // are indented six spaces.
        add_string(window, LB_ADDSTRING, std::u16string(static_cast<size_t>(depth) * 2, u' ') + entry.name);
        state->paths.push_back(with_backslash(state->folder) + entry.name);
    }
    // With an empty folder no ancestors are added, and the first item, if any, is selected.
    SendMessageW(window, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    // Every refill also moves the linked file list to the same folder.
    show_files_of(host, state->file_list, state->folder);
}

void create_folder_list(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_LISTBOXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    plan.ex_style |= WS_EX_CLIENTEDGE;
    auto state = std::make_unique<FolderListState>();
    state->folder = current_folder();
    state->file_list = text_of(args.component, "FileList");
    control.state = std::move(state);
    // The linked file list is refilled here only if it was created earlier; one created later
    // starts from current_folder() on its own.
    if (create_control_window(control, args, plan)) fill_folder_list(control, args.host);
}

void change_folder(Control& control, ControlHost& host, const std::u16string& folder) {
    auto* state = control.state_as<FolderListState>();
    std::u16string trimmed = folder;
    // Only a trailing backslash beyond a drive root is dropped: "C:\Data\" becomes "C:\Data", but
    // "C:\" stays as it is.
    if (trimmed.size() > 3 && trimmed.back() == u'\\') trimmed.pop_back();
    state->folder = trimmed;
    fill_folder_list(control, host);
    // The list is refilled even while binding; only the variable write waits until binding is
    // over.
    if (!host.binding()) host.write_variable(control, trimmed, u"DirectoryListBox1Change");
}

void folder_list_command(Control& control, ControlHost& host, int code) {
    // Only a double-click changes folder; a single click just moves the selection.
    if (code != LBN_DBLCLK) return;
    auto index = SendMessageW(control.window, LB_GETCURSEL, 0, 0);
    auto* state = control.state_as<FolderListState>();
    if (index >= 0 && static_cast<size_t>(index) < state->paths.size()) change_folder(control, host, state->paths[index]);
}

// ---- drive lists ----

void create_drive_list(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_COMBOBOXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    // A combo box's height includes its drop-down, so 200 is added for the list to open into.
    plan.height += 200;
    auto state = std::make_unique<DriveListState>();
    state->roots = drive_roots();
    state->folder_list = text_of(args.component, "DirList");
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    // The current drive is compared by its first two characters in upper case, such as "C:".
    std::u16string current = upper(current_folder().substr(0, 2));
    auto* drives = control.state_as<DriveListState>();
    for (size_t i = 0; i < drives->roots.size(); ++i) {
        std::u16string root = drives->roots[i];
        wchar_t label[MAX_PATH + 1] = {};
        // Items show the drive in lower case, e.g. "c:", or "c: [Data]" when a label is found.
        std::u16string text = lower(root.substr(0, 2));
        // Only fixed drives are asked for their labels: a floppy or an empty disc drive would wait.
        if (GetDriveTypeW(wide(root).c_str()) == DRIVE_FIXED &&
            GetVolumeInformationW(wide(root).c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
            text += u" [" + narrow16(label) + u"]";
        add_string(control.window, CB_ADDSTRING, text);
        // Items are added in roots order, so this index and the one drive_list_command reads both
        // refer to the same entry of roots.
        if (upper(root.substr(0, 2)) == current) SendMessageW(control.window, CB_SETCURSEL, i, 0);
    }
}

void drive_list_command(Control& control, ControlHost& host, int code) {
    if (code != CBN_SELCHANGE) return;
    auto* state = control.state_as<DriveListState>();
    auto index = SendMessageW(control.window, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= state->roots.size()) return;
    // The variable gets the drive alone, such as "D:".
    if (!host.binding()) host.write_variable(control, state->roots[index].substr(0, 2), u"DriveComboBox1Change");
    // The folder list then moves to the root, e.g. "D:\", which change_folder keeps whole and
    // which also writes the folder list's own variable.
    if (Control* folders = find_named(host, state->folder_list); folders && folders->state_as<FolderListState>())
        change_folder(*folders, host, state->roots[index]);
}

// ---- filter lists ----

void create_filter_list(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_COMBOBOXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    plan.height += 200;
    auto state = std::make_unique<FilterListState>();
    std::u16string filter = text_of(args.component, "Filter");
    // Without a Filter property a single entry lists all files.
    state->filters = parse_filters(filter.empty() ? u"All files (*.*)|*.*" : filter);
    state->file_list = text_of(args.component, "FileList");
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    for (auto const& f : control.state_as<FilterListState>()->filters) add_string(control.window, CB_ADDSTRING, f.description);
    // The first entry is selected, but the file list keeps its own Mask until the selection
    // changes.
    SendMessageW(control.window, CB_SETCURSEL, 0, 0);
}

void filter_list_command(Control& control, ControlHost& host, int code) {
    if (code != CBN_SELCHANGE) return;
    auto* state = control.state_as<FilterListState>();
    auto index = SendMessageW(control.window, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= state->filters.size()) return;
    const std::u16string& masks = state->filters[index].masks;
    // The variable gets the chosen entry's masks, not its description.
    if (!host.binding()) host.write_variable(control, masks, u"FilterComboBox1Change");
    if (Control* files = find_named(host, state->file_list); files && files->state_as<FileListState>()) {
        // The linked file list takes the new mask and is refilled at once.
        files->state_as<FileListState>()->mask = masks;
        fill_file_list(*files);
    }
}

const ControlClass k_classes[] = {
    {.name = "TFileListBox", .create = create_file_list, .command = file_list_command},
    {.name = "TDirectoryListBox", .create = create_folder_list, .command = folder_list_command},
    {.name = "TDriveComboBox", .create = create_drive_list, .command = drive_list_command},
    {.name = "TFilterComboBox", .create = create_filter_list, .command = filter_list_command},
};

}  // namespace

std::span<const ControlClass> file_classes() { return k_classes; }

}  // namespace kv::wizard::win32
