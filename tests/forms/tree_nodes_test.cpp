/*
 * Checks the tree node decoder against a published 64-bit sample, against 32-bit layouts that
 * node32 builds here in both text kinds, and against damaged data. Expected trees are built with
 * node(). Results are compared whole, so every node field and the order of children count.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "forms/form_bytes.h"
#include "forms/tree_nodes.h"

namespace kv::forms {
namespace {

using namespace test;

Bytes from_hex(std::string_view hex) {
    Bytes out;
    // Reads two hex digits per byte; a last odd digit is ignored because the loop needs a full
    // pair.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Published example of a 64-bit designer's Items.NodeData: nodes "1" (children "11" with
// "111" below it, and "12") and "2".
const Bytes k_published_64 = from_hex(
    "0302000000200000000000000000000000FFFFFFFFFFFFFFFF00000000000000"
    "000200000001013100220000000000000000000000FFFFFFFFFFFFFFFF000000"
    "000000000001000000010231003100240000000000000000000000FFFFFFFFFF"
    "FFFFFF0000000000000000000000000103310031003100220000000000000000"
    "000000FFFFFFFFFFFFFFFF000000000000000000000000010231003200200000"
    "000000000000000000FFFFFFFFFFFFFFFF000000000000000000000000010132"
    "00");

// Image and selected index get the same value, so one argument sets both.
TreeNode node(std::u16string text, std::vector<TreeNode> children = {}, int32_t image = 0) {
    TreeNode n;
    n.text = std::move(text);
    n.image_index = image;
    n.selected_index = image;
    n.children = std::move(children);
    return n;
}

// One node as a 32-bit designer stores it (4-byte data pointer), with its children after it.
Bytes node32(const TreeNode& n, TreeTextKind kind, bool enabled_byte) {
    Bytes text;
    for (char16_t c : n.text) {
        text.push_back(uint8_t(c));
        if (kind == TreeTextKind::wide) text.push_back(uint8_t(c >> 8));
    }
    // Six 4-byte fields: the four indexes, the data pointer slot and the child count. An optional
    // enabled byte and a one-byte text length follow. Ansi text writes only the low byte of each
    // character, so test texts must stay within one byte per character.
    Bytes record = le32(n.image_index) + le32(n.selected_index) + le32(n.state_index) + le32(n.overlay_index) +
                   le32(0xDEADBEEF) + le32(uint32_t(n.children.size()));
    if (enabled_byte) record = record + seq({n.enabled ? 1 : 0});
    record = record + seq({int(n.text.size())}) + text;
    // Each record is preceded by its own size. Children follow their parent depth-first, each with
    // its own size.
    Bytes out = le32(uint32_t(record.size())) + record;
    for (const TreeNode& child : n.children) out = out + node32(child, kind, enabled_byte);
    return out;
}

TEST(FormTreeNodes, reads_the_published_64_bit_layout) {
    auto nodes = decode_tree_property({"TreeView1.Items.NodeData", Value::of_binary(text_of(k_published_64))});
    ASSERT_TRUE(nodes) << nodes.error();
    TreeNode n1 = node(u"1", {node(u"11", {node(u"111")}), node(u"12")});
    TreeNode n2 = node(u"2");
    EXPECT_EQ(*nodes, (std::vector<TreeNode>{n1, n2}));
}

TEST(FormTreeNodes, reads_32_bit_layouts_of_both_text_kinds) {
    std::vector<TreeNode> tree = {node(u"Program files", {node(u"Help", {}, 3)}, 1), node(u"Tools", {}, 2)};
    tree[1].enabled = false;
    struct Case { const char* what; Bytes data; TreeTextKind kind; bool keeps_enabled; };
    // The ansi case has no enabled byte, so the decoder reports Tools as enabled and the expected
    // value is reset to true. Only the wide case starts with the format byte 3 before the node
    // count.
    const Case cases[] = {
        {"8-bit texts", le32(2) + node32(tree[0], TreeTextKind::ansi, false) + node32(tree[1], TreeTextKind::ansi, false),
         TreeTextKind::ansi, false},
        {"UTF-16 texts with format byte and enabled flags",
         seq({3}) + le32(2) + node32(tree[0], TreeTextKind::wide, true) + node32(tree[1], TreeTextKind::wide, true),
         TreeTextKind::wide, true},
    };
    for (const Case& c : cases) {
        auto nodes = decode_tree_nodes(text_of(c.data), c.kind);
        ASSERT_TRUE(nodes) << c.what << ": " << nodes.error();
        std::vector<TreeNode> expected = tree;
        if (!c.keeps_enabled) expected[1].enabled = true;
        EXPECT_EQ(*nodes, expected) << c.what;
    }
}

TEST(FormTreeNodes, damaged_data_matches_no_layout) {
    // Dropping the last byte, adding one, or changing the byte at offset 5 must each leave the
    // data matching no layout.
    Bytes cut(k_published_64.begin(), k_published_64.end() - 1);
    Bytes extra = k_published_64 + seq({0});
    Bytes wrong_size = k_published_64;
    wrong_size[5] += 2;
    for (const Bytes& data : {cut, extra, wrong_size}) {
        auto nodes = decode_tree_nodes(text_of(data), TreeTextKind::wide);
        ASSERT_FALSE(nodes);
        EXPECT_NE(nodes.error().find("matches no known layout"), std::string::npos) << nodes.error();
    }
    // Every shorter prefix of the published data must also be refused.
    for (size_t size = 1; size < k_published_64.size(); ++size)
        EXPECT_FALSE(decode_tree_nodes(text_of(Bytes(k_published_64.begin(), k_published_64.begin() + size)), TreeTextKind::wide));
}

}  // namespace
}  // namespace kv::forms
