// What an author is told by `kvbuild build` about the usual mistakes: every fault in one run,
// each once, at the line to fix, with the exact text.
#include "builder/build_command.h"

#include "builder/builder_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv::builder {
namespace {

using namespace testing;

// What one build gives a test: the exit status, and standard error cut at each newline so that
// each diagnostic is compared as a whole line; standard output is dropped.
struct Outcome {
    int status;
    std::vector<std::string> lines;  // of standard error
};

// A project that is written again from nothing on each build() call, inside one scratch folder
// that also holds the engine folder made once by the constructor; files given to add_file are
// written into every later build of the same object.
class AuthorProject {
public:
    AuthorProject() { make_engine_dir(m_scratch / "engine"); }

    // Removes the project and the output folder first, so files or output left by the previous
    // case cannot reach this one. Extra arguments such as {"--strict"} go after the standard ones.
    Outcome build(const std::string& script, const std::string& project_lines = "", std::vector<std::string> extra = {}) {
        fs::remove_all(project());
        fs::remove_all(m_scratch / "out");
        put(project() / "setup.kvproj", project_lines + "source = main.kvs\n");
        put(project() / "main.kvs", script);
        for (const auto& [file, text] : m_files) put(project() / file, text);
        std::vector<std::string> args{path_text(project()), "-o", path_text(m_scratch / "out"), "--engine-dir",
                                      path_text(m_scratch / "engine")};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        int status = run_build_command(args, out, err);
        Outcome outcome{status, {}};
        // std::getline drops each newline, and a final newline adds no empty line, so an empty
        // error stream gives an empty vector.
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line);) outcome.lines.push_back(line);
        return outcome;
    }

    // The text a diagnostic starts with: the file as the author named the project.
    std::string at(const std::string& file) const { return path_text(project() / file); }
    fs::path project() const { return m_scratch / "project"; }
    // A failing build must leave no output folder; build() removes it first, so this reports only
    // the most recent build.
    bool built() const { return fs::exists(m_scratch / "out"); }
    // Kept for every later build of this object, not only the next one.
    void add_file(std::string path, std::string text) { m_files.emplace_back(std::move(path), std::move(text)); }

private:
    ScratchFolder m_scratch;
    std::vector<std::pair<std::string, std::string>> m_files;
};

// The shared end of the message for a statement that is not carried out: the warning and the
// --strict fault differ only in what comes before the quoted statement name.
const std::string k_not_carried = " is not carried out by this engine yet; a setup passes over it";

// The fault lines, without the warnings about statements not carried out yet: which those are
// changes as the engine grows.
std::vector<std::string> faults(const Outcome& outcome) {
    std::vector<std::string> lines;
    // Any line holding ": warning: " is dropped whatever its message, so only faults are compared.
    for (const std::string& line : outcome.lines)
        if (line.find(": warning: ") == std::string::npos) lines.push_back(line);
    return lines;
}

// Each case builds one script on its own and must fail with status 1, print exactly the listed
// fault lines and write no output folder.
TEST(AuthorChecks, each_fault_once_at_its_line_with_what_is_allowed) {
    AuthorProject p;
    // Every expected line starts with the script's path as the builder prints it, then ":line:".
    std::string main = p.at("main.kvs");
    struct Case { std::string what, script; std::vector<std::string> says; };
    const Case cases[] = {
        {"a choice name that does not exist",
         "If\n    variable: TITLE\n    operator: equal\n    value: x\nEnd\n",
         {main + ":3: 'If' slot 'operator': 'equal' is not one of its choices; allowed: equals (0, =), contains (1), "
                 "greater (2, >), contains-ignore-case (3), equals-ignore-case (4), defined (5), version-greater (6)"}},
        {"a number written as a word",
         "Terminate with Exit Code\n    exit-code: zero\n",
         {main + ":2: 'Terminate with Exit Code' slot 'exit-code': 'zero' is not a whole number; allowed: a decimal "
                 "integer or a $VARIABLE$ reference"}},
        {"a truth value the engine reads as false",
         "Define Component\n    component: Main\n    selected: yes\n",
         {main + ":3: 'Define Component' slot 'selected': 'yes' is not a truth value; allowed: TRUE, FALSE, -1, 0 or "
                 "a $VARIABLE$ reference"}},
        {"a number beyond a choice without names",
         "Get System Settings\n    result: R\n    fact: 95\n",
         {main + ":3: 'Get System Settings' slot 'fact': '95' is not one of its choices; allowed: 0 to 94"}},
        {"a GUID that is none",
         "Is MSI Setup Installed\n    product-code: {1234}\n    result: R\n",
         {main + ":2: 'Is MSI Setup Installed' slot 'product-code': '{1234}' is not a GUID in registry form; allowed: "
                 "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} or a $VARIABLE$ reference"}},
        {"a missing result names the statement and the slot",
         "Evaluate Expression\n    expression: \"a\" = \"a\"\n",
         {main + ":1: Variable required: 'Evaluate Expression' needs a variable name in slot 'result'"}},
        {"two slots of which one must be given",
         "Parse String\n    source: a=b\n    delimiter: =\n",
         {main + ":1: Variable required: 'Parse String' needs a variable name in slot 'left' or 'right'"}},
        {"an unclosed If is blamed on the If, not on the Label after it",
         "If\n    variable: TITLE\n    value: x\nLabel\n    label: later\nTerminate Install\n",
         {main + ":1: Insufficient END statements: this 'If' is never closed"}},
        {"a label really inside a block keeps its own fault",
         "While\n    variable: TITLE\n    value: x\nLabel\n    label: inside\nWend\n",
         {main + ":4: LABEL statements cannot be nested inside loops/conditionals"}},
        {"an End with nothing open",
         "Terminate Install\nEnd\n",
         {main + ":2: IF conditional closed outside of IF conditional scope"}},
        {"an Else without If",
         "Else\nTerminate Install\n",
         {main + ":1: 'Else' stands outside an If block"}},
        {"an Else If directly inside a loop",
         "If\n    variable: TITLE\n    value: x\nWhile\n    variable: TITLE\n    value: y\nElse If\n    variable: TITLE\n"
         "    value: z\nWend\nEnd\n",
         {main + ":7: 'Else If' stands outside an If block"}},
        {"all faults of one run, in script order",
         "GoTo Label\n    label: nowhere\nEvaluate Expression\n    expression: \"a\" = \"a\"\nTerminate with Exit Code\n"
         "    exit-code: x1\n",
         {main + ":1: LABEL undefined: nowhere",
          main + ":3: Variable required: 'Evaluate Expression' needs a variable name in slot 'result'",
          main + ":6: 'Terminate with Exit Code' slot 'exit-code': 'x1' is not a whole number; allowed: a decimal "
                 "integer or a $VARIABLE$ reference"}},
    };
    // One AuthorProject serves all cases; since build() clears the project and the output each
    // time, no case sees another's files.
    for (const Case& c : cases) {
        Outcome r = p.build(c.script);
        // Status 1 marks a fault in the project; the build tests elsewhere in this document use 2
        // for usage and I/O faults.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(faults(r), c.says) << c.what;
        // A build that found faults must write nothing at all.
        EXPECT_FALSE(p.built()) << c.what;
    }
}

// Accepts an operator given as "=" and as upper-case "GREATER", a negate of "false", a $N$
// reference in a number slot, a result written as $SUM$ and an exit code of -1.
TEST(AuthorChecks, values_that_are_fine) {
    AuthorProject p;
    // Names and numbers alike, references left to run time, an option after a root.
    Outcome r = p.build(
        "Set Variable\n    variable: N\n    value: 3\n"
        "If\n    variable: N\n    operator: =\n    value: 3\n    negate: false\nEnd\n"
        "If\n    variable: N\n    operator: GREATER\n    value: 1\nEnd\n"
        "Mathematics\n    a: 1\n    b: $N$\n    operation: add\n    result: $SUM$\n"
        "Terminate with Exit Code\n    exit-code: -1\n");
    EXPECT_EQ(r.status, 0);
    // The whole error stream must be empty, warnings included, unlike the fault cases, which
    // filter warnings out.
    EXPECT_EQ(r.lines, std::vector<std::string>{});
}

// Values in the project file are checked too, and the diagnostic names setup.kvproj and its line.
TEST(AuthorChecks, the_project_file_offer_language_must_be_true_or_false) {
    AuthorProject p;
    Outcome r = p.build("Terminate Install\n", "title = T\noffer-language = yes\n");
    EXPECT_EQ(r.status, 1);
    // Compared unfiltered: a single line and no warnings.
    EXPECT_EQ(r.lines, std::vector<std::string>{p.at("setup.kvproj") +
                                                ":2: offer-language is 'yes'; allowed: TRUE (offers the language dialog) or FALSE"});
}

// A form that cannot be read must give exactly one line, at the form file, and no second "has no
// form" fault at the Display Dialog that names it.
TEST(AuthorChecks, a_faulty_form_is_not_also_a_missing_one) {
    AuthorProject p;
    // A property with nothing after "=", the same text that build_test expects the form reader to
    // reject.
    p.add_file("forms/welcome.dfm", "object Welcome: TForm\n  Left = \nend\n");
    Outcome r = p.build("Display Dialog\n    dialog: welcome\n    result: R\n");
    EXPECT_EQ(r.status, 1);
    // ASSERT rather than EXPECT, so lines[0] is never read from an empty vector.
    ASSERT_EQ(r.lines.size(), 1u);
    // Only the file prefix is checked, leaving the reader's own message free.
    EXPECT_TRUE(r.lines[0].starts_with(p.at("forms/welcome.dfm") + ":")) << r.lines[0];
}

// Without --strict, an unknown statement gives a warning, status 0 and an output folder; with
// --strict the same text is a fault with status 1 and nothing written.
TEST(AuthorChecks, statements_not_carried_out_warn_and_fail_when_strict) {
    AuthorProject p;
    // Nothing specifies what "Create Share" does, so no engine carries it out.
    std::string script = "Create Share\n    parameter-1: Data\n// Create Folder\n    folder: x\n";
    std::string warning = p.at("main.kvs") + ":1: warning: 'Create Share'" + k_not_carried;
    Outcome relaxed = p.build(script);
    EXPECT_EQ(relaxed.status, 0);
    EXPECT_EQ(relaxed.lines, std::vector<std::string>{warning});  // the commented-out one never runs
    EXPECT_TRUE(p.built());
    // This second build of the same object first removes the folder the relaxed build wrote, so
    // built() answers for the strict build alone.
    Outcome strict = p.build(script, "", {"--strict"});
    EXPECT_EQ(strict.status, 1);
    // The strict message is the warning without its " warning:" part.
    EXPECT_EQ(strict.lines, std::vector<std::string>{p.at("main.kvs") + ":1: 'Create Share'" + k_not_carried});
    EXPECT_FALSE(p.built());
}

// Without the native engine chosen, the changes would go to an engine this one lacks: the
// author learns it at build time, at each statement that runs them.
TEST(AuthorChecks, running_changes_without_the_native_engine_warns) {
    AuthorProject p;
    const std::string apply = "Apply Changes\n    result: R\n    install: TRUE\n";
    const std::string warning = p.at("main.kvs") + ":1: warning: 'Apply Changes' would run the changes with the Windows "
                                "Installer engine, which this engine does not carry yet, and answer ERROR: set "
                                "NATIVE_ENGINE to TRUE (\"Set Variable\") before it to install with the native engine";
    EXPECT_EQ(p.build(apply).lines, std::vector<std::string>{warning});
    EXPECT_EQ(p.build("// Set Variable\n    variable: NATIVE_ENGINE\n    value: TRUE\n" + apply).lines.size(), 1u)
        << "a commented-out choice chooses nothing";
    // A real Set Variable naming the variable as $native_engine$, in lower case and between dollar
    // signs, counts as choosing NATIVE_ENGINE and leaves no line at all.
    EXPECT_EQ(p.build("Set Variable\n    variable: $native_engine$\n    value: TRUE\n" + apply).lines,
              std::vector<std::string>{});
}

}  // namespace
}  // namespace kv::builder
