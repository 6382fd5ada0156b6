/*
 * Decodes a tree view's stored nodes by trying candidate layouts in turn until one accounts for
 * every byte. NodeParser moves a cursor over the data, reading little-endian fields. parse reads
 * the optional format byte and the top-level count, then siblings and one_node recurse, with each
 * node followed by its children. decode_tree_nodes builds a fresh parser for each layout, so no
 * cursor state carries over between attempts.
 */
#include "forms/tree_nodes.h"

#include <optional>

#include "forms/names.h"

namespace kv::forms {

namespace {

// Deepest child level accepted; data that nests deeper fails the layout instead of recursing
// without bound.
constexpr int k_max_depth = 200;

// One way the nodes may be laid out. Later designers put a format byte before the node count
// and an enabled flag before each text; 64-bit designers store 8-byte data pointers.
struct Layout {
    bool format_byte;
    int pointer_size;
    bool enabled_byte;
};

// The first exact fit wins, so when two layouts both fit, this order decides between them. Wide
// data prefers the format byte and the enabled flag, with 64-bit pointers first.
constexpr Layout k_wide_layouts[] = {
    {true, 8, true}, {true, 4, true}, {false, 8, false}, {false, 4, false},
    {true, 8, false}, {true, 4, false}, {false, 8, true}, {false, 4, true},
};
// Ansi data prefers the opposite: neither extra byte, with 32-bit pointers first.
constexpr Layout k_ansi_layouts[] = {
    {false, 4, false}, {false, 8, false}, {true, 4, false}, {true, 8, false},
    {false, 4, true}, {false, 8, true}, {true, 4, true}, {true, 8, true},
};

class NodeParser {
public:
    NodeParser(std::string_view data, Layout layout, TreeTextKind text_kind)
        : m_data(data), m_layout(layout), m_text_kind(text_kind) {}

    // The nodes, or nothing when this layout does not account for the data exactly.
    std::optional<std::vector<TreeNode>> parse() {
        // Consuming every byte is the only test of a layout, so any bytes left over reject it.
        if (m_layout.format_byte && !skip(1)) return std::nullopt;
        auto count = u32();
        if (!count) return std::nullopt;
        auto nodes = siblings(*count, 0);
        if (!nodes || m_pos != m_data.size()) return std::nullopt;
        return nodes;
    }

private:
    bool skip(size_t n) {
        if (m_data.size() - m_pos < n) return false;
        m_pos += n;
        return true;
    }
    std::optional<uint32_t> u32() {
        if (m_data.size() - m_pos < 4) return std::nullopt;
        uint32_t value = 0;
        // Little-endian, with the highest byte shifted in first: bytes 01 02 00 00 give 0x0201,
        // which is 513.
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(m_data[m_pos + i]);
        m_pos += 4;
        return value;
    }
    std::optional<uint8_t> u8() {
        if (m_pos >= m_data.size()) return std::nullopt;
        return static_cast<uint8_t>(m_data[m_pos++]);
    }

    // Nodes are appended one by one, so a huge count taken from the data fails by running out of
    // bytes.
    std::optional<std::vector<TreeNode>> siblings(uint32_t count, int depth) {
        if (depth > k_max_depth) return std::nullopt;
        std::vector<TreeNode> nodes;
        for (uint32_t i = 0; i < count; ++i) {
            auto node = one_node(depth);
            if (!node) return std::nullopt;
            nodes.push_back(std::move(*node));
        }
        return nodes;
    }

    // The size counts the node's bytes after the size field up to the end of its text, not its
    // children. With 4-byte pointers, no enabled byte and the ansi text "ab", that is 16 + 4 + 4 +
    // 1 + 2 = 27.
    std::optional<TreeNode> one_node(int depth) {
        auto size = u32();
        if (!size || m_data.size() - m_pos < *size) return std::nullopt;
        size_t start = m_pos;
        TreeNode node;
        // A failed read leaves the cursor in place, so when any of the four fails the last one
        // fails too; testing overlay alone covers all four.
        auto image = u32(), selected = u32(), state = u32(), overlay = u32();
        if (!overlay || !skip(m_layout.pointer_size)) return std::nullopt;
        node.image_index = int32_t(*image);
        node.selected_index = int32_t(*selected);
        node.state_index = int32_t(*state);
        node.overlay_index = int32_t(*overlay);
        auto child_count = u32();
        // Without an enabled byte, every node is enabled.
        std::optional<uint8_t> enabled = m_layout.enabled_byte ? u8() : std::optional<uint8_t>(1);
        auto length = u8();
        if (!child_count || !enabled || !length) return std::nullopt;
        node.enabled = *enabled != 0;
        size_t unit = m_text_kind == TreeTextKind::wide ? 2 : 1;
        // The recorded size must match exactly; this is checked before any text is read.
        if (m_pos - start + *length * unit != *size || !text(node, *length, unit)) return std::nullopt;
        auto children = siblings(*child_count, depth + 1);
        if (!children) return std::nullopt;
        node.children = std::move(*children);
        return node;
    }

    // Each unit is read low byte first. An ansi byte becomes the code unit of the same value, with
    // no code page applied.
    bool text(TreeNode& node, size_t length, size_t unit) {
        size_t text_start = m_pos;
        if (!skip(length * unit)) return false;
        for (size_t i = 0; i < length; ++i) {
            auto low = static_cast<unsigned char>(m_data[text_start + i * unit]);
            auto high = unit == 2 ? static_cast<unsigned char>(m_data[text_start + i * unit + 1]) : 0;
            node.text += char16_t(low | (high << 8));
        }
        return true;
    }

    std::string_view m_data;
    Layout m_layout;
    TreeTextKind m_text_kind;
    size_t m_pos = 0;
};

}  // namespace

Result<std::vector<TreeNode>> decode_tree_nodes(std::string_view data, TreeTextKind text_kind) {
    // Empty data gives no nodes rather than a failure, and no layout is tried.
    if (data.empty()) return std::vector<TreeNode>{};
    const auto& layouts = text_kind == TreeTextKind::wide ? k_wide_layouts : k_ansi_layouts;
    for (const Layout& layout : layouts)
        if (auto nodes = NodeParser(data, layout, text_kind).parse()) return std::move(*nodes);
    return Result<std::vector<TreeNode>>::failure("tree node data of " + std::to_string(data.size()) +
                                                  " bytes matches no known layout");
}

Result<std::vector<TreeNode>> decode_tree_property(const Property& property) {
    if (property.value.kind != ValueKind::binary)
        return Result<std::vector<TreeNode>>::failure("property " + property.name + " does not hold binary data");
    if (ends_with_ignore_ascii_case(property.name, "Items.NodeData")) return decode_tree_nodes(property.value.bytes, TreeTextKind::wide);
    if (ends_with_ignore_ascii_case(property.name, "Items.Data")) return decode_tree_nodes(property.value.bytes, TreeTextKind::ansi);
    return Result<std::vector<TreeNode>>::failure("property " + property.name + " holds no tree nodes");
}

}  // namespace kv::forms
