// The selection rules of the component dialogs over the store: the feature tree, the check list,
// and what a click or a tree menu command does to the states. The dialog layer only mirrors
// the models built here into its controls.
#pragma once

#include "changes/component_store.h"

#include <optional>
#include <string>
#include <vector>

namespace kv::changes {

struct ComponentNode {
    std::u16string text;                 // one part of the component path
    std::optional<size_t> component;     // store index; none for a node made only as a path part
    int image = 0;                       // 1 selected, 0 not
    std::optional<size_t> parent;
    std::vector<size_t> children;
};

struct ComponentTree {
    std::vector<ComponentNode> nodes;    // addressed by position
    std::vector<size_t> roots;
};

// Every visible, undeleted component but the predefined one, in definition order, as a path of
// nodes; a component whose ancestor path is hidden is left out.
ComponentTree build_component_tree(const TComponentStore& store);
// The node's path: its parts joined by backslashes.
std::u16string node_path(const ComponentTree& tree, size_t node);

enum class TreeCommand {
    SelectEntireFeature,   // the node with its subtree, then every ancestor
    SelectNodeOnly,        // the node, then every ancestor
    DeselectEntireFeature, // the node with its subtree
    DeselectNodeOnly,
};

// The pop-up menu is offered only when neither the node's component nor an ancestor is fixed.
bool tree_menu_offered(const TComponentStore& store, const ComponentTree& tree, size_t node);
// Sets states and images; subtree walks skip fixed children together with their subtrees.
void apply_tree_command(TComponentStore& store, ComponentTree& tree, size_t node, TreeCommand command);

struct CheckItem {
    std::u16string text;
    bool checked = false;
};

// The top-level components (no backslash) that the tree would show.
std::vector<CheckItem> build_check_list(const TComponentStore& store);
// A click: each item's box becomes the state of its component and of the component's
// descendants that are not fixed (nor under a fixed path); then every box shows its
// component's state again, so the box of a fixed component springs back.
void apply_check_list(TComponentStore& store, std::vector<CheckItem>& items);

}  // namespace kv::changes
