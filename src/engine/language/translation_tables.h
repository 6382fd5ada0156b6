// The setup's translation tables in the support folder, and the two lookups over them.
//
// Four parallel files, line i of each belonging to the same entry: the key table (the base
// title followed by ".mtx"), the map table "translations.Map" (the dialog of a control entry),
// the source table "translations.Original" (the text as the author wrote it) and one language
// table per language, "translations.<language>". A key is a control name, a statement
// identifier (the entry of the statement's k-th translatable parameter lies k - 1 lines below
// it) or a localization-variable key (see localization_variable_key).
#pragma once

#include "script/variables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::language {

inline constexpr std::u16string_view k_map_table = u"translations.Map";
inline constexpr std::u16string_view k_source_table = u"translations.Original";
inline constexpr std::u16string_view k_language_table_prefix = u"translations.";
inline constexpr std::u16string_view k_shared_strings_prefix = u"shared.translations.";

inline std::u16string key_table_name(std::u16string_view base_title) { return std::u16string(base_title) + u".mtx"; }
inline std::u16string language_table_name(std::u16string_view language) {
    return std::u16string(k_language_table_prefix) + std::u16string(language);
}
// The key under which "Localization Variable" finds the text of a variable.
std::u16string localization_variable_key(std::u16string_view variable);
bool is_localization_variable_key(std::u16string_view key);

struct TranslationTables {
    std::vector<std::u16string> keys, dialogs, sources, translations;
};

// A text file's lines: UTF-8, a byte-order mark skipped, CR LF or LF endings, no entry after a
// final line break.
std::vector<std::u16string> text_file_lines(std::span<const uint8_t> bytes);

// The translation of a dialog's control (the dialog's own caption uses the dialog name as the
// control name), or nothing when the tables have no entry for it.
std::optional<std::u16string> translate_control_text(const TranslationTables& tables, std::u16string_view dialog,
                                                      std::u16string_view control);

// The translation mode of a setup: "#LOCMODE#" after compiler-variable expansion, "NEWONLY"
// when the setup does not define it. NEWONLY translates a text only while it is still the
// text the author wrote; VARSONLY translates "Localization Variable" texts only; any other
// mode translates every text that has an entry.
std::u16string translation_mode(const script::Variables& variables);

// The translation of `text`, the `slot`-th translatable text under `key` (slots count from 1);
// `text` itself when the mode or the tables give none. Translations may use compiler variables.
std::u16string translate_statement_text(const TranslationTables& tables, const script::Variables& variables,
                                        std::u16string_view text, std::u16string_view key, int slot);

}  // namespace kv::language
