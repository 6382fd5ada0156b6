// The shell's folder tree, file list and drive combo, filled from the file system with the
// system's icons: a tree that opens folders as the user expands them, a list of a folder's
// entries that opens folders on a double click, and a drop-down of the drives.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/file_system.h"
#include "wizard/win32/controls/properties.h"

#include "base/text.h"
#include "base/win32/wide.h"

namespace kv::wizard::win32 {

using kv::win32::wide;

namespace {

// Items carry the index of their path here.
struct ShellState : ControlState {
    // Each tree, list or combo item's lParam is an index into this vector. The tree only appends;
    // the list clears and refills it with its items.
    std::vector<std::u16string> paths;
    // The list's current folder, kept without a trailing backslash.
    std::u16string folder;
    size_t add(std::u16string path) {
        paths.push_back(std::move(path));
        // The index of the path just added, ready to go in an item's lParam.
        return paths.size() - 1;
    }
};

// ---- the folder tree ----

HTREEITEM add_folder_item(HWND tree, ShellState& state, HTREEITEM parent, const std::u16string& text, const std::u16string& path) {
    // The item's text points into this buffer, which must outlive the insert message.
    std::wstring label = wide(text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    insert.item.pszText = label.data();
    insert.item.lParam = static_cast<LPARAM>(state.add(path));
    insert.item.iImage = insert.item.iSelectedImage = icon_index(path, true);
    // Every folder may have subfolders: they are looked for when it opens.
    insert.item.cChildren = I_CHILDRENCALLBACK;
    // Returns the new item's handle, or null when the tree refuses it.
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void create_shell_tree(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_TREEVIEWW);
    plan.style |= WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    plan.ex_style |= WS_EX_CLIENTEDGE;
    control.state = std::make_unique<ShellState>();
    if (!create_control_window(control, args, plan)) return;
    // The image list is set before the items are added, so their icon indexes refer to it.
    SendMessageW(control.window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(system_small_icons()));
    auto* state = control.state_as<ShellState>();
    // Each root is labelled by its first two characters, e.g. "C:" for a root of "C:\".
    for (auto const& root : drive_roots()) add_folder_item(control.window, *state, TVI_ROOT, root.substr(0, 2), root);
}

LRESULT shell_tree_notify(Control& control, ControlHost& host, const NMHDR& header) {
    auto* state = control.state_as<ShellState>();
    switch (header.code) {
    case TVN_GETDISPINFOW: {
        auto& info = const_cast<NMTVDISPINFOW&>(reinterpret_cast<const NMTVDISPINFOW&>(header));
        // Because every item asks through the callback, every unopened folder shows an expand
        // button until opening it finds no subfolders.
        if (info.item.mask & TVIF_CHILDREN) info.item.cChildren = 1;
        return 0;
    }
    case TVN_ITEMEXPANDINGW: {
        auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        // Only an expansion of an item that has no children yet scans the folder, so a folder is
        // read once; collapsing and reopening it reuses the items already added.
        if (change.action != TVE_EXPAND || SendMessageW(control.window, TVM_GETNEXTITEM, TVGN_CHILD,
                                                        reinterpret_cast<LPARAM>(change.itemNew.hItem)))
            return 0;
        // A copy, not a reference: add_folder_item appends to paths, which may reallocate and
        // leave a reference dangling.
        const std::u16string folder = state->paths[static_cast<size_t>(change.itemNew.lParam)];
        bool any = false;
        for (auto const& entry : folder_entries(folder))
            if (entry.folder) {
                add_folder_item(control.window, *state, change.itemNew.hItem, entry.name, with_backslash(folder) + entry.name);
                any = true;
            }
        if (!any) {
            // A folder without subfolders loses its button.
            TVITEMW item{};
            item.mask = TVIF_CHILDREN;
            item.hItem = change.itemNew.hItem;
            item.cChildren = 0;
            // Replaces the callback value with 0, so the button disappears and the item is not
            // asked again.
            SendMessageW(control.window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        return 0;
    }
    case TVN_SELCHANGEDW: {
        auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        // Only user changes are written: binding and a selection cleared to no item leave the
        // variable alone.
        if (!host.binding() && change.itemNew.hItem)
            host.write_variable(control, state->paths[static_cast<size_t>(change.itemNew.lParam)], u"PTShellTree1Change");
        return 0;
    }
    }
    return 0;
}

// ---- the file list ----

void fill_shell_list(Control& control) {
    auto* state = control.state_as<ShellState>();
    HWND list = control.window;
    // Items and paths are cleared together, so lParam indexes restart at 0 with the new items.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    state->paths.clear();
    int index = 0;
    for (auto const& entry : folder_entries(state->folder)) {
        std::u16string path = with_backslash(state->folder) + entry.name;
        std::wstring text = wide(entry.name);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = index++;
        item.pszText = text.data();
        item.iImage = icon_index(path, entry.folder);
        // Folders are stored with a trailing backslash, which is how the notify handler tells them
        // from files: "C:\Temp" is stored as "C:\Temp\".
        item.lParam = static_cast<LPARAM>(state->add(entry.folder ? with_backslash(path) : path));
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void create_shell_list(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_LISTVIEWW);
    plan.style |= WS_TABSTOP | LVS_LIST | LVS_SHAREIMAGELISTS | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    plan.ex_style |= WS_EX_CLIENTEDGE;
    auto state = std::make_unique<ShellState>();
    // The list opens at the current folder.
    state->folder = current_folder();
    control.state = std::move(state);
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(system_small_icons()));
    fill_shell_list(control);
}

LRESULT shell_list_notify(Control& control, ControlHost& host, const NMHDR& header) {
    auto* state = control.state_as<ShellState>();
    // Both notifications act on the first selected item, not on the item named in the
    // notification.
    if (header.code != NM_DBLCLK && header.code != LVN_ITEMCHANGED) return 0;
    auto index = SendMessageW(control.window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    // No selection, e.g. a double click on empty space, does nothing.
    if (index < 0) return 0;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(index);
    SendMessageW(control.window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // A copy, since refilling the list clears paths.
    std::u16string path = state->paths[static_cast<size_t>(item.lParam)];
    bool folder = !path.empty() && path.back() == u'\\';
    if (header.code == NM_DBLCLK && folder) {
        // Opening a folder drops its backslash and rebuilds the list, which clears the selection.
        state->folder = path.substr(0, path.size() - 1);
        fill_shell_list(control);
    } else if (header.code == LVN_ITEMCHANGED && !host.binding()) {
        // Folders are written without the trailing backslash, the same form as files, and only for
        // user changes.
        host.write_variable(control, folder ? path.substr(0, path.size() - 1) : path, u"PTShellList1Change");
    }
    return 0;
}

// ---- the drive combo ----

void create_shell_combo(Control& control, const CreateArgs& args) {
    WindowPlan plan = WindowPlan::from_form(args.component, WC_COMBOBOXEXW);
    plan.style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    // A combo box's height includes its drop-down list; the 200 pixels are added after scaling and
    // are not scaled themselves.
    plan.height += 200;
    control.state = std::make_unique<ShellState>();
    if (!create_control_window(control, args, plan)) return;
    SendMessageW(control.window, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(system_small_icons()));
    auto* state = control.state_as<ShellState>();
    // Drives are compared by their first two characters, upper-cased so case differences still
    // match.
    std::u16string current = upper(current_folder().substr(0, 2));
    int index = 0;
    for (auto const& root : drive_roots()) {
        std::wstring text = wide(root.substr(0, 2));
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
        item.iItem = index;
        item.pszText = text.data();
        item.iImage = item.iSelectedImage = icon_index(root, true);
        item.lParam = static_cast<LPARAM>(state->add(root));
        SendMessageW(control.window, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Selects the drive of the current folder while the items are added.
        if (upper(root.substr(0, 2)) == current) SendMessageW(control.window, CB_SETCURSEL, index, 0);
        ++index;
    }
}

void shell_combo_command(Control& control, ControlHost& host, int code) {
    if (code != CBN_SELCHANGE || host.binding()) return;
    // The selection index is used directly as a paths index, which holds because each item's path
    // was added in the same order the item was inserted.
    auto index = SendMessageW(control.window, CB_GETCURSEL, 0, 0);
    auto* state = control.state_as<ShellState>();
    // A missing selection (-1) or an index past the known paths writes nothing.
    if (index >= 0 && static_cast<size_t>(index) < state->paths.size())
        host.write_variable(control, state->paths[static_cast<size_t>(index)], u"PTShellCombo1Change");
}

const ControlClass k_classes[] = {
    {.name = "TPTShellTree", .create = create_shell_tree, .notify = shell_tree_notify},
    {.name = "TPTShellList", .create = create_shell_list, .notify = shell_list_notify},
    {.name = "TPTShellCombo", .create = create_shell_combo, .command = shell_combo_command},
};

}  // namespace

std::span<const ControlClass> shell_classes() { return k_classes; }

}  // namespace kv::wizard::win32
