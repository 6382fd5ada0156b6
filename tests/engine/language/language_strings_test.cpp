/*
 * Checks the engine's numbered interface strings: the built-in English texts, reading a language
 * strings file made of a default block followed by named sections, and writing such a file. Most
 * tests write a file with write_language_strings_file and load its bytes with load_engine_strings,
 * so the writer and the reader are checked against each other. Marked blocks make every loaded
 * line show which block it came from. A block cut short, a line break inside a text and a block of
 * the wrong length are each checked as failures.
 */
#include "engine/language/language_strings.h"

#include "base/numbers.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace kv::language {
namespace {

using enum EngineString;

// Copies each char into one byte, with no conversion, giving the byte vector that
// load_engine_strings takes.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A block whose every line names its language and number, so a test sees where a text came from.
EngineStrings marked(std::u16string_view language) {
    std::vector<std::u16string> lines;
    // Lines are numbered from 1, so for i = 5 the German block's line reads "German 5".
    for (int i = 1; i <= k_engine_string_count; ++i) lines.push_back(std::u16string(language) + u" " + to_text(i));
    return EngineStrings(lines);
}

TEST(EngineStrings, built_in_texts_sit_on_their_lines) {
    EngineStrings strings;
    EXPECT_EQ(to_utf8(strings[ScriptRuntimeError]), "Runtime error in setup script:");
    EXPECT_EQ(to_utf8(strings[LanguageCaption]), "Select Setup Language");
    EXPECT_EQ(to_utf8(strings[LanguagePrompt]), "Please select the language to use during the installation:");
    EXPECT_EQ(to_utf8(strings[Ok]), "&OK");
    EXPECT_EQ(to_utf8(strings[Cancel]), "&Cancel");
    EXPECT_EQ(to_utf8(strings[Megabytes]), "MB");
    EXPECT_EQ(to_utf8(strings[LightDownloadCaption]), "");
    EXPECT_EQ(to_utf8(strings[AcceptRanges]), "Accept ranges");
    EXPECT_EQ(to_utf8(strings[FlashUnavailable]), "Unable to play Flash movie");
    EXPECT_EQ(to_utf8(strings[NoVersionInformation]), "<no version information>");
    for (int unused = 91; unused <= 111; ++unused) EXPECT_EQ(strings.line(unused), u"") << unused;
}

TEST(EngineStrings, the_section_of_the_users_language_is_taken) {
    std::string file = write_language_strings_file(marked(u"Default"), {{u"German", marked(u"German")}, {u"French", marked(u"French")}});
    struct Case { std::u16string_view user; std::u16string_view section; std::string first_line; };
    const Case cases[] = {
        {u"German", u"German", "German 1"},
        {u"FRENCH", u"French", "French 1"},
        // No section for English: the file's defaults, not the last section read.
        {u"English", u"", "Default 1"},
        {u"", u"", "Default 1"},
    };
    // The user's language matches a section name without regard to case, as the FRENCH case shows;
    // an empty section in the result means the file's defaults were kept.
    for (const Case& c : cases) {
        LoadedStrings loaded = load_engine_strings(bytes(file), c.user);
        EXPECT_EQ(to_utf8(loaded.strings.line(1)), c.first_line) << to_utf8(c.user);
        EXPECT_EQ(loaded.section, c.section);
        EXPECT_EQ(loaded.strings.line(126).substr(loaded.strings.line(126).size() - 3), u"126");
        EXPECT_EQ(loaded.error, "");
    }
}

TEST(EngineStrings, byte_order_mark_and_bare_line_feeds_are_read) {
    std::string file = write_language_strings_file(EngineStrings(), {{u"German", marked(u"Deutsch")}});
    // Every carriage return is dropped so that lines end in bare line feeds, and the reader must
    // still split out the same lines.
    std::string unix_file;
    for (char c : file)
        if (c != '\r') unix_file += c;
    LoadedStrings loaded = load_engine_strings(bytes("\xEF\xBB\xBF" + unix_file), u"german");
    EXPECT_EQ(loaded.strings, marked(u"Deutsch"));
    EXPECT_EQ(loaded.error, "");
}

TEST(EngineStrings, a_block_that_ends_early_is_not_used) {
    std::string whole = write_language_strings_file(marked(u"Default"), {{u"German", marked(u"German")}});
    // Each pass moves just past the next line feed, so cut(100) keeps exactly the first 100 lines
    // of the written file.
    auto cut = [&](size_t lines) {
        size_t at = 0;
        for (size_t i = 0; i < lines; ++i) at = whole.find('\n', at) + 1;
        return bytes(whole.substr(0, at));
    };
    // The first block ends early: the built-in texts stay.
    LoadedStrings first = load_engine_strings(cut(100), u"German");
    EXPECT_EQ(first.strings, EngineStrings());
    EXPECT_NE(first.error.find("ends at line 100"), std::string::npos) << first.error;
    // The user's section ends early: the file's defaults stay, not half a German block.
    LoadedStrings section = load_engine_strings(cut(126 + 1 + 50), u"German");
    EXPECT_EQ(section.strings, marked(u"Default"));
    EXPECT_EQ(section.section, u"");
    EXPECT_NE(section.error.find("starts at line 128"), std::string::npos) << section.error;
    // An empty file also leaves the built-in texts.
    EXPECT_EQ(load_engine_strings({}, u"German").strings, EngineStrings());
    // A shared strings file that breaks in its first block keeps the strings loaded before it.
    EXPECT_EQ(load_engine_strings(cut(100), u"German", marked(u"Loaded")).strings, marked(u"Loaded"));
}

TEST(EngineStrings, shipped_german_section_is_what_a_german_user_reads) {
    std::string file = write_language_strings_file(EngineStrings(), shipped_translations());
    EngineStrings german = load_engine_strings(bytes(file), u"German").strings;
    EXPECT_EQ(to_utf8(german[LanguageCaption]), "Setup-Sprache auswählen");
    EXPECT_EQ(to_utf8(german[Cancel]), "&Abbrechen");
    script::EngineText text = german.engine_text();
    EXPECT_EQ(to_utf8(text.runtime_error_prefix), "Laufzeitfehler im Setup-Skript:");
    EXPECT_EQ(to_utf8(text.cancelled), "Setup abgebrochen");
    EXPECT_EQ(to_utf8(script::wizard_caption(u"Hello", false, text)), "Hello - Korvane-Assistent");
    EXPECT_EQ(to_utf8(script::wizard_caption(u"Hello", false, EngineStrings().engine_text())), "Hello - Korvane Wizard");
    for (int unused = 91; unused <= 111; ++unused) EXPECT_EQ(german.line(unused), u"") << unused;
}

TEST(EngineStrings, texts_with_line_breaks_cannot_be_written) {
    EngineStrings defaults;
    std::vector<std::u16string> lines(defaults.lines().begin(), defaults.lines().end());
    lines[39] = u"Are you sure?\r\nReally?";
    EXPECT_THROW(write_language_strings_file(EngineStrings(lines), {}), std::invalid_argument);
    EXPECT_THROW(write_language_strings_file(EngineStrings(), {{u"Ger\nman", EngineStrings()}}), std::invalid_argument);
    // A block needs the full count of lines, so 125 empty lines are too few and the constructor
    // throws.
    EXPECT_THROW(EngineStrings(std::vector<std::u16string>(125)), std::invalid_argument);
}

}  // namespace
}  // namespace kv::language
