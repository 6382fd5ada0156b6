/*
 * Implements the two lookups over the parallel translation tables. The control lookup walks the
 * key table and pairs each line with the same line of the map table; the statement lookup finds
 * the key's line and steps slot - 1 lines below it, checking the translation mode first. A table
 * shorter than the key table gives no entry for the missing lines instead of being read past its
 * end.
 */
#include "engine/language/translation_tables.h"

#include "base/text.h"

namespace kv::language {

namespace {

constexpr std::u16string_view k_key_open = u"ZORAZIDE$";
constexpr std::u16string_view k_key_close = u"$ZORAZIDE";

// The line of a table, or nothing when the table is shorter (tables of a damaged or
// hand-edited setup need not be parallel).
const std::u16string* line_of(const std::vector<std::u16string>& table, size_t i) {
    return i < table.size() ? &table[i] : nullptr;
}

}  // namespace

std::u16string localization_variable_key(std::u16string_view variable) {
    return std::u16string(k_key_open) + std::u16string(variable) + std::u16string(k_key_close);
}

bool is_localization_variable_key(std::u16string_view key) {
    // Both markers only have to occur somewhere in the key; their order and positions are not
    // checked.
    return key.find(k_key_open) != std::u16string_view::npos && key.find(k_key_close) != std::u16string_view::npos;
}

std::vector<std::u16string> text_file_lines(std::span<const uint8_t> bytes) {
    return utf8_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::u16string> translate_control_text(const TranslationTables& tables, std::u16string_view dialog,
                                                      std::u16string_view control) {
    // The first line whose dialog and key both match decides, even when its translation line is
    // missing, so a later duplicate entry is never reached.
    for (size_t i = 0; i < tables.keys.size(); ++i) {
        const std::u16string* map = line_of(tables.dialogs, i);
        if (map && equals_ignore_case(*map, dialog) && equals_ignore_case(tables.keys[i], control)) {
            if (const std::u16string* translation = line_of(tables.translations, i)) return *translation;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::u16string translation_mode(const script::Variables& variables) {
    constexpr std::u16string_view reference = u"#LOCMODE#";
    std::u16string mode = variables.expand_compiler_variables(reference);
    // Expansion that leaves the reference unchanged means the setup defines no mode, which falls
    // back to NEWONLY.
    return mode == reference ? std::u16string(u"NEWONLY") : mode;
}

std::u16string translate_statement_text(const TranslationTables& tables, const script::Variables& variables,
                                        std::u16string_view text, std::u16string_view key, int slot) {
    std::u16string unchanged(text);
    std::u16string mode = translation_mode(variables);
    if (equals_ignore_case(mode, u"VARSONLY") && !is_localization_variable_key(key)) return unchanged;
    // A slot below 1 would point above the key's own line, so the text stays as it is.
    if (slot < 1) return unchanged;
    for (size_t i = 0; i < tables.keys.size(); ++i) {
        if (!equals_ignore_case(tables.keys[i], key)) continue;
        size_t entry = i + size_t(slot) - 1;
        const std::u16string* source = line_of(tables.sources, entry);
        const std::u16string* translation = line_of(tables.translations, entry);
        if (!translation) return unchanged;
        // A text the script changed since it was written is not the text that was translated.
        if (equals_ignore_case(mode, u"NEWONLY") && (!source || *source != text)) return unchanged;
        return variables.expand_compiler_variables(*translation);
    }
    return unchanged;
}

}  // namespace kv::language
