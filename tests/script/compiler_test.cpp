/*
 * Checks the script compiler through table-driven cases: each case builds a script with
 * ScriptFixture, compiles it through the local compile helpers and compares the reported statement
 * index and message. Block nesting, labels, the order in which variables are declared and
 * statement parameters are covered, as are the variables the compiler leaves in the store, the
 * change table and the label list. A case compiles against its own fresh TVariableManager unless
 * the test passes one in to inspect afterwards.
 */
#include "script/compiler.h"

#include "base/text.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using testing::ScriptFixture;

struct Compiled {
    CompileResult result;
    std::vector<std::u16string> declared;
};

// Compiles a fixture against a store the caller supplies, so a test can inspect what the compiler
// declares. The payload is assigned before the ParameterSource is rebuilt from its parameter
// lines; in the other order the source would point at lines the assignment replaces. Both are
// static so they outlive the call, and each call overwrites the previous call's payload.
CompileResult compile(const ScriptFixture& fixture, TVariableManager& store) {
    static Payload payload;  // the parameter source refers to the payload's lines
    payload = fixture.payload();
    static std::unique_ptr<ParameterSource> parameters;
    parameters = std::make_unique<ParameterSource>(payload.parameters);
    Variables vars(store);
    return compile_script({payload.names, payload.identifiers, payload.marks, *parameters}, vars);
}

// Uses a throwaway store, so no declaration carries over from one case to the next.
CompileResult compile(const ScriptFixture& fixture) {
    TVariableManager store;
    return compile(fixture, store);
}

// One expected outcome. index counts statements from 0, and commented-out statements take a
// position too. It is -1 on success and k_whole_script_error for faults that belong to no single
// statement, such as a block still open at the end.
struct Case {
    const char* what;
    ScriptFixture script;
    int32_t index;
    std::u16string message;
};

// A closer must match the innermost open block: in the first failing case the End at index 2 meets
// the open While and fails, even though an If is open beneath it.
TEST(Compiler, block_and_label_rules) {
    const std::u16string ok = u"Script compiled successfully";
    // Labels compare without regard to case, and commented-out labels still count. A GoTo may name
    // a label defined further down. A For Each variable may be reused by a later loop, but not by
    // a nested loop or after a Set Variable.
    const Case cases[] = {
        {"empty script", ScriptFixture(), -1, ok},
        {"If closed after the Wend of a While opened inside it",
         ScriptFixture().add(u"If", {u"TITLE", u"0", u""}).add(u"While", {u"TITLE", u"0", u""}).add(u"End").add(u"Wend"),
         2, u"IF conditional closed outside of LOOP scope"},
        {"Wend without While", ScriptFixture().add(u"Wend"), 0, u"WHILE loop closed outside of WHILE loop scope"},
        {"Until crossing an If",
         ScriptFixture().add(u"Repeat").add(u"If", {u"TITLE", u"0", u""}).add(u"Until", {u"TITLE", u"0", u""}).add(u"End"),
         2, u"REPEAT loop closed outside of CONDITIONAL or WHILE or FOR EACH loop scope"},
        {"End without If", ScriptFixture().add(u"End"), 0, u"IF conditional closed outside of IF conditional scope"},
        {"two If and one End",
         ScriptFixture().add(u"If", {u"TITLE", u"0", u""}).add(u"If", {u"TITLE", u"0", u""}).add(u"End"),
         k_whole_script_error, u"Insufficient END statements"},
        {"too many Next", ScriptFixture().add(u"For Each", {u"I", u",", u"a"}).add(u"Next").comment_out(u"x").add(u"Next"),
         3, u"FOR EACH loop closed outside of FOR EACH loop scope"},
        {"Repeat without Until", ScriptFixture().add(u"Repeat"), k_whole_script_error, u"Insufficient UNTIL statements"},
        {"Break at top level", ScriptFixture().add(u"Break"), 0, u"Break not allowed outside of LOOP scope"},
        {"Continue at top level after a closed loop",
         ScriptFixture().add(u"Repeat").add(u"Until", {u"TITLE", u"0", u""}).add(u"Continue"), 2,
         u"Continue not allowed outside of LOOP scope"},
        {"commented-out End closes nothing",
         ScriptFixture().add(u"If", {u"TITLE", u"0", u""}).comment_out(u"End"), k_whole_script_error,
         u"Insufficient END statements"},
        {"Label inside If",
         ScriptFixture().add(u"If", {u"TITLE", u"0", u""}).add(u"Label", {u"A"}).add(u"End"), 1,
         u"LABEL statements cannot be nested inside loops/conditionals"},
        {"labels differing in case", ScriptFixture().add(u"Label", {u"Start"}).add(u"Label", {u"START"}), 1,
         u"LABEL re-defined: START"},
        {"commented-out labels still count",
         ScriptFixture().comment_out(u"Label", {u"A"}).add(u"Label", {u"a"}), 1, u"LABEL re-defined: a"},
        {"GoTo an undefined label", ScriptFixture().add(u"GoTo Label", {u"Nowhere"}), 0, u"LABEL undefined: Nowhere"},
        {"GoTo a label defined later", ScriptFixture().add(u"GoTo Label", {u"end"}).add(u"Label", {u"End"}), -1, ok},
        {"nested For Each reusing its variable",
         ScriptFixture().add(u"For Each", {u"I", u",", u"a"}).add(u"For Each", {u"i", u",", u"b"}).add(u"Next").add(u"Next"),
         1, u"FOR EACH variable re-used inside nested FOR EACH loop"},
        {"For Each on a variable set before",
         ScriptFixture().add(u"Set Variable", {u"I", u"1"}).add(u"For Each", {u"I", u",", u"a"}).add(u"Next"), 1,
         u"FOR EACH variable previously defined outside FOR EACH loop"},
        {"two sequential loops may share their variable",
         ScriptFixture().add(u"For Each", {u"I", u",", u"a"}).add(u"Next").add(u"For Each", {u"I", u",", u"b"}).add(u"Next"),
         -1, ok},
        {"Wizard Loop with a Set Variable",
         ScriptFixture().add(u"Wizard Loop").add(u"Display Dialog", {u"Welcome"}).add(u"Set Variable", {u"A", u"1"}).add(u"End"),
         2, u"Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
        {"Wizard Loop of dialogs and comments",
         ScriptFixture().add(u"Wizard Loop").add(u"Display Dialog", {u"Welcome"}).add(u"Comment").add(u"Display Dialog", {u"Folder"}).add(u"End"),
         -1, ok},
    };
    // The case name goes into each expectation so a failure points at the row that broke.
    for (auto const& c : cases) {
        CompileResult r = compile(c.script);
        EXPECT_EQ(r.index, c.index) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
}

// A name counts as defined only once an earlier statement declares it, so a later Set Variable
// does not help. Operator 5 accepts an unset name and operator 0 does not. The value parameter is
// checked before the variable, which is why $ALSO_NOPE$ is reported and NOPE is not.
TEST(Compiler, variable_rules) {
    const std::u16string ok = u"Script compiled successfully";
    // The persist marker after a name still declares the plain name in upper case, so Keep becomes
    // KEEP for the While. A For Each variable leaves scope at its Next, hence index 4, the If
    // after the loop. Read Registry takes the name before the bar, so "|SERVER" has none.
    const Case cases[] = {
        {"If with operator 5 on an unset name", ScriptFixture().add(u"If", {u"NEVERSET", u"5", u""}).add(u"End"), -1, ok},
        {"If with operator 0 on an unset name", ScriptFixture().add(u"If", {u"NEVERSET", u"0", u""}).add(u"End"), 0,
         u"Variable not defined: NEVERSET"},
        {"If on a reference to a declared name",
         ScriptFixture().add(u"Set Variable", {u"Mine", u"1"}).add(u"If", {u"$MINE$", u"0", u"$TITLE$"}).add(u"End"), -1, ok},
        {"If whose value refers to an unset name (reported before the variable)",
         ScriptFixture().add(u"If", {u"NOPE", u"0", u"$ALSO_NOPE$"}).add(u"End"), 0, u"Variable not defined: $ALSO_NOPE$"},
        {"If without a variable", ScriptFixture().add(u"If", {u"", u"5", u""}).add(u"End"), 0, u"Variable required"},
        {"declared later is not yet defined",
         ScriptFixture().add(u"If", {u"LATER", u"0", u""}).add(u"End").add(u"Set Variable", {u"LATER", u"1"}), 0,
         u"Variable not defined: LATER"},
        {"Set Variable with the persist marker declares the plain name",
         ScriptFixture().add(u"Set Variable", {u"Keep$ZELK$ZELK$TRUE", u"1"}).add(u"While", {u"KEEP", u"0", u"1"}).add(u"Wend"),
         -1, ok},
        {"Set Variable without a name", ScriptFixture().add(u"Set Variable", {u"$ZELK$ZELK$TRUE", u"1"}), 0, u"Variable required"},
        {"For Each variable known only inside its loop",
         ScriptFixture().add(u"For Each", {u"ITEM", u",", u"a"}).add(u"If", {u"ITEM", u"0", u""}).add(u"End").add(u"Next")
             .add(u"If", {u"ITEM", u"0", u""}).add(u"End"),
         4, u"Variable not defined: ITEM"},
        {"Evaluate Expression with a bad expression",
         ScriptFixture().add(u"Evaluate Expression", {u"$A$ == \"1\"", u"R"}), 0,
         u"Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax."},
        {"Evaluate Expression with a good expression",
         ScriptFixture().add(u"Evaluate Expression", {u"$A$ = \"1\" and ($B$ <> \"x\")", u"R"}), -1, ok},
        {"Display Dialog without a name", ScriptFixture().add(u"Display Dialog", {u""}), 0, u"Dialog name not specified"},
        {"Display Dialog naming an unset variable",
         ScriptFixture().add(u"Display Dialog", {u"Welcome", u"RESULT", u"", u"$NOPE$"}), 0, u"Variable not defined: $NOPE$"},
        {"Parse String without results", ScriptFixture().add(u"Parse String", {u"x", u"", u"", u""}), 0, u"Variable required"},
        {"Mathematics operation 13 needs no result", ScriptFixture().add(u"Mathematics", {u"1", u"2", u"13", u""}), -1, ok},
        {"Mathematics needs a result", ScriptFixture().add(u"Mathematics", {u"1", u"2", u"0", u""}), 0, u"Variable required"},
        {"Read Registry takes the name before the bar",
         ScriptFixture().add(u"Read Registry", {u"|SERVER"}), 0, u"Variable required"},
        {"Delete Files without a mode", ScriptFixture().add(u"Delete Files", {u"a", u"b", u"FALSE", u"no"}), 0,
         u"At least one delete mode must be selected"},
        {"Install Files without a target", ScriptFixture().add(u"Install Files", {u"a", u"b", u""}), 0,
         u"A target folder must be specified for files that are being installed.\r"
         u"The value $TARGETDIR$ represents the destination folder chosen by the user."},
        {"Web Media Block with an illegal name", ScriptFixture().add(u"Web Media Block", {u"a*b", u"http://x"}), 0,
         u"Web Media Block name must be a legal file name"},
        {"Web Media Block with a path part", ScriptFixture().add(u"Web Media Block", {u"dir\\block.7z", u"http://x"}), -1, ok},
        {"Web Media Block without a URL", ScriptFixture().add(u"Web Media Block", {u"block"}), 0,
         u"Web Media Block must have at least one download URL"},
        {"System Restore that creates a point needs a result",
         ScriptFixture().add(u"System Restore", {u"TRUE", u"desc", u""}), 0, u"Variable required"},
        {"commented-out statements are not checked",
         ScriptFixture().comment_out(u"If", {u"NOPE", u"0", u""}).comment_out(u"End"), -1, ok},
    };
    for (auto const& c : cases) {
        CompileResult r = compile(c.script);
        EXPECT_EQ(r.index, c.index) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
}

// Compiling first empties the passed store, which is why LEFTOVER is gone, then declares the
// engine's names with their defaults. The 81 names are those 80 plus MINE, upper-cased from mine.
TEST(Compiler, resets_the_store_and_declares_engine_names) {
    TVariableManager store;
    store.add(u"LEFTOVER", u"x");
    CompileResult r = compile(ScriptFixture().add(u"Set Variable", {u"mine", u"1"}), store);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(store.contains(u"LEFTOVER"));
    EXPECT_EQ(store.get(u"NATIVE_ROLLBACK"), u"TRUE");
    EXPECT_EQ(store.get(u"NATIVE_ERROR"), u"PROMPT");
    EXPECT_EQ(store.get(u"NATIVE_PROGRESS"), u"0");
    EXPECT_EQ(store.get(u"DELAYUNTIL_APPLYCHANGES"), u"FALSE");
    EXPECT_TRUE(store.contains(u"SAVEDATA"));
    EXPECT_EQ(store.names().size(), 81u);  // the engine's 80 names and the script's one
    EXPECT_TRUE(store.contains(u"MINE"));
}

// The table has one entry per statement, commented-out ones included. The active change statements
// get FALSE, while the commented-out Create Folder and the Set Variable get SKIP.
TEST(Compiler, change_table_marks_change_statements_that_are_not_commented_out) {
    CompileResult r = compile(ScriptFixture()
                                  .add(u"Write Registry", {u"2"})
                                  .comment_out(u"Create Folder", {u"x"})
                                  .add(u"Set Variable", {u"A", u"1"})
                                  .add(u"Delete Files", {u"a", u"b", u"TRUE", u""}));
    // If the script fails unexpectedly, the compiler's message is printed in UTF-8.
    ASSERT_TRUE(r.ok()) << to_utf8(r.message);
    EXPECT_EQ(r.change_table, (std::vector<std::u16string>{u"FALSE", u"SKIP", u"SKIP", u"FALSE"}));
}

// Labels come back in definition order, each upper-cased: start and Done become START and DONE.
TEST(Compiler, labels_are_collected_upper_cased) {
    CompileResult r = compile(ScriptFixture().add(u"Label", {u"start"}).add(u"Label", {u"Done"}));
    EXPECT_EQ(r.labels, (std::vector<std::u16string>{u"START", u"DONE"}));
}

}  // namespace
}  // namespace kv::script
