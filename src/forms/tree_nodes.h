// The nodes of a tree view as its designer stores them: "Items.Data" (8-bit texts) or
// "Items.NodeData" (UTF-16 texts), written by 32-bit or 64-bit designers, which differ in the
// width of each node's data pointer. The layout is recognised from the data itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_error.h"
#include "forms/model.h"

namespace kv::forms {

struct TreeNode {
    std::u16string text;
    int32_t image_index = -1;
    int32_t selected_index = -1;
    int32_t state_index = -1;
    int32_t overlay_index = -1;
    bool enabled = true;
    std::vector<TreeNode> children;
    bool operator==(const TreeNode& other) const = default;
};

enum class TreeTextKind { ansi, wide };

// The top-level nodes with their children. Fails when no known layout accounts for every byte.
Result<std::vector<TreeNode>> decode_tree_nodes(std::string_view data, TreeTextKind text_kind);
// By the property's name: "...Items.Data" (ansi) or "...Items.NodeData" (wide).
Result<std::vector<TreeNode>> decode_tree_property(const Property& property);

}  // namespace kv::forms
