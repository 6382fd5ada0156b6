/*
 * Builds the feature tree and the top-level check list from the component store, and writes tree
 * menu commands and check-list clicks back into the store's states. Tree nodes live in one vector
 * and refer to parent and children by index. A node made only as a path part carries no store
 * index, so setting it changes its image but not the store. Node indexes are meaningful only for
 * the tree build_component_tree returned.
 */
#include "changes/component_selection.h"

#include "base/text.h"

namespace kv::changes {

namespace {

// A component shows only at its first occurrence in the store, and only when it is not the
// predefined one, not deleted and not hidden itself or through an ancestor.
bool shown_in_dialogs(const TComponentStore& store, size_t index) {
    const std::u16string& name = store.name_at(index);
    return store.is_first_occurrence(index) && !equals_ignore_case(name, k_predefined_component) &&
           !store.is_deleted(name) && !store.is_hidden_with_ancestors(name);
}

// Sibling text is matched ignoring case, so "App\Help" and "app\Extra" share one "App" node;
// otherwise a new node is appended and linked under the parent or among the roots.
size_t find_or_add_node(ComponentTree& tree, std::optional<size_t> parent, std::u16string_view part) {
    const std::vector<size_t>& siblings = parent ? tree.nodes[*parent].children : tree.roots;
    for (size_t sibling : siblings)
        if (equals_ignore_case(tree.nodes[sibling].text, part)) return sibling;
    size_t added = tree.nodes.size();
    tree.nodes.push_back({std::u16string(part), std::nullopt, 0, parent, {}});
    (parent ? tree.nodes[*parent].children : tree.roots).push_back(added);
    return added;
}

void set_node(TComponentStore& store, ComponentTree& tree, size_t node, bool selected) {
    ComponentNode& n = tree.nodes[node];
    n.image = selected ? 1 : 0;
    if (n.component) store.set_state_at(*n.component, selected);
}

void set_subtree(TComponentStore& store, ComponentTree& tree, size_t node, bool selected) {
    set_node(store, tree, node, selected);
    // The fixed check uses the child's full path, and a fixed child is skipped together with its
    // whole subtree.
    for (size_t child : tree.nodes[node].children)
        if (!store.is_fixed_with_ancestors(node_path(tree, child))) set_subtree(store, tree, child, selected);
}

void select_ancestors(TComponentStore& store, ComponentTree& tree, size_t node) {
    for (auto parent = tree.nodes[node].parent; parent; parent = tree.nodes[*parent].parent)
        set_node(store, tree, *parent, true);
}

// The item's component itself or one below it: "App" covers "App\Help", not "Application".
bool covers(std::u16string_view item, std::u16string_view name) {
    if (name.size() == item.size()) return equals_ignore_case(name, item);
    return name.size() > item.size() && name[item.size()] == u'\\' &&
           equals_ignore_case(name.substr(0, item.size()), item);
}

}  // namespace

ComponentTree build_component_tree(const TComponentStore& store) {
    ComponentTree tree;
    for (size_t i = 0; i < store.component_count(); ++i) {
        if (!shown_in_dialogs(store, i)) continue;
        std::optional<size_t> node;
        // Each part descends one level and creates any missing node, so node ends at the last
        // part; for "A\B" nodes A then B are found or made, and B gets the component.
        for (auto const& part : split(store.name_at(i), u'\\')) node = find_or_add_node(tree, node, part);
        tree.nodes[*node].component = i;
        tree.nodes[*node].image = store.state_at(i) ? 1 : 0;
    }
    return tree;
}

std::u16string node_path(const ComponentTree& tree, size_t node) {
    std::u16string path = tree.nodes[node].text;
    for (auto parent = tree.nodes[node].parent; parent; parent = tree.nodes[*parent].parent)
        path = tree.nodes[*parent].text + u"\\" + path;
    return path;
}

bool tree_menu_offered(const TComponentStore& store, const ComponentTree& tree, size_t node) {
    return !store.is_fixed_with_ancestors(node_path(tree, node));
}

void apply_tree_command(TComponentStore& store, ComponentTree& tree, size_t node, TreeCommand command) {
    switch (command) {
    case TreeCommand::SelectEntireFeature:
        set_subtree(store, tree, node, true);
        select_ancestors(store, tree, node);
        break;
    case TreeCommand::SelectNodeOnly:
        set_node(store, tree, node, true);
        select_ancestors(store, tree, node);
        break;
    case TreeCommand::DeselectEntireFeature: set_subtree(store, tree, node, false); break;
    case TreeCommand::DeselectNodeOnly: set_node(store, tree, node, false); break;
    }
}

std::vector<CheckItem> build_check_list(const TComponentStore& store) {
    std::vector<CheckItem> items;
    // Only names without a backslash are taken, so the list holds the tree's roots that carry a
    // component.
    for (size_t i = 0; i < store.component_count(); ++i)
        if (shown_in_dialogs(store, i) && store.name_at(i).find(u'\\') == std::u16string::npos)
            items.push_back({store.name_at(i), store.state_at(i)});
    return items;
}

void apply_check_list(TComponentStore& store, std::vector<CheckItem>& items) {
    // Each item sets its own component and every descendant that covers matches, skipping any that
    // is fixed or lies under a fixed path.
    for (auto const& item : items)
        for (size_t i = 0; i < store.component_count(); ++i)
            if (covers(item.text, store.name_at(i)) && !store.is_fixed_with_ancestors(store.name_at(i)))
                store.set_state_at(i, item.checked);
    // This runs only after every item was applied, so each box shows the store's final state.
    for (auto& item : items)
        if (item.text.find(u'\\') == std::u16string::npos) item.checked = store.GetComponentState(item.text);
}

}  // namespace kv::changes
