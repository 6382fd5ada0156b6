/*
 * Checks the variable store TVariableManager and the Variables layer built over it. Store tests
 * cover names that ignore letter case, handles that stay tied to a name across removal and
 * clearing, and a counter that moves on changes to watched names. They also check that pre-bound
 * reference substitution matches substitution by name, and that concurrent writers and readers
 * keep the store whole. Variables tests cover dollar-reference expansion and its limits on
 * self-reference, path expansion, assignment rules in silent runs, compiler variable marks and the
 * comma text form. Each test gets a fresh fixture.
 */
#include "script/variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace kv::script {
namespace {

// store is declared first so that it is constructed before vars, which is built over it.
class VariablesTest : public ::testing::Test {
protected:
    TVariableManager store;
    Variables vars{store};
};

// A second add in another letter case replaces the value but keeps the first spelling, "Path". An
// empty name is ignored, while an empty value still creates the variable, which is why
// contains_value("") holds.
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
    // Watching "TITLE" covers the existing "Title", and "Later" is watched before it exists.
    // Rewriting the same value, touching other names and removing an absent name leave the counter
    // still. Clearing moves it because watched variables were present.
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
        // The counter is sampled around each step, so each expectation covers only that step.
        uint64_t before = store.watched_changes();
        step.act();
        EXPECT_EQ(store.watched_changes() != before, step.moves) << step.what;
    }
}

struct ExpansionCase {
    std::u16string_view text;
    std::u16string_view expected;
};
// With B=bee, X=ex, A2="x$Y$" and Y=1, the "$A2$" in "$A2$$Y$" inserts "x$Y$", which becomes "x1",
// and "$Y$" adds "1", giving "x11". A "$" that opens no known reference is kept as text, as in
// "$$" and "$X".
const ExpansionCase k_expansion_cases[] = {
    {u"$A$B$", u"$Abee"},  // A unknown: its closing dollar opens the next reference
    {u"$$X$", u"$ex"},
    {u"$$", u"$$"},
    {u"$", u"$"},
    {u"$X", u"$X"},  // no closing dollar
    {u"$path$", u"p"},  // names ignore case
    {u"$A2$", u"x1"},  // inserted values are expanded in turn
    {u"$A2$$Y$ $A2$Y$", u"x11 x1Y$"},  // an inserted value's dollars pair with the text after it
    {u"a$EMPTY$b", u"ab"},
    {u"100$ and $X$", u"100$ and ex"},  // " and " is no variable; its closing dollar opens $X$
    {u"$B$$X$-$B$", u"beeex-bee"},
    {u"no references", u"no references"},
};

// A is not defined, so references to it stay unknown in the cases.
void add_expansion_variables(TVariableManager& store) {
    store.add(u"B", u"bee");
    store.add(u"X", u"ex");
    store.add(u"PATH", u"p");
    store.add(u"A2", u"x$Y$");
    store.add(u"Y", u"1");
    store.add(u"EMPTY", u"");
}

// Each UTF-16 unit is cut to one char, which keeps these ASCII texts readable in failure messages.
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST_F(VariablesTest, expansion_cases) {
    add_expansion_variables(store);
    for (auto const& c : k_expansion_cases) EXPECT_EQ(vars.expand(c.text), c.expected) << narrow(c.text);
}

// The interpreter binds the names of its parameters when it loads the script, before the
// variables exist; expanding through those handles must give what expanding by name gives,
// whatever the store holds by then.
TEST_F(VariablesTest, bound_expansion_matches_expansion_by_name) {
    std::vector<std::vector<VariableHandle>> bound;
    for (auto const& c : k_expansion_cases) {
        bound.emplace_back();
        // bind_references returns one entry per dollar sign in the text, for example 3 for "$A$B$"
        // and 0 for "no references".
        EXPECT_EQ(store.bind_references(c.text, bound.back()), static_cast<size_t>(std::count(c.text.begin(), c.text.end(), u'$')));
    }
    auto check = [&](const char* state) {
        // out starts non-empty, so a result that appended instead of replacing would show.
        std::u16string out = u"left over";
        for (size_t i = 0; i < std::size(k_expansion_cases); ++i) {
            std::u16string_view text = k_expansion_cases[i].text;
            // Both quoting modes must agree with substitution by name.
            for (bool quoted : {false, true}) {
                store.substitute_bound(text, bound[i].data(), out, quoted);
                EXPECT_EQ(out, store.substitute(text, quoted)) << state << ": " << narrow(text) << (quoted ? " (quoted)" : "");
            }
        }
    };
    // Binding happened while the store was empty, and every later state must still expand the same
    // way through those handles.
    check("empty store");
    add_expansion_variables(store);
    check("variables created after the binding");
    store.remove(u"b");
    // The lower-case "y" gives Y a reference to X, so "$A2$" now expands through two levels.
    store.add(u"y", u"$X$");
    check("one removed, one given a reference");
    store.clear();
    check("emptied");
}

TEST_F(VariablesTest, bound_expansion_keeps_the_limits) {
    store.add(u"C", u"x$C$");
    std::vector<VariableHandle> bound;
    // C refers to itself, so expansion stops after a bounded number of rounds and leaves "$C$" in
    // the output. Bound substitution must stop at the same place.
    store.bind_references(u"[$C$]", bound);
    std::u16string out;
    store.substitute_bound(u"[$C$]", bound.data(), out);
    EXPECT_EQ(out, vars.expand(u"[$C$]"));
    EXPECT_TRUE(out.ends_with(u"$C$]"));
}

// A handle names a place, not a variable: it finds whatever variable has its name now.
TEST_F(VariablesTest, handles_follow_the_variable_of_their_name) {
    // "Title" and "TITLE" give equal handles, while the empty name gives a false one, and taking a
    // handle creates nothing.
    VariableHandle title = store.handle(u"Title");
    EXPECT_EQ(store.handle(u"TITLE"), title);
    EXPECT_FALSE(store.handle(u""));
    EXPECT_FALSE(store.contains(title));
    EXPECT_TRUE(store.names().empty()) << "taking a handle creates no variable";

    store.add(u"TITLE", u"by name");
    EXPECT_TRUE(store.contains(title));
    EXPECT_EQ(store.get(title), u"by name");
    // Writing through the handle to an existing variable changes only its value, and the spelling
    // passed is dropped.
    store.add(title, u"ignored spelling", u"through the handle");
    EXPECT_EQ(store.get(u"title"), u"through the handle");
    EXPECT_EQ(store.names(), (std::vector<std::u16string>{u"TITLE"})) << "the first spelling stays";

    store.remove(title);
    EXPECT_FALSE(store.contains(u"Title"));
    std::u16string out = u"stale";
    // A failed read reports false and still clears out, so stale text never passes as a value.
    EXPECT_FALSE(store.read(title, out));
    EXPECT_EQ(out, u"");
    // Once the variable is gone, writing through the handle creates it again under the spelling
    // given now.
    store.add(title, u"tItle", u"again");
    EXPECT_EQ(store.names(), (std::vector<std::u16string>{u"tItle"})) << "created again: the new spelling";

    store.watch(u"TITLE");
    uint64_t before = store.watched_changes();
    store.add(title, u"Title", u"watched");
    EXPECT_NE(store.watched_changes(), before);

    // After clear, the handle still finds a variable made later under its name.
    store.clear();
    EXPECT_FALSE(store.contains(title));
    EXPECT_EQ(store.get(title), u"");
    store.add(u"title", u"after the emptying");
    EXPECT_EQ(store.get(title), u"after the emptying");

    // A default handle is false, and writing through it creates nothing.
    VariableHandle none;
    store.add(none, u"X", u"1");
    EXPECT_FALSE(store.contains(none));
    EXPECT_EQ(store.names(), (std::vector<std::u16string>{u"title"}));
}

TEST_F(VariablesTest, assignment_rule_through_a_handle) {
    VariableHandle x = store.handle(u"X");
    std::vector<std::u16string> observed;
    vars.observe([&](std::u16string_view name, std::u16string_view value, std::u16string_view) {
        observed.push_back(std::u16string(name) + u"=" + std::u16string(value));
    });
    // Assigning "$X$" through X's own handle makes the variable refer to itself, so the empty text
    // is stored. The observer sees the spelling passed, "x".
    vars.set(x, u"x", u"$X$", u"Test");
    EXPECT_TRUE(store.contains(u"X"));
    EXPECT_EQ(store.get(u"X"), u"") << "a reference to itself stores the empty text";
    // X becomes a command-line variable, so in the silent run the Set Variable Action write is
    // refused and nothing is observed; observed ends with two entries.
    vars.set_command_line({{u"X", u"1"}});
    vars.set(x, u"X", u"1", u"Inject Override Command Line");
    vars.set_silent(true);
    vars.set(x, u"X", u"2", u"Set Variable Action");
    EXPECT_EQ(store.get(u"X"), u"1") << "a silent run keeps the command line's value";
    EXPECT_EQ(observed, (std::vector<std::u16string>{u"x=", u"X=1"}));
}

TEST_F(VariablesTest, evaluating_expansion_quotes_values) {
    store.add(u"A", u"x");
    // Inserted values are wrapped in double quotes, turning "$A$=1" into "\"x\"=1".
    EXPECT_EQ(vars.expand_for_expression(u"$A$=1"), u"\"x\"=1");
}

TEST_F(VariablesTest, self_referring_values_end) {
    // A and B refer to each other, so expansion gives up with a reference still in the text. C
    // keeps inserting "x" before its own reference until the bound is reached.
    store.add(u"A", u"$B$");
    store.add(u"B", u"$A$");
    store.add(u"C", u"x$C$");
    EXPECT_EQ(vars.expand(u"$A$").find(u"$"), 0u);  // stops with a reference left unexpanded
    std::u16string grown = vars.expand(u"$C$");
    EXPECT_TRUE(grown.starts_with(u"xxxx"));
    EXPECT_TRUE(grown.ends_with(u"$C$"));
}

TEST_F(VariablesTest, expand_path_collapses_doubled_backslashes) {
    // DIR ends in a backslash, so "$DIR$\App" first yields a doubled backslash that expansion
    // collapses. A leading pair, as in a network path, stays.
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
    // strip_reference gives a name only when the whole text is one "$NAME$". Two references or a
    // missing closing dollar give the empty text, while variable_name accepts either form.
    EXPECT_EQ(strip_reference(u"$TITLE$"), u"TITLE");
    EXPECT_EQ(strip_reference(u"TITLE"), u"");
    EXPECT_EQ(strip_reference(u"$A$B$"), u"");
    EXPECT_EQ(strip_reference(u"$A"), u"");
    EXPECT_EQ(variable_name(u"$TARGETDIR$"), u"TARGETDIR");
    EXPECT_EQ(variable_name(u"TARGETDIR"), u"TARGETDIR");
}

TEST_F(VariablesTest, set_variable_rule) {
    // The lower-case "$x$" still refers to X itself, so the stored value is the empty text, and an
    // empty name is refused.
    vars.set(u"X", u"$x$", u"Test");
    EXPECT_TRUE(store.contains(u"X"));
    EXPECT_EQ(store.get(u"X"), u"");  // a reference to itself stores the empty text
    vars.set(u"", u"v", u"Test");
    EXPECT_FALSE(store.contains(u""));
}

TEST_F(VariablesTest, silent_run_keeps_command_line_values) {
    // Once the run is silent, only the "Inject Override Command Line" source may change a
    // command-line variable. Before that, a script source may, and OTHER, which is not on the
    // command line, is still set.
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
    // The result name is stored upper-cased, with "myResult" becoming "MYRESULT".
    vars.ensure_result_variable(u"myResult", u"Check Process");
    EXPECT_EQ(store.names(), (std::vector<std::u16string>{u"MYRESULT"}));
}

TEST_F(VariablesTest, compiler_variables) {
    // The list pairs names with values. "#Name#" matches NAME ignoring case, and its value
    // "#title# app" is expanded in turn to "Demo app". LOOP's value repeats its own mark, so
    // expansion stops after a bounded number of rounds.
    vars.set_compiler_variables({u"TITLE", u"Demo", u"NAME", u"#title# app", u"LOOP", u"#loop#!"});
    EXPECT_EQ(vars.expand_compiler_variables(u"#Name# v1"), u"Demo app v1");
    EXPECT_EQ(vars.expand_compiler_variables(u"#LOCMODE#"), u"#LOCMODE#");  // undefined stays
    EXPECT_EQ(vars.expand_compiler_variables(u"no marks"), u"no marks");
    EXPECT_TRUE(vars.expand_compiler_variables(u"#LOOP#").starts_with(u"#loop#!!!"));  // bounded, not endless
}

TEST_F(VariablesTest, comma_text_round_trip) {
    // B's double quotes must survive the trip through the comma text.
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
    // Each writer makes 2000 adds over 26 names under its own tag, so together they leave 52
    // variables while the main thread expands references to both.
    auto writer = [&](char16_t tag) {
        for (int i = 0; i < 2000; ++i) store.add(std::u16string(1, tag) + u"_" + std::u16string(1, u'a' + i % 26), u"v");
    };
    std::thread t1(writer, u'p'), t2(writer, u'q');
    for (int i = 0; i < 2000; ++i) vars.expand(u"$p_a$$q_b$");
    t1.join();
    t2.join();
    EXPECT_EQ(store.names().size(), 52u);
}

// A worker writes and removes a variable by name (in either letter case) while the interpreter
// reads it through a handle: every read sees one whole value or none.
TEST_F(VariablesTest, handle_readers_see_whole_values_while_a_worker_writes_by_name) {
    // 40-character values make a torn read visible. Every seventh step removes the variable, so a
    // read may find it absent: read then gives the empty text, and the bound reference stays as
    // "$PROGRESS$" text.
    const std::u16string first(40, u'a'), second(40, u'b');
    VariableHandle progress = store.handle(u"Progress");
    std::vector<VariableHandle> bound;
    store.bind_references(u"[$PROGRESS$]", bound);
    std::thread worker([&] {
        for (int i = 0; i < 3000; ++i) {
            store.add(i % 2 ? u"PROGRESS" : u"progress", i % 2 ? first : second);
            if (i % 7 == 0) store.remove(u"Progress");
        }
    });
    std::u16string value, expanded;
    for (int i = 0; i < 3000; ++i) {
        store.read(progress, value);
        EXPECT_TRUE(value.empty() || value == first || value == second) << narrow(value);
        store.substitute_bound(u"[$PROGRESS$]", bound.data(), expanded);
        EXPECT_TRUE(expanded == u"[$PROGRESS$]" || expanded == u"[" + first + u"]" || expanded == u"[" + second + u"]")
            << narrow(expanded);
    }
    worker.join();
}

}  // namespace
}  // namespace kv::script
