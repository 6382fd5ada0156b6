/*
 * Checks how parse_command_line splits one setup command line into switches, lower-cased paths,
 * upper-cased variable assignments and the text after the program path. The first token is the
 * program path, quoted or not, and is never read as a switch.
 */
#include "engine/command_line.h"

#include <gtest/gtest.h>

namespace kv::engine {
namespace {

// One line holds every kind of token at once, so a switch can't be mistaken for an assignment or a
// path value.
TEST(CommandLine, switches_paths_and_assignments) {
    CommandLine c = parse_command_line(
        u"\"C:\\My Setup\\setup.exe\" /S -update /L=C:\\Trace.txt x/g=abc /g=second /m=D:\\Pkg\\Setup.EXE "
        u"-p=E:\\SRC \"TITLE=My App\" /TITLE=x name=a=b");
    EXPECT_TRUE(c.silent);
    EXPECT_TRUE(c.no_splash);
    EXPECT_EQ(c.trace_log_path, u"c:\\trace.txt");   // the path is lower-cased
    EXPECT_EQ(c.group_policy_path, u"=abc");         // only the first counts; three characters go
    EXPECT_EQ(c.package_path, u"d:\\pkg\\setup.exe");
    EXPECT_EQ(c.source_path, u"e:\\src");
    ASSERT_EQ(c.assignments.size(), 2u);             // /TITLE=x is not an assignment
    // The quotes around the whole token are removed, and the value keeps its space.
    EXPECT_EQ(c.assignments[0], (script::Assignment{u"TITLE", u"My App"}));
    // The name is upper-cased, and only the first '=' splits, so "a=b" stays whole as the value.
    EXPECT_EQ(c.assignments[1], (script::Assignment{u"NAME", u"a=b"}));
}

TEST(CommandLine, text_after_the_program_path) {
    struct Case { std::u16string_view line; std::u16string_view text; };
    const Case cases[] = {
        {u"\"C:\\a b\\setup.exe\" /s X=1", u"/s X=1"},
        {u"setup.exe /qn", u"/qn"},
        {u"setup.exe", u""},
        {u"\"setup.exe\"", u""},
    };
    // A quoted program path is skipped up to its closing quote, spaces included. A line with only
    // the program, quoted or bare, leaves empty text.
    for (auto const& c : cases) EXPECT_EQ(parse_command_line(c.line).text, c.text);
}

TEST(CommandLine, silent_switch_forms) {
    struct Case { std::u16string_view line; bool silent; };
    const Case cases[] = {
        {u"e /s", true}, {u"e -QN", true}, {u"e /silent", false}, {u"e s", false}, {u"e /qb", false},
    };
    // Only /s and -qn count, in any case. /silent, a bare "s" and /qb leave silent false.
    for (auto const& c : cases) EXPECT_EQ(parse_command_line(c.line).silent, c.silent);
}

}  // namespace
}  // namespace kv::engine
