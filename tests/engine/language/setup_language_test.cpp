/*
 * Runs the script interpreter with a SetupLanguage connected through LanguageRun, over language
 * tables held in memory, and checks how the setup's language is chosen and then followed.
 * LanguageRun writes the key, map, source and per-language tables. Its run() installs the language
 * statements, builds the SetupLanguage and gives the interpreter two callbacks: choose_language
 * asks the chooser, and follow_language, when language.follow() reports true, passes that
 * language's engine texts to the running interpreter. The tests cover preselection, silent and
 * maintenance runs, cancelling, translation after a switch, loading each table once, a missing
 * table and shared engine strings.
 */
#include "engine/language/setup_language.h"

#include "base/text.h"
#include "engine/language/language_statements.h"
#include "engine/language/memory_language_files.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <gtest/gtest.h>

namespace kv::language {
namespace {

using script::testing::ScriptFixture;
using script::testing::test_identifier;

// Every file name is appended straight to this folder, which is why it ends in a backslash.
constexpr std::u16string_view k_support = u"C:\\temp\\qor1\\";

// Answers the language choice as told and remembers what it was shown.
class FakeChooser : public LanguageChooser {
public:
    // Keeps the names, the preselected index and the texts it was shown, and counts its calls, so
    // tests can check what the dialog would have displayed.
    std::optional<size_t> choose(const std::vector<std::u16string>& names, size_t preselected,
                                 const LanguageChoiceTexts& texts) override {
        shown_names = names;
        shown_preselected = preselected;
        shown_texts = texts;
        ++calls;
        // With no answer set, the preselected index comes back, as if OK were pressed at once.
        return answer ? answer : std::optional<size_t>(preselected);
    }
    std::optional<size_t> answer;  // nothing: take the preselected item
    std::vector<std::u16string> shown_names;
    size_t shown_preselected = 0;
    LanguageChoiceTexts shown_texts;
    int calls = 0;
};

class CancellingChooser : public LanguageChooser {
public:
    // Returns no choice, as a cancelled dialog does.
    std::optional<size_t> choose(const std::vector<std::u16string>&, size_t, const LanguageChoiceTexts&) override {
        return std::nullopt;
    }
};

// One translatable text of the setup and its translations.
struct Entry {
    std::u16string key, dialog, source;
    std::map<std::u16string, std::u16string> translations;
};

// A run of the interpreter with the setup language connected as the engine connects it.
struct LanguageRun {
    testing::MemoryLanguageFiles files;
    script::testing::RecordingHost host;
    script::TVariableManager store;
    script::Variables variables{store};
    script::StatementHandlers handlers;
    LanguageSettings settings{std::u16string(k_support), u"Test Product", u"setup", std::u16string(k_support) + u"setup.msp",
                              u"English", true, u"English"};
    FakeChooser chooser;
    LanguageChooser* used_chooser = &chooser;
    script::RunResult result;

    // Writes the key, map and source tables and one language table per language named.
    void tables(const std::vector<Entry>& entries, const std::vector<std::u16string>& languages) {
        std::string keys, dialogs, sources;
        std::map<std::u16string, std::string> translated;
        // Each entry adds one CR LF line to every table, so the Nth line of each table belongs to
        // the same text.
        for (const Entry& e : entries) {
            keys += to_utf8(e.key) + "\r\n";
            dialogs += to_utf8(e.dialog) + "\r\n";
            sources += to_utf8(e.source) + "\r\n";
            for (const std::u16string& language : languages) {
                auto found = e.translations.find(language);
                // A language that has no translation for the entry gets the source text on its
                // line.
                translated[language] += to_utf8(found == e.translations.end() ? e.source : found->second) + "\r\n";
            }
        }
        put(u"Test Product.mtx", keys);
        put(u"translations.Map", dialogs);
        put(u"translations.Original", sources);
        for (const std::u16string& language : languages) put(u"translations." + language, translated[language]);
    }
    void put(std::u16string_view name, std::string_view text) { files.put(std::u16string(k_support) + std::u16string(name), text); }

    void run(const ScriptFixture& script, bool silent = true, script::Lines compiler_variables = {}) {
        script::Payload payload = script.payload();
        variables.set_compiler_variables(compiler_variables);
        variables.set_silent(silent);
        add_language_statements(handlers);
        SetupLanguage language(settings, files, variables, EngineStrings());
        // Stays null until the interpreter below is built, so follow_language checks it before
        // using it.
        script::Interpreter* running = nullptr;
        script::InterpreterServices services{host, handlers, nullptr, &language, {}, {}, EngineStrings().engine_text()};
        services.choose_language = [&] { return language.choose(used_chooser); };
        services.follow_language = [&] {
            // Only when follow() reports true are the language's engine strings pushed in, so
            // later error texts and captions use them.
            if (language.follow() && running) running->set_engine_text(language.strings().engine_text());
        };
        script::Interpreter interpreter(payload, variables, services);
        running = &interpreter;
        result = interpreter.run();
    }
    std::string get(std::u16string_view name) { return to_utf8(store.get(name)); }
};

TEST(SetupLanguage, the_choice_preselects_the_users_language_then_the_default_then_the_first) {
    struct Case {
        const char* what;
        std::vector<std::u16string> languages;
        std::u16string user, default_language;
        size_t preselected;
    };
    // In the second case the French user has no table, so the default German at index 1 is
    // preselected; in the third neither has a table, so index 0 is taken.
    const Case cases[] = {
        {"German user", {u"English", u"German"}, u"German", u"English", 1},
        {"French user: the default", {u"English", u"German"}, u"French", u"German", 1},
        {"default without a table: the first", {u"English", u"German"}, u"French", u"Italian", 0},
        {"names compare without case", {u"English", u"German"}, u"GERMAN", u"English", 1},
    };
    for (const Case& c : cases) {
        LanguageRun run;
        run.settings.user_language = c.user;
        run.settings.default_language = c.default_language;
        run.tables({}, c.languages);
        run.run(ScriptFixture().add(u"Comment"), false);
        EXPECT_EQ(run.chooser.calls, 1) << c.what;
        EXPECT_EQ(run.chooser.shown_names, c.languages) << c.what;  // translations.Map and .Original are not offered
        EXPECT_EQ(run.chooser.shown_preselected, c.preselected) << c.what;
        // The fake chooser answers with the preselected item, and that language ends up in
        // LANGUAGE.
        EXPECT_EQ(run.store.get(u"LANGUAGE"), c.languages[c.preselected]) << c.what;
    }
}

TEST(SetupLanguage, silent_runs_take_the_preselected_language_without_asking) {
    LanguageRun run;
    run.settings.user_language = u"German";
    run.tables({}, {u"English", u"German"});
    run.run(ScriptFixture().add(u"Comment"), true);
    EXPECT_EQ(run.chooser.calls, 0);
    EXPECT_EQ(run.get(u"LANGUAGE"), "German");
}

TEST(SetupLanguage, the_users_choice_and_the_texts_it_is_asked_with) {
    LanguageRun run;
    run.chooser.answer = 0;
    run.tables({}, {u"English", u"German"});
    run.run(ScriptFixture().add(u"Comment"), false);
    EXPECT_EQ(run.get(u"LANGUAGE"), "English");
    EXPECT_EQ(to_utf8(run.chooser.shown_texts.caption), "Select Setup Language");
    EXPECT_EQ(to_utf8(run.chooser.shown_texts.prompt), "Please select the language to use during the installation:");
    EXPECT_EQ(to_utf8(run.chooser.shown_texts.ok), "&OK");
    EXPECT_EQ(to_utf8(run.chooser.shown_texts.cancel), "&Cancel");
}

TEST(SetupLanguage, cancelling_the_choice_ends_the_setup_before_its_first_statement) {
    LanguageRun run;
    CancellingChooser cancelling;
    run.used_chooser = &cancelling;
    run.tables({}, {u"English", u"German"});
    run.run(ScriptFixture().add(u"Set Variable", {u"RAN", u"TRUE"}).add(u"Terminate with Exit Code", {u"3"}), false);
    // Cancelling ends the run as Finished with exit code 0 before its first statement, so RAN is
    // never set and exit code 3 is never reached.
    EXPECT_EQ(run.result.end, script::RunEnd::Finished);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_FALSE(run.store.contains(u"RAN"));
}

TEST(SetupLanguage, without_the_dialog_the_default_language_is_taken_when_it_has_a_table) {
    struct Case { const char* what; std::vector<std::u16string> languages; bool key_table; std::string expected; };
    // With offer_language off no dialog is shown: LANGUAGE becomes the default only when it has a
    // table, and stays empty otherwise or when the key table is missing.
    const Case cases[] = {
        {"default has a table", {u"German", u"English"}, true, "English"},
        {"default has none", {u"German"}, true, ""},
        {"no key table: nothing offered", {u"German", u"English"}, false, ""},
    };
    for (const Case& c : cases) {
        LanguageRun run;
        run.settings.offer_language = false;
        run.tables({}, c.languages);
        if (!c.key_table) run.files.files.erase(std::u16string(k_support) + u"Test Product.mtx");
        run.run(ScriptFixture().add(u"Comment"), false);
        EXPECT_EQ(run.chooser.calls, 0) << c.what;
        EXPECT_EQ(run.get(u"LANGUAGE"), c.expected) << c.what;
    }
}

TEST(SetupLanguage, only_the_file_name_decides_what_is_a_shared_file) {
    LanguageRun run;
    run.settings.support_folder = u"C:\\Users\\shared\\temp\\qor1\\";
    // These files are put directly because this folder differs from k_support, which put() uses.
    run.files.put(u"C:\\Users\\shared\\temp\\qor1\\Test Product.mtx", "");
    for (auto name : {u"translations.Map", u"translations.Original", u"translations.German", u"translations.shared-German"})
        run.files.put(u"C:\\Users\\shared\\temp\\qor1\\" + std::u16string(name), "");
    run.run(ScriptFixture().add(u"Comment"), false);
    // Only German is offered: Map, Original and the shared- file are all left out, even though the
    // folder's own path contains "shared".
    EXPECT_EQ(run.chooser.shown_names, std::vector<std::u16string>{u"German"});
}

TEST(SetupLanguage, maintenance_and_patch_runs_take_the_remembered_language) {
    struct Case { const char* what; bool maintenance, patch; std::string remembered, expected; };
    // The remembered language comes from setup.lan in the ENGINECACHE folder, and the patch case
    // adds setup.msp to the support folder. A byte order mark and a lower-case name are still
    // accepted, and nothing remembered, or a language with no table, gives English.
    const Case cases[] = {
        {"maintenance", true, false, "German\r\n", "German"},
        {"patch", false, true, "\xEF\xBB\xBFgerman", "German"},
        {"nothing remembered", true, false, "", "English"},
        {"remembered language no longer built", true, false, "French\r\n", "English"},
    };
    for (const Case& c : cases) {
        LanguageRun run;
        run.tables({}, {u"English", u"German"});
        if (!c.remembered.empty()) run.files.put(u"C:\\cache\\{REV}\\setup.lan", c.remembered);
        if (c.patch) run.put(u"setup.msp", "patch");
        // The bootstrap has set these before the language is chosen.
        run.store.add(u"MAINTENANCE", bool_text(c.maintenance));
        run.store.add(u"ENGINECACHE", u"C:\\cache\\{REV}\\");
        // choose is called directly, with no interpreter, and the chooser must never be asked.
        SetupLanguage language(run.settings, run.files, run.variables, EngineStrings());
        ASSERT_TRUE(language.choose(&run.chooser));
        EXPECT_EQ(run.chooser.calls, 0) << c.what;
        EXPECT_EQ(run.get(u"LANGUAGE"), c.expected) << c.what;
    }
}

// Statement 0 sets A, statement 2 sets B, statement 3 is a localization variable; statement 1
// switches the language in between.
ScriptFixture switching_script() {
    ScriptFixture script;
    script.add(u"Set Variable", {u"A", u"Hello"});
    script.add(u"Set Variable", {u"LANGUAGE", u"German"});
    script.add(u"Set Variable", {u"B", u"Hello"});
    script.add(u"Localization Variable", {u"$C$", u"Good day"});
    return script;
}

// The first two keys are the test identifiers of statements 0 and 2, and the third is
// localization_variable_key of C, so each text lines up with its statement.
std::vector<Entry> switching_entries() {
    return {{test_identifier(0), u"", u"Hello", {{u"German", u"Hallo"}}},
            {test_identifier(2), u"", u"Hello", {{u"German", u"Hallo"}}},
            {localization_variable_key(u"C"), u"", u"Good day", {{u"German", u"Guten Tag"}}}};
}

TEST(SetupLanguage, texts_are_translated_once_LANGUAGE_switches) {
    struct Case { const char* mode; std::string a, b, c; };
    // Statement 0 runs before LANGUAGE becomes German, so A stays Hello in both modes; with
    // LOCMODE set to VARSONLY only C is translated and B stays Hello.
    const Case cases[] = {
        {nullptr, "Hello", "Hallo", "Guten Tag"},
        {"VARSONLY", "Hello", "Hello", "Guten Tag"},  // only localization variables
    };
    for (const Case& c : cases) {
        LanguageRun run;
        run.settings.offer_language = false;
        run.tables(switching_entries(), {u"English", u"German"});
        script::Lines compiler;
        if (c.mode) compiler = {u"LOCMODE", from_utf8(c.mode)};
        run.run(switching_script(), true, compiler);
        ASSERT_EQ(run.result.end, script::RunEnd::Finished);
        EXPECT_EQ(run.get(u"A"), c.a);
        EXPECT_EQ(run.get(u"B"), c.b);
        EXPECT_EQ(run.get(u"C"), c.c);
    }
}

TEST(SetupLanguage, tables_load_once_per_language_and_an_empty_LANGUAGE_switches_translation_off) {
    LanguageRun run;
    run.settings.offer_language = false;
    run.tables(switching_entries(), {u"English", u"German"});
    ScriptFixture script = switching_script();
    script.add(u"Set Variable", {u"LANGUAGE", u"German"});  // the same again: no reload
    script.add(u"Set Variable", {u"LANGUAGE", u""});
    script.add(u"Localization Variable", {u"C", u"Good day"});  // statement 6: its key is the variable's
    run.run(script);
    // Once LANGUAGE is emptied, statement 6 keeps its source text.
    EXPECT_EQ(run.get(u"C"), "Good day");
    // Each language table is read once although LANGUAGE is set to German twice, while the key
    // table is expected to be read twice.
    EXPECT_EQ(run.files.reads[std::u16string(k_support) + u"translations.German"], 1);
    EXPECT_EQ(run.files.reads[std::u16string(k_support) + u"translations.English"], 1);
    EXPECT_EQ(run.files.reads[std::u16string(k_support) + u"Test Product.mtx"], 2);
}

TEST(SetupLanguage, a_language_without_tables_fails_the_statement_about_to_run) {
    LanguageRun run;
    run.settings.offer_language = false;
    run.tables(switching_entries(), {u"English"});
    run.run(switching_script(), false);
    // Switching to German with no German table fails the statement about to run: A was set before
    // it, B never is, and the single error names the missing file.
    EXPECT_EQ(run.result.end, script::RunEnd::RuntimeError);
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_NE(run.host.errors[0].text.find(u"translations.German"), std::u16string::npos);
    EXPECT_EQ(run.get(u"A"), "Hello");
    EXPECT_FALSE(run.store.contains(u"B"));
}

TEST(SetupLanguage, shared_engine_strings_of_the_language_replace_the_engines_texts) {
    LanguageRun run;
    run.settings.offer_language = false;
    run.tables(switching_entries(), {u"English", u"German"});
    // The first shipped translation is written as a shared strings file with no sections, and the
    // checks below expect German texts from it.
    run.put(u"shared.translations.German", write_language_strings_file(shipped_translations().front().second, {}));
    ScriptFixture script = switching_script();
    // A non-numeric exit code raises a runtime error, whose message prefix and caption then show
    // the German engine strings.
    script.add(u"Terminate with Exit Code", {u"not a number"});
    run.run(script, false);
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_TRUE(run.host.errors[0].text.starts_with(u"Laufzeitfehler im Setup-Skript:")) << to_utf8(run.host.errors[0].text);
    EXPECT_EQ(to_utf8(run.host.errors[0].caption), "Test Product - Korvane-Assistent");
}

}  // namespace
}  // namespace kv::language
