// Tree views: their node texts are expanded at every binding; a Tag 1 tree shows the setup's
// components. A component's icon tells whether it is installed; clicking the icon, the context
// key or a right click opens the menu of selection commands, the space bar switches a whole
// feature on or off.
#include "wizard/win32/controls/families.h"
#include "wizard/win32/controls/properties.h"

#include "base/win32/wide.h"
#include "changes/component_selection.h"

#include <commctrl.h>

#include <cstring>
#include <string>

namespace kv::wizard::win32 {

namespace {

using kv::win32::narrow16;
using kv::win32::wide;

// store is not owned here; it is reset from the binding context on every binding. items maps a
// node index to its tree item. images is owned and destroyed with the state.
struct ComponentTreeState : ControlState {
    changes::TComponentStore* store = nullptr;
    changes::ComponentTree tree;
    std::vector<HTREEITEM> items;  // by node
    HIMAGELIST images = nullptr;
    ~ComponentTreeState() override {
        if (images) ImageList_Destroy(images);
    }
};

// The two node pictures: an empty box (0) and a ticked one (1), drawn as the system draws
// check boxes.
HIMAGELIST selection_images(HWND tree) {
    // Two 16-by-16 images are added in order, so index 0 is the empty box and index 1 the ticked
    // one. toggle relies on image 1 meaning selected.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    HDC screen = GetDC(tree);
    HDC dc = CreateCompatibleDC(screen);
    for (UINT state : {0u, static_cast<UINT>(DFCS_CHECKED)}) {
        HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
        HGDIOBJ old = SelectObject(dc, picture);
        RECT all{0, 0, 16, 16}, box{2, 2, 15, 15};
        FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | state);
        // The bitmap is deselected from the memory DC before ImageList_Add copies it, and is
        // deleted after.
        SelectObject(dc, old);
        ImageList_Add(list, picture, nullptr);
        DeleteObject(picture);
    }
    DeleteDC(dc);
    ReleaseDC(tree, screen);
    return list;
}

// Texts longer than the 1024-character buffer are cut short.
std::u16string item_text(HWND tree, HTREEITEM item) {
    wchar_t text[1024] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 1024;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return narrow16(text);
}

// Walks each sibling and then its children, replacing each item's current text with the expanded
// text. On later bindings the already expanded text is the input, not the form's original.
void expand_items(HWND tree, HTREEITEM item, BindContext& context) {
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        std::wstring text = wide(context.variables.expand(item_text(tree, item)));
        TVITEMW data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text.data();
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        expand_items(tree, TreeView_GetChild(tree, item), context);
    }
}

// lParam holds the node index so node_of can map an item back to its node. items[node] is recorded
// even when the insert failed and gave a null item.
void insert(HWND tree, ComponentTreeState& state, size_t node, HTREEITEM parent) {
    const changes::ComponentNode& n = state.tree.nodes[node];
    std::wstring text = wide(n.text);
    TVINSERTSTRUCTW entry{};
    entry.hParent = parent;
    entry.hInsertAfter = TVI_LAST;
    entry.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    entry.item.pszText = text.data();
    entry.item.iImage = entry.item.iSelectedImage = n.image;
    entry.item.lParam = static_cast<LPARAM>(node);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry)));
    state.items[node] = item;
    for (size_t child : n.children) insert(tree, state, child, item);
    // A node is expanded only after its children are inserted, since a node without children has
    // nothing to expand.
    if (item) TreeView_Expand(tree, item, TVE_EXPAND);
}

// Refreshes every node's picture from the rebuilt tree's image values after a command has changed
// them.
void show_images(HWND tree, const ComponentTreeState& state) {
    for (size_t node = 0; node < state.items.size(); ++node) {
        TVITEMW data{};
        data.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        data.hItem = state.items[node];
        data.iImage = data.iSelectedImage = state.tree.nodes[node].image;
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    }
}

std::optional<size_t> node_of(HWND tree, HTREEITEM item) {
    if (!item) return std::nullopt;
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    // Answers nothing when the item is null or TVM_GETITEMW fails.
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) return std::nullopt;
    return static_cast<size_t>(data.lParam);
}

void apply(Control& control, ControlHost& host, ComponentTreeState& state, size_t node, changes::TreeCommand command) {
    // The store and tree change first, then the pictures are redrawn, and only then is the host
    // told about the change.
    changes::apply_tree_command(*state.store, state.tree, node, command);
    show_images(control.window, state);
    host.components_changed();
}

// The menu of selection commands at a point on the screen.
void open_menu(Control& control, ControlHost& host, ComponentTreeState& state, size_t node, POINT at) {
    // When tree_menu_offered refuses the node, no menu appears.
    if (!changes::tree_menu_offered(*state.store, state.tree, node)) return;
    const script::EngineText& text = host.engine_text();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, wide(text.install_local).c_str());
    AppendMenuW(menu, MF_STRING, 2, wide(text.install_feature_local).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 3, wide(text.feature_unavailable).c_str());
    // TPM_RETURNCMD makes the call answer the chosen id (1 to 3), or 0 when the menu is dismissed.
    // TPM_NONOTIFY keeps the menu from sending command messages.
    int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, at.x, at.y, 0, host.host_window(), nullptr);
    DestroyMenu(menu);
    using changes::TreeCommand;
    if (chosen == 1) apply(control, host, state, node, TreeCommand::SelectNodeOnly);
    if (chosen == 2) apply(control, host, state, node, TreeCommand::SelectEntireFeature);
    if (chosen == 3) apply(control, host, state, node, TreeCommand::DeselectEntireFeature);
}

void toggle(Control& control, ControlHost& host, ComponentTreeState& state, size_t node) {
    if (!changes::tree_menu_offered(*state.store, state.tree, node)) return;
    // Image 1 is the ticked picture, so a selected node deselects its whole feature and any other
    // node selects it.
    bool selected = state.tree.nodes[node].image == 1;
    apply(control, host, state, node,
          selected ? changes::TreeCommand::DeselectEntireFeature : changes::TreeCommand::SelectEntireFeature);
}

LRESULT component_notify(Control& control, ControlHost& host, ComponentTreeState& state, const NMHDR& header) {
    HWND tree = control.window;
    if (header.code == NM_CLICK || header.code == NM_RCLICK) {
        // GetMessagePos gives the screen position of the current message. Its halves are cast to
        // short so that negative coordinates on other monitors survive.
        DWORD position = GetMessagePos();
        TVHITTESTINFO hit{};
        hit.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
        // The screen position is kept for the menu before hit.pt is turned into client coordinates
        // for the hit test.
        POINT screen = hit.pt;
        ScreenToClient(tree, &hit.pt);
        auto node = node_of(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))));
        bool on_icon = hit.flags & TVHT_ONITEMICON;
        // A left click opens the menu only on the item's icon, while a right click opens it
        // anywhere on an item. The item is selected first, and 1 marks the click as handled.
        if (node && (on_icon || header.code == NM_RCLICK)) {
            TreeView_SelectItem(tree, hit.hItem);
            open_menu(control, host, state, *node, screen);
            return 1;
        }
    } else if (header.code == TVN_KEYDOWN) {
        auto& key = reinterpret_cast<const NMTVKEYDOWN&>(header);
        auto node = node_of(tree, TreeView_GetSelection(tree));
        if (!node) return 0;
        // Space toggles the whole feature of the selected node.
        if (key.wVKey == VK_SPACE) {
            toggle(control, host, state, *node);
            return 1;
        }
        if (key.wVKey == VK_APPS) {
            RECT text{};
            // The item's handle travels in the rectangle's first bytes.
            HTREEITEM selected = TreeView_GetSelection(tree);
            // TVM_GETITEMRECT takes the item handle in the RECT it fills. TRUE asks for the
            // rectangle of the text only, and its lower right corner places the menu.
            std::memcpy(&text, &selected, sizeof selected);
            SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text));
            POINT corner{text.right, text.bottom};
            ClientToScreen(tree, &corner);
            open_menu(control, host, state, *node, corner);
            return 1;
        }
    }
    return 0;
}

}  // namespace

void bind_tree_view(Control& control, ControlHost& host, BindContext& context) {
    HWND tree = control.window;
    // Trees without Tag 1, or bindings without a component store, only get their node texts
    // expanded.
    if (control.tag != 1 || !context.components) {
        expand_items(tree, TreeView_GetRoot(tree), context);
        return;
    }
    // The state and its image list are made once and kept across bindings. The store, the tree and
    // the items are rebuilt on every binding.
    if (!control.state_as<ComponentTreeState>()) {
        auto state = std::make_unique<ComponentTreeState>();
        state->images = selection_images(tree);
        SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(state->images));
        control.state = std::move(state);
    }
    auto& state = *control.state_as<ComponentTreeState>();
    state.store = context.components;
    state.tree = changes::build_component_tree(*context.components);
    // items is sized to the node count before insert fills it by node index.
    state.items.assign(state.tree.nodes.size(), nullptr);
    // Deleting TVI_ROOT removes every item before the rebuilt tree is inserted.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    for (size_t root : state.tree.roots) insert(tree, state, root, TVI_ROOT);
    if (HTREEITEM first = TreeView_GetRoot(tree)) {
        // The first root is selected and its path is reported to the host as the chosen component.
        TreeView_SelectItem(tree, first);
        if (auto node = node_of(tree, first)) host.component_chosen(changes::node_path(state.tree, *node));
    }
}

// Serves every tree view. A selection change outside binding writes the new item's text and, for
// component trees, reports the node's path. Other notifications reach component_notify only when a
// store is attached and the host is not binding.
LRESULT tree_view_notify(Control& control, ControlHost& host, const NMHDR& header) {
    auto* state = control.state_as<ComponentTreeState>();
    if (header.code == TVN_SELCHANGEDW && !host.binding()) {
        auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        host.write_variable(control, item_text(control.window, change.itemNew.hItem), u"TreeView1Change");
        if (state)
            if (auto node = node_of(control.window, change.itemNew.hItem))
                host.component_chosen(changes::node_path(state->tree, *node));
        return 0;
    }
    if (state && state->store && !host.binding()) return component_notify(control, host, *state, header);
    return 0;
}

}  // namespace kv::wizard::win32
