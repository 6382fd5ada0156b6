/*
 * Tests the block scanner on scripts given as statement names, where a leading "#" marks a
 * statement as commented out. The cases expect commented statements to be skipped when loop and
 * branch ends are matched, and a long scan to call its pump callback at a fixed interval.
 */
#include "script/block_scan.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

// Keeps names and marks in step, one entry per statement, with "C" as the mark of a commented one
// and an empty mark otherwise.
struct Script {
    Lines names, marks;
    std::vector<Flow> flows;
    explicit Script(std::initializer_list<std::u16string> statements) {
        for (auto const& s : statements) {
            bool commented = s.starts_with(u"#");
            names.push_back(commented ? s.substr(1) : s);
            marks.push_back(commented ? u"C" : u"");
        }
    }
    ScriptView view() { flows = statement_flows(names); return {flows, marks, nullptr}; }
};

TEST(BlockScan, loop_matching_steps_over_nested_loops) {
    //                 0          1          2        3       4        5         6
    Script s{u"While", u"Repeat", u"While", u"Wend", u"Until", u"#Wend", u"Wend"};
    EXPECT_EQ(find_loop_closer(s.view(), 0, Flow::While), 6u);
    EXPECT_EQ(find_loop_closer(s.view(), 1, Flow::Repeat), 4u);
    EXPECT_EQ(find_loop_opener(s.view(), 6, Flow::While), 0u);
    EXPECT_EQ(find_loop_opener(s.view(), 4, Flow::Repeat), 1u);
    // Index 6 closes a loop rather than opening one, so no closer is found.
    EXPECT_EQ(find_loop_closer(s.view(), 6, Flow::While), std::nullopt);
}

TEST(BlockScan, branch_search_ignores_nested_blocks) {
    //                 0      1      2        3      4            5        6
    Script s{u"If", u"If", u"Else", u"End", u"Wizard Loop", u"End", u"Else If", u"#End", u"End"};
    EXPECT_EQ(find_branch(s.view(), 0), 6u);
    EXPECT_EQ(find_block_end(s.view(), 0), 8u);
    EXPECT_EQ(find_branch(s.view(), 1), 2u);
}

TEST(BlockScan, long_scans_pump_messages) {
    Script s{};
    s.names.assign(1000, u"Comment");
    s.marks.assign(1000, u"");
    int pumps = 0;
    s.flows = statement_flows(s.names);
    ScriptView view{s.flows, s.marks, [&] { ++pumps; }};
    EXPECT_EQ(find_block_end(view, 0), std::nullopt);
    // A scan of 1000 statements passes the 313th, 626th and 939th, hence three calls.
    EXPECT_EQ(pumps, 3);  // every 313 statements
}

}  // namespace
}  // namespace kv::script
