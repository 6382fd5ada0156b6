#include "script/variables.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kv::script {
namespace {

class VariablesTest : public ::testing::Test {
protected:
    TVariableManager store;
    Variables vars{store};
};

TEST_F(VariablesTest, store_names_ignore_case_and_keep_first_spelling) {
    store.add(u"Path", u"1");
    store.add(u"PATH", u"2");
    EXPECT_EQ(store.get(u"path"), u"2");
    EXPECT_EQ(store.names(), (std::vector<std::u16string>{u"Path"}));
    store.add(u"", u"ignored");
    EXPECT_FALSE(store.contains(u""));
    store.add(u"EMPTY", u"");
    EXPECT_TRUE(store.contains(u"empty"));
    EXPECT_FALSE(store.contains(u"absent"));
    EXPECT_TRUE(store.contains_value(u"")); 
    store.remove(u"eMpTy");
    EXPECT_FALSE(store.contains(u"EMPTY"));
}

// A reader that keeps copies of watched values reads them again only when the counter moves:
// it must move for every change of a watched variable and may stay for anything else.
TEST_F(VariablesTest, watched_changes_move_only_for_watched_variables) {
    store.add(u"Title", u"old");
    store.watch(u"TITLE");
    store.watch(u"Later");
    struct Step {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const Step steps[] = {
        {"new value of a watched name", [&] { store.add(u"title", u"new"); }, true},
        {"the same value again", [&] { store.add(u"TITLE", u"new"); }, false},
        {"an unwatched name", [&] { store.add(u"OTHER", u"1"); }, false},
        {"a watched name created after the watch", [&] { store.add(u"LATER", u"1"); }, true},
        {"a watched name removed", [&] { store.remove(u"later"); }, true},
        {"an absent watched name removed", [&] { store.remove(u"later"); }, false},
        {"an unwatched name removed", [&] { store.remove(u"other"); }, false},
        {"the store emptied", [&] { store.clear(); }, true},
        {"a watched name created after the emptying", [&] { store.add(u"TITLE", u"x"); }, true},
    };
    for (auto const& step : steps) {
        uint64_t before = store.watched_changes();
        step.act();
        EXPECT_EQ(store.watched_changes() != before, step.moves) << step.what;
    }
}

TEST_F(VariablesTest, expansion_cases) {
    store.add(u"B", u"bee");
    store.add(u"X", u"ex");
    store.add(u"PATH", u"p");
    store.add(u"A2", u"x$Y$");
    store.add(u"Y", u"1");
    store.add(u"EMPTY", u"");
    struct Case { std::u16string_view text; std::u16string_view expected; };
    const Case cases[] = {
        {u"$A$B$", u"$Abee"},           // A unknown: its closing dollar opens the next reference
        {u"$$X$", u"$ex"},
        {u"$$", u"$$"},
        {u"$", u"$"},
        {u"$X", u"$X"},                 // no closing dollar
        {u"$path$", u"p"},              // names ignore case
        {u"$A2$", u"x1"},               // inserted values are expanded in turn
        {u"a$EMPTY$b", u"ab"},
        {u"100$ and $X$", u"100$ and ex"},   // " and " is no variable; its closing dollar opens $X$
        {u"no references", u"no references"},
    };
    for (auto const& c : cases) EXPECT_EQ(vars.expand(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST_F(VariablesTest, evaluating_expansion_quotes_values) {
    store.add(u"A", u"x");
    EXPECT_EQ(vars.expand_for_expression(u"$A$=1"), u"\"x\"=1");
}

TEST_F(VariablesTest, self_referring_values_end) {
    store.add(u"A", u"$B$");
    store.add(u"B", u"$A$");
    store.add(u"C", u"x$C$");
    EXPECT_EQ(vars.expand(u"$A$").find(u"$"), 0u);  // stops with a reference left unexpanded
    std::u16string grown = vars.expand(u"$C$");
    EXPECT_TRUE(grown.starts_with(u"xxxx"));
    EXPECT_TRUE(grown.ends_with(u"$C$"));
}

TEST_F(VariablesTest, expand_path_collapses_doubled_backslashes) {
    store.add(u"DIR", u"C:\\Program Files\\");
    struct Case { std::u16string_view text; std::u16string_view expected; };
    const Case cases[] = {
        {u"$DIR$\\App", u"C:\\Program Files\\App"},
        {u"\\\\server\\share\\\\x", u"\\\\server\\share\\x"},
        {u"a\\\\\\b", u"a\\\\b"},  // three become two: pairs are taken left to right
        {u"plain", u"plain"},
    };
    for (auto const& c : cases) EXPECT_EQ(vars.expand_path(c.text), c.expected);
}

TEST_F(VariablesTest, strip_reference_and_variable_names) {
    EXPECT_EQ(strip_reference(u"$TITLE$"), u"TITLE");
    EXPECT_EQ(strip_reference(u"TITLE"), u"");
    EXPECT_EQ(strip_reference(u"$A$B$"), u"");
    EXPECT_EQ(strip_reference(u"$A"), u"");
    EXPECT_EQ(variable_name(u"$TARGETDIR$"), u"TARGETDIR");
    EXPECT_EQ(variable_name(u"TARGETDIR"), u"TARGETDIR");
}

TEST_F(VariablesTest, set_variable_rule) {
    vars.set(u"X", u"$x$", u"Test");
    EXPECT_TRUE(store.contains(u"X"));
    EXPECT_EQ(store.get(u"X"), u"");  // a reference to itself stores the empty text
    vars.set(u"", u"v", u"Test");
    EXPECT_FALSE(store.contains(u""));
}

TEST_F(VariablesTest, silent_run_keeps_command_line_values) {
    vars.set_command_line({{u"X", u"1"}});
    vars.set(u"X", u"1", u"Inject Override Command Line");
    vars.set(u"x", u"2", u"Set Variable Action");
    EXPECT_EQ(vars.get(u"X"), u"2");  // not silent: the script may change it
    vars.set_silent(true);
    vars.set(u"x", u"3", u"Set Variable Action");
    EXPECT_EQ(vars.get(u"X"), u"2");
    vars.set(u"X", u"4", u"Inject Override Command Line");
    EXPECT_EQ(vars.get(u"X"), u"4");
    vars.set(u"OTHER", u"5", u"Set Variable Action");
    EXPECT_EQ(vars.get(u"OTHER"), u"5");
}

TEST_F(VariablesTest, result_variables_are_created_upper_cased) {
    vars.ensure_result_variable(u"myResult", u"Check Process");
    EXPECT_EQ(store.names(), (std::vector<std::u16string>{u"MYRESULT"}));
}

TEST_F(VariablesTest, compiler_variables) {
    vars.set_compiler_variables({u"TITLE", u"Demo", u"NAME", u"#title# app", u"LOOP", u"#loop#!"});
    EXPECT_EQ(vars.expand_compiler_variables(u"#Name# v1"), u"Demo app v1");
    EXPECT_EQ(vars.expand_compiler_variables(u"#LOCMODE#"), u"#LOCMODE#");  // undefined stays
    EXPECT_EQ(vars.expand_compiler_variables(u"no marks"), u"no marks");
    EXPECT_TRUE(vars.expand_compiler_variables(u"#LOOP#").starts_with(u"#loop#!!!"));  // bounded, not endless
}

TEST_F(VariablesTest, comma_text_round_trip) {
    store.add(u"A", u"one value");
    store.add(u"B", u"say \"x\"");
    std::u16string text = vars.to_comma_text();
    TVariableManager other;
    Variables copy(other);
    copy.load_comma_text(text);
    EXPECT_EQ(other.get(u"A"), u"one value");
    EXPECT_EQ(other.get(u"B"), u"say \"x\"");
}

TEST_F(VariablesTest, concurrent_writers_and_readers_keep_the_store_whole) {
    auto writer = [&](char16_t tag) {
        for (int i = 0; i < 2000; ++i) store.add(std::u16string(1, tag) + u"_" + std::u16string(1, u'a' + i % 26), u"v");
    };
    std::thread t1(writer, u'p'), t2(writer, u'q');
    for (int i = 0; i < 2000; ++i) vars.expand(u"$p_a$$q_b$");
    t1.join();
    t2.join();
    EXPECT_EQ(store.names().size(), 52u);
}

}  // namespace
}  // namespace kv::script
