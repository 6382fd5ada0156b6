/*
 * Checks how a TComponentStore's backslash-separated component names become a tree of nodes and a
 * flat check list, and how choices made in either are written back to the store.
 * build_component_tree splits paths into nested nodes. apply_tree_command changes component states
 * and the images of an already built tree together. build_check_list and apply_check_list handle
 * top-level components only. The helpers flatten a tree or list into text so that one string
 * comparison covers its whole shape, and node_named finds a node by its full path.
 */
#include "changes/component_selection.h"

#include "base/text.h"

#include <gtest/gtest.h>

namespace kv::changes {
namespace {

// One line per node, indented by depth: text, "#index" when it carries a component, image.
void describe(const ComponentTree& tree, size_t node, int depth, std::string& out) {
    auto const& n = tree.nodes[node];
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + to_utf8(n.text);
    // Only nodes backed by a defined component have an index; path parts that no definition names
    // print without a #.
    if (n.component) out += " #" + std::to_string(*n.component);
    out += " [" + std::to_string(n.image) + "]\n";
    // Recursing into each child before the next sibling prints every subtree directly below its
    // parent, so the text reads like the tree.
    for (size_t child : n.children) describe(tree, child, depth + 1, out);
}

std::string describe(const ComponentTree& tree) {
    std::string out;
    for (size_t root : tree.roots) describe(tree, root, 0, out);
    return out;
}

size_t node_named(const ComponentTree& tree, std::u16string_view path) {
    // Paths are compared ignoring case, and the first matching node wins.
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (equals_ignore_case(node_path(tree, i), path)) return i;
    // A missing path records a test failure but still returns node 0, so the calling test keeps
    // running against that node.
    ADD_FAILURE() << "no node " << to_utf8(path);
    return 0;
}

// App with two levels below it, a sibling that shares App's leading text, and Tools.
TComponentStore feature_store() {
    TComponentStore store;
    // start_fresh adds an entry of its own first, which the tree leaves out, so the components
    // defined here are numbered from 1.
    store.start_fresh({});
    // Pdf comes first, so App and Help exist as bare path parts before their own definitions.
    // Application shares App's first three letters without being below it.
    for (auto name : {u"App\\Help\\Pdf", u"App", u"App\\Help", u"App\\Samples", u"Application", u"Tools"})
        store.DefineComponent(name, u"", false);
    return store;
}

TEST(ComponentTree, paths_become_nested_nodes_in_definition_order) {
    TComponentStore store = feature_store();
    // Only App is selected, so it alone gets image 1.
    store.SetComponentState(u"App", true);
    store.DefineComponent(u"Gone", u"", true);
    // A deleted component leaves no node.
    store.delete_component(u"Gone");
    store.DefineComponent(u"Tools\\Secret", u"", true);
    store.DefineComponent(u"Tools\\Secret\\Inner", u"", true);
    // Hiding Tools\Secret also drops its child Inner, which was defined visible, so Tools is left
    // without children.
    store.set_visible(u"Tools\\Secret", false);
    // The first component made App and Help as bare path parts; their own definitions fill them in.
    EXPECT_EQ(describe(build_component_tree(store)),
              "App #2 [1]\n"
              "  Help #3 [0]\n"
              "    Pdf #1 [0]\n"
              "  Samples #4 [0]\n"
              "Application #5 [0]\n"
              "Tools #6 [0]\n");
}

TEST(ComponentTree, a_part_without_a_component_carries_no_index) {
    TComponentStore store;
    store.DefineComponent(u"Suite\\Word", u"", true);
    // The differently cased SUITE joins the existing Suite node, which keeps its first spelling.
    store.DefineComponent(u"SUITE\\Excel", u"", false);
    EXPECT_EQ(describe(build_component_tree(store)),
              "Suite [0]\n"
              "  Word #0 [1]\n"
              "  Excel #1 [0]\n");
}

TEST(ComponentTree, menu_commands_set_states_and_images) {
    struct Case {
        const char* what;
        std::u16string_view node;
        TreeCommand command;
        bool start;
        // One 0 or 1 per component, in the order this comment lists.
        const char* expected;  // App, Help, Pdf, Samples, Application
    };
    // Select commands also reach the node's ancestors. DeselectEntireFeature on App clears its
    // whole subtree but not Application. DeselectNodeOnly on Help clears Help alone, leaving App
    // above it and Pdf below it selected.
    const Case cases[] = {
        {"entire feature: subtree and ancestors", u"App\\Help", TreeCommand::SelectEntireFeature, false, "11100"},
        {"node only: and its ancestors", u"App\\Help", TreeCommand::SelectNodeOnly, false, "11000"},
        {"entire feature unavailable", u"App", TreeCommand::DeselectEntireFeature, true, "00001"},
        {"this node only", u"App\\Help", TreeCommand::DeselectNodeOnly, true, "10111"},
    };
    for (auto const& c : cases) {
        TComponentStore store = feature_store();
        for (auto name : {u"App", u"App\\Help", u"App\\Help\\Pdf", u"App\\Samples", u"Application"})
            store.SetComponentState(name, c.start);
        ComponentTree tree = build_component_tree(store);
        apply_tree_command(store, tree, node_named(tree, c.node), c.command);
        std::string states;
        for (auto name : {u"App", u"App\\Help", u"App\\Help\\Pdf", u"App\\Samples", u"Application"}) {
            states += store.GetComponentState(name) ? '1' : '0';
            size_t node = node_named(tree, name);
            // The tree was built before the command, yet each image must match the new state, so
            // apply_tree_command updates node images as well as the store.
            EXPECT_EQ(tree.nodes[node].image, store.GetComponentState(name) ? 1 : 0) << c.what;
        }
        EXPECT_EQ(states, c.expected) << c.what;
    }
}

TEST(ComponentTree, subtree_walks_skip_fixed_children_with_their_subtrees) {
    TComponentStore store = feature_store();
    // Help becomes fixed while Pdf below it stays choosable.
    store.set_choice_allowed(u"App\\Help", false);
    ComponentTree tree = build_component_tree(store);
    // SelectEntireFeature on App skips Help and Pdf under it, yet still selects Samples.
    apply_tree_command(store, tree, node_named(tree, u"App"), TreeCommand::SelectEntireFeature);
    EXPECT_TRUE(store.GetComponentState(u"App"));
    EXPECT_TRUE(store.GetComponentState(u"App\\Samples"));
    EXPECT_FALSE(store.GetComponentState(u"App\\Help"));
    EXPECT_FALSE(store.GetComponentState(u"App\\Help\\Pdf"));

    // The menu is refused for a fixed node and for the nodes beneath it.
    EXPECT_TRUE(tree_menu_offered(store, tree, node_named(tree, u"App")));
    EXPECT_FALSE(tree_menu_offered(store, tree, node_named(tree, u"App\\Help")));
    EXPECT_FALSE(tree_menu_offered(store, tree, node_named(tree, u"App\\Help\\Pdf")));
}

std::string checks(const std::vector<CheckItem>& items) {
    std::string out;
    // Each item prints as its text followed by "+ " when checked or "- " when not.
    for (auto const& item : items) out += to_utf8(item.text) + (item.checked ? "+ " : "- ");
    return out;
}

TEST(ComponentCheckList, shows_top_level_components_only) {
    TComponentStore store = feature_store();
    store.SetComponentState(u"Tools", true);
    // Nested App children and the hidden Application are left out, and the items carry each
    // component's current store state.
    store.set_visible(u"Application", false);
    EXPECT_EQ(checks(build_check_list(store)), "App- Tools+ ");
}

TEST(ComponentCheckList, a_click_sets_the_component_and_its_descendants_only) {
    TComponentStore store = feature_store();
    std::vector<CheckItem> items = build_check_list(store);
    // Top-level items follow definition order (App, Application, Tools), so index 0 is App.
    items[0].checked = true;  // App
    apply_check_list(store, items);
    // The items come back as set, while the store gets App's whole subtree.
    EXPECT_EQ(checks(items), "App+ Application- Tools- ");
    EXPECT_TRUE(store.GetComponentState(u"App\\Help\\Pdf"));
    EXPECT_TRUE(store.GetComponentState(u"App\\Samples"));
    EXPECT_FALSE(store.GetComponentState(u"Application")) << "shares App's leading text, is not below it";
}

TEST(ComponentCheckList, a_fixed_component_springs_back) {
    TComponentStore store = feature_store();
    store.set_choice_allowed(u"Tools", false);
    store.set_choice_allowed(u"App\\Help", false);
    std::vector<CheckItem> items = build_check_list(store);
    for (auto& item : items) item.checked = true;
    apply_check_list(store, items);
    // Tools is fixed, so apply_check_list resets its item to unchecked. App still selects its
    // descendants, except the fixed Help and the Pdf below it.
    EXPECT_EQ(checks(items), "App+ Application+ Tools- ");
    EXPECT_FALSE(store.GetComponentState(u"App\\Help"));
    EXPECT_FALSE(store.GetComponentState(u"App\\Help\\Pdf"));
    EXPECT_TRUE(store.GetComponentState(u"App\\Samples"));
}

}  // namespace
}  // namespace kv::changes
