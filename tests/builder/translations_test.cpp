/*
 * Tests translations from .lang files to the built setup. read_translation_file parses '<' source
 * and '>' translation line pairs. A full build of a tiny project is then unpacked from setup.res,
 * and the payload after the engine image in setup.exe is parsed. The tests check the parallel
 * tables the build stores, that the engine's lookups find the built texts, and that the .lang file
 * recovered from setup.exe rebuilds an identical setup.res. Each build runs in a ScratchFolder
 * against an engine folder made by make_engine_dir.
 */
#include "builder/translations.h"

#include "archive/operations.h"
#include "base/text.h"
#include "builder/build_command.h"
#include "builder/decompile_command.h"
#include "builder/builder_fixture.h"
#include "engine/language/translation_tables.h"
#include "script/payload.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv::builder {
namespace {

using namespace testing;

// A UTF-8 byte order mark, '#' lines, CRLF endings and blank lines between pairs are all accepted.
// One blank after '<' or '>' is dropped and the rest kept: "<   spaced  " gives "  spaced  ". A
// repeated identical pair is not a fault and is stored once.
TEST(TranslationFile, pairs_are_read_exactly) {
    std::vector<Diagnostic> errors;
    TranslationFile file = read_translation_file(
        "\xEF\xBB\xBF# German texts\r\n< Hello\r\n> Hallo\r\n\r\n<   spaced  \n>  Leerzeichen \n< Line$NEWLINE$two\n> Zeile$NEWLINE$zwei\n"
        "< Same\n> Gleich\n< Same\n> Gleich\n",
        u"German", "translations/German.lang", errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].text());
    EXPECT_EQ(file.language, u"German");
    std::map<std::u16string, std::u16string> expected = {
        {u"Hello", u"Hallo"}, {u"  spaced  ", u" Leerzeichen "}, {u"Line$NEWLINE$two", u"Zeile$NEWLINE$zwei"}, {u"Same", u"Gleich"}};
    EXPECT_EQ(file.pairs, expected);
}

// A '<' line needs its '>' on the very next line; a blank line or another '<' in between is a
// fault at the '<' line. A second, different translation of the same source faults at the second
// pair.
TEST(TranslationFile, faults_name_their_line) {
    struct Case { std::string text; int line; std::string says; };
    const Case cases[] = {
        {"> Hallo\n", 1, "without a '<' source"},
        {"< Hello\n\n> Hallo\n", 1, "without a '>' translation"},
        {"< Hello\n< World\n> Welt\n", 1, "without a '>' translation"},
        {"< Hello\n", 1, "without a '>' translation"},
        {"Hello = Hallo\n", 1, "expected '< source'"},
        {"< Hi\n> Hallo\n< Hi\n> Servus\n", 3, "already translated differently on line 1"},
    };
    for (const Case& c : cases) {
        std::vector<Diagnostic> errors;
        read_translation_file(c.text, u"German", "translations/German.lang", errors);
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_EQ(errors[0].line, c.line) << c.text;
        EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].text();
    }
}

// A tiny project: a message box with two translated texts, a localization variable, and a
// dialog whose caption and button are translated.
void make_translated_project(const fs::path& dir) {
    // The project file names no translations; the German table comes from translations/German.lang
    // alone.
    put(dir / "setup.kvproj", "title = Tiny\nsource = main.kvs\n");
    // The commented-out MessageBox's caption has no row in the built tables below.
    put(dir / "main.kvs",
        "MessageBox\n    @tag: box\n    caption: Greeting\n    text: Hello\n    icon: 0\n    buttons: 0\n"
        "Localization Variable\n    variable: $FAREWELL$\n    text: Goodbye\n"
        "// MessageBox\n    caption: Never shown\n"
        "Display Dialog\n    @tag: welcome\n    dialog: welcome\n    result: CHOICE\n    modal: TRUE\n");
    // The label's caption has no pair in German.lang, so its German row falls back to the source
    // text.
    put(dir / "forms/welcome.dfm",
        "object Welcome: TForm\n  Caption = 'Welcome'\n  object NextButton: TButton\n    Caption = '&Next'\n  end\n"
        "  object Note: TLabel\n    Caption = 'Untranslated'\n  end\nend\n");
    put(dir / "translations/German.lang",
        "< Greeting\n> Gruß\n< Hello\n> Hallo\n< Goodbye\n> Auf Wiedersehen\n< Welcome\n> Willkommen\n< &Next\n> &Weiter\n");
}

// Each unpacked table file as a list of text lines keyed by its file name, plus the payload parsed
// from setup.exe.
struct Built {
    std::map<std::u16string, std::vector<std::u16string>> tables;
    script::Payload payload;
};

// Builds the project into out/, extracts setup.res into unpacked/ and reads five table files. Then
// it parses the payload that follows the first k_fake_image_end bytes of setup.exe.
Built build_and_unpack(const ScratchFolder& scratch) {
    make_engine_dir(scratch / "engine");
    make_translated_project(scratch / "project");
    std::ostringstream out, err;
    int status = run_build_command({path_text(scratch / "project"), "-o", path_text(scratch / "out"), "--engine-dir",
                                    path_text(scratch / "engine")},
                                   out, err);
    EXPECT_EQ(status, 0) << err.str();
    archive::ExtractOptions options;
    options.destination = (scratch / "unpacked").u16string();
    archive::extract_archive((scratch / "out/setup.res").u16string(), options);
    Built built;
    for (const char* name : {"Tiny.mtx", "translations.Map", "translations.Original", "translations.German", "translations.English"})
        built.tables[from_utf8(name)] = language::text_file_lines(read_file(scratch / "unpacked" / name));
    std::string exe = contents(scratch / "out/setup.exe").substr(k_fake_image_end);
    built.payload = script::parse_payload(std::vector<uint8_t>(exe.begin(), exe.end()));
    EXPECT_FALSE(fs::exists(scratch / "unpacked/German.lang"));  // compiled, not copied
    return built;
}

// The tables line up by row: Tiny.mtx holds the key, Map the form file (empty for script texts),
// Original the source and each language table its text. The MessageBox's second parameter gets the
// key box + "+2", and each control is keyed by its name. The form's own caption is keyed by the
// form file name.
TEST(TranslationTables, the_build_writes_parallel_tables_for_each_language) {
    ScratchFolder scratch;
    Built built = build_and_unpack(scratch);
    const std::u16string box = built.payload.identifiers[0];
    // The key table takes its name from the project title.
    const std::vector<std::u16string> keys = {box, box + u"+2", u"ZORAZIDE$FAREWELL$ZORAZIDE", u"welcome.dfm", u"NextButton", u"Note"};
    EXPECT_EQ(built.tables[u"Tiny.mtx"], keys);
    EXPECT_EQ(built.tables[u"translations.Map"],
              (std::vector<std::u16string>{u"", u"", u"", u"welcome.dfm", u"welcome.dfm", u"welcome.dfm"}));
    const std::vector<std::u16string> sources = {u"Greeting", u"Hello", u"Goodbye", u"Welcome", u"&Next", u"Untranslated"};
    EXPECT_EQ(built.tables[u"translations.Original"], sources);
    EXPECT_EQ(built.tables[u"translations.German"],
              (std::vector<std::u16string>{u"Gruß", u"Hallo", u"Auf Wiedersehen", u"Willkommen", u"&Weiter", u"Untranslated"}));
    // English, the default language, has no .lang file, so its table repeats the sources.
    EXPECT_EQ(built.tables[u"translations.English"], sources);  // the default language, from the sources
}

TEST(TranslationTables, the_engine_finds_the_built_translations) {
    ScratchFolder scratch;
    Built built = build_and_unpack(scratch);
    language::TranslationTables tables{built.tables[u"Tiny.mtx"], built.tables[u"translations.Map"],
                                       built.tables[u"translations.Original"], built.tables[u"translations.German"]};
    script::TVariableManager store;
    script::Variables variables(store);
    const std::u16string box = built.payload.identifiers[0];
    // Statement texts are found by statement identifier and parameter number.
    EXPECT_EQ(language::translate_statement_text(tables, variables, u"Greeting", box, 1), u"Gruß");
    EXPECT_EQ(language::translate_statement_text(tables, variables, u"Hello", box, 2), u"Hallo");
    // The lowercase bare name given to localization_variable_key finds the row stored for
    // $FAREWELL$.
    EXPECT_EQ(language::translate_statement_text(tables, variables, u"Goodbye", language::localization_variable_key(u"farewell"), 1),
              u"Auf Wiedersehen");
    // The lowercase control name finds NextButton, so control lookups ignore case. The form's own
    // caption is looked up with the form file name in the control's place.
    EXPECT_EQ(language::translate_control_text(tables, u"welcome.dfm", u"nextbutton"), u"&Weiter");
    EXPECT_EQ(language::translate_control_text(tables, u"welcome.dfm", u"welcome.dfm"), u"Willkommen");
}

TEST(TranslationTables, decompiling_gives_back_the_lang_files_that_build_the_same_tables) {
    ScratchFolder scratch;
    Built first = build_and_unpack(scratch);
    std::ostringstream out, err;
    // Recovers a project from setup.exe into recovered/.
    ASSERT_EQ(run_decompile_command({path_text(scratch / "out/setup.exe"), "-o", path_text(scratch / "recovered")}, out, err), 0)
        << err.str();
    std::vector<std::string> recovered;
    for (const auto& entry : fs::directory_iterator(scratch / "recovered/translations"))
        recovered.push_back(path_text(entry.path().filename()));
    EXPECT_EQ(recovered, std::vector<std::string>{"German.lang"});  // English, the default, comes from the sources
    std::vector<Diagnostic> errors;
    TranslationFile german = read_translation_file(contents(scratch / "recovered/translations/German.lang"), u"German", "", errors);
    EXPECT_TRUE(errors.empty());
    // Five pairs come back; the label's text was never translated, so it has no pair.
    EXPECT_EQ(german.pairs.size(), 5u);
    EXPECT_EQ(german.pairs[u"&Next"], u"&Weiter");

    ASSERT_EQ(run_build_command({path_text(scratch / "recovered"), "-o", path_text(scratch / "again"), "--engine-dir",
                                 path_text(scratch / "engine")},
                                out, err),
              0)
        << err.str();
    // A build of the recovered project must store byte-identical tables.
    EXPECT_EQ(contents(scratch / "again/setup.res"), contents(scratch / "out/setup.res"));
}

// Each case overwrites one file of a fresh project and expects status 1 with a message naming file
// and line. A ':' in the title is refused because the title names the key file. A hand-written
// translations.German clashes with the table of that name the build stores.
TEST(TranslationTables, faults_of_translated_projects) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    struct Case { std::string file, text, says; };
    const Case cases[] = {
        {"translations/German.lang", "< Hello\n", "translations/German.lang:1: '<' line without"},
        {"setup.kvproj", "title = A: B\nsource = main.kvs\n", "setup.kvproj:1: the title names the translation key file"},
        {"translations/translations.German", "hand-written\n", "would also be stored from"},
    };
    for (const Case& c : cases) {
        fs::path project = scratch / "project";
        // Clears the previous case's change so each case differs from the good project by one
        // file.
        fs::remove_all(project);
        make_translated_project(project);
        put(project / c.file, c.text);
        std::ostringstream out, err;
        int status = run_build_command(
            {path_text(project), "-o", path_text(scratch / "out"), "--engine-dir", path_text(scratch / "engine")}, out, err);
        EXPECT_EQ(status, 1) << c.file;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace kv::builder
