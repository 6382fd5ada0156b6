/*
 * Checks how translation tables answer lookups. For script statements, `translate_statement_text`
 * picks a row by key and slot and reads the `#LOCMODE#` compiler variable to choose between the
 * text as given and the translation, expanding `#…#` compiler variables in it. For dialogs,
 * `translate_control_text` matches the dialog and control names in any case. `text_file_lines`
 * turns the bytes of a UTF-8 table file into lines.
 */
#include "engine/language/translation_tables.h"

#include "base/text.h"

#include <gtest/gtest.h>

namespace kv::language {
namespace {

// Row 0's key. Slot 1 of this key reads row 0 and slot 2 reads row 1, whose key is empty.
constexpr std::u16string_view k_statement = u"{00000000-0000-4000-8000-000000000007}";

// The four vectors run in parallel, so row i is made of `keys[i]`, `dialogs[i]`, `sources[i]` and
// `translations[i]`. Each test builds a fresh copy and may change it.
TranslationTables tables() {
    TranslationTables t;
    // A statement with two translatable slots, a localization variable and a dialog's button.
    t.keys = {std::u16string(k_statement), u"", localization_variable_key(u"GREETING"), u"Next"};
    // Only the button row names a dialog; statement and variable rows leave it empty.
    t.dialogs = {u"", u"", u"", u"welcome.dfm"};
    t.sources = {u"Hello", u"World", u"Good day", u"&Next"};
    t.translations = {u"Hallo", u"Welt", u"Guten Tag, #PRODUCT#", u"&Weiter"};
    return t;
}

TEST(TranslationTables, statement_text_in_each_mode) {
    struct Case {
        const char* mode;  // nullptr: "#LOCMODE#" is not defined
        std::u16string_view text, key;
        // Counted from 1. Slot 0, or a slot that runs past the last row, returns the text
        // unchanged.
        int slot;
        std::u16string_view expected;
    };
    // Built from lower case, yet the VarsOnly case below still finds the row stored under
    // "GREETING".
    const std::u16string variable_key = localization_variable_key(u"greeting");
    const Case cases[] = {
        {nullptr, u"Hello", k_statement, 1, u"Hallo"},
        {nullptr, u"World", k_statement, 2, u"Welt"},
        {nullptr, u"Hello!", k_statement, 1, u"Hello!"},        // changed by the script: not what was translated
        {nullptr, u"hello", k_statement, 1, u"hello"},          // the comparison counts case
        {"NEWONLY", u"Hello!", k_statement, 1, u"Hello!"},
        {"newonly", u"Hello", k_statement, 1, u"Hallo"},
        {"ALWAYS", u"Hello!", k_statement, 1, u"Hallo"},         // any other mode translates changed texts too
        {"", u"Hello!", k_statement, 1, u"Hallo"},
        {"VARSONLY", u"Hello", k_statement, 1, u"Hello"},        // statements are left alone
        {"VarsOnly", u"Good day", variable_key, 1, u"Guten Tag, Hello"},  // compiler variables expanded
        {nullptr, u"Hello", u"{00000000-0000-4000-8000-000000000007}", 1, u"Hallo"},
        {nullptr, u"Hello", u"{00000000-0000-4000-8000-00000000000F}", 1, u"Hello"},  // no entry
        {nullptr, u"Hello", k_statement, 0, u"Hello"},
        {"ALWAYS", u"Hello", k_statement, 9, u"Hello"},          // past the end of the tables
    };
    // Each case gets its own variable store, so a mode set by one case cannot carry into the next.
    for (const Case& c : cases) {
        script::TVariableManager store;
        script::Variables variables(store);
        // Pairs of name and value. `PRODUCT` fills `#PRODUCT#` in the variable's translation,
        // giving "Guten Tag, Hello".
        script::Lines compiler{u"PRODUCT", u"Hello"};
        // The `LOCMODE` pair is added only when the case names a mode, so the nullptr cases test
        // the undefined mode.
        if (c.mode) compiler.insert(compiler.end(), {u"LOCMODE", from_utf8(c.mode)});
        variables.set_compiler_variables(compiler);
        // Compared as UTF-8, so gtest prints a failing case readably.
        EXPECT_EQ(to_utf8(translate_statement_text(tables(), variables, c.text, c.key, c.slot)), to_utf8(c.expected))
            << (c.mode ? c.mode : "undefined") << " " << to_utf8(c.text) << " slot " << c.slot;
    }
}

TEST(TranslationTables, control_text_by_dialog_and_control) {
    // Both "WELCOME.DFM" and "next" differ in case from the table, yet the row is found.
    EXPECT_EQ(translate_control_text(tables(), u"WELCOME.DFM", u"next"), u"&Weiter");
    EXPECT_EQ(translate_control_text(tables(), u"license.dfm", u"Next"), std::nullopt);
    EXPECT_EQ(translate_control_text(tables(), u"welcome.dfm", u"Back"), std::nullopt);
    TranslationTables short_language = tables();
    short_language.translations.resize(2);  // a damaged table: no entry rather than a wrong one
    // Row 3 exists in `keys`, but `translations` now has only 2 entries.
    EXPECT_EQ(translate_control_text(short_language, u"welcome.dfm", u"Next"), std::nullopt);
}

TEST(TranslationTables, table_files_are_utf8_lines) {
    // A leading byte order mark, CRLF and bare LF breaks, an empty line in the middle and a last
    // line with no break.
    std::string text = "\xEF\xBB\xBF" "Gr\xC3\xBC\xC3\x9F" "e\r\n\r\nzwei\nletzte";
    auto lines = text_file_lines({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Grüße", u"", u"zwei", u"letzte"}));
    std::string ends_with_break = "eins\r\n";
    // A break at the very end adds no empty last line, so this gives 1, not 2.
    EXPECT_EQ(text_file_lines({reinterpret_cast<const uint8_t*>(ends_with_break.data()), ends_with_break.size()}).size(), 1u);
    // Empty input gives no lines, not one empty line.
    EXPECT_TRUE(text_file_lines({}).empty());
}

}  // namespace
}  // namespace kv::language
