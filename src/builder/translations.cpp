/*
 * Turns the project's .lang files and the script's and forms' translatable texts into the engine's
 * line-aligned translation tables, and back again. read_translation_file parses one file into
 * source-to-translation pairs. add_statement_entries and dialog_texts gather one entry per
 * translatable text, and translation_tables writes one line per entry into the key, map, source
 * and language tables, so line n of every table describes the same text. write_translation_file
 * prints pairs in the format read_translation_file accepts, and recover_translation_files inverts
 * translation_tables, keeping its result only when rebuilding from it reproduces the given tables
 * exactly.
 */
#include "builder/translations.h"

#include "base/numbers.h"
#include "base/text.h"
#include "engine/language/translation_tables.h"
#include "script/catalogue.h"
#include "script/variables.h"

#include <optional>

namespace kv::builder {

namespace {

// The text after a one-character marker and its one blank of layout.
std::u16string marked_text(std::string_view line) {
    // Drops the marker, then at most one blank, so "<  x" keeps " x"; write_translation_file puts
    // back exactly one blank, which lets leading blanks of a text survive the round trip.
    line.remove_prefix(1);
    if (line.starts_with(' ')) line.remove_prefix(1);
    return from_utf8(line);
}

// One row of every table: key goes to the key table, dialog to the map table (empty for script
// texts), and source to the source table and, where untranslated, the language tables.
struct Entry {
    std::u16string key, dialog, source;
};

// A statement's translatable texts under its identifier, in slot order; a "Localization
// Variable" text under the key of its variable, which is how the engine looks it up.
void add_statement_entries(const script::Payload& payload, std::vector<Entry>& entries) {
    script::ParameterSource parameters(payload.parameters);
    for (size_t i = 0; i < payload.statement_count(); ++i) {
        const script::StatementInfo* info = script::find_statement(payload.names[i]);
        // Statements the catalogue does not know, and those whose mark is "C", give no entries.
        if (!info || payload.marks[i] == u"C") continue;
        const std::u16string& id = payload.identifiers[i];
        if (info->build == script::BuildRole::TextByVariable) {
            // The first parameter names the variable, possibly as a reference; when stripping
            // leaves nothing, the written text itself is the name, and an empty parameter gives no
            // entry. The second parameter is the text.
            std::u16string written = parameters.get_or_empty(id, 1);
            std::u16string name = script::strip_reference(written);
            if (name.empty()) name = written;
            if (!name.empty()) entries.push_back({language::localization_variable_key(name), u"", parameters.get_or_empty(id, 2)});
            continue;
        }
        std::vector<std::u16string> texts;
        bool any = false;
        // Only translatable slots are collected, so k below counts translatable texts, not
        // parameter positions: with slots 1 and 3 translatable, parameter 3's text gets the key id
        // + "+2".
        for (size_t p = 1; p <= info->slots.size(); ++p) {
            if (!info->slots[p - 1].translatable) continue;
            texts.push_back(parameters.get_or_empty(id, int(p)));
            any = any || !texts.back().empty();
        }
        // A statement whose translatable texts are all empty gives no entries; once one is
        // non-empty the empty ones are kept too, so each key keeps its position.
        if (!any) continue;
        for (size_t k = 0; k < texts.size(); ++k)
            entries.push_back({k == 0 ? id : id + u"+" + to_text(int64_t(k + 1)), u"", texts[k]});
    }
}

// One CRLF-ended line per entry holding the chosen field, so every table built from the same
// entries has the same line count and order.
std::string table_text(const std::vector<Entry>& entries, std::u16string Entry::*field) {
    std::string text;
    for (const Entry& e : entries) text += to_utf8(e.*field) + "\r\n";
    return text;
}

}  // namespace

TranslationFile read_translation_file(std::string_view text, std::u16string language, const std::string& shown,
                                      std::vector<Diagnostic>& errors) {
    TranslationFile file{std::move(language), {}};
    // Keeps the line where each source was first translated, for the duplicate message.
    std::map<std::u16string, int> first_line;
    // A UTF-8 byte order mark is skipped so it does not hide the first line's marker.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::optional<std::pair<std::u16string, int>> source;  // waiting for its translation
    int number = 0;
    // Splits on LF and drops one trailing CR, so LF and CRLF files read alike; number is the
    // 1-based line number.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A pending '<' must be followed directly by '>'; otherwise it is reported at its own line
        // and dropped, and the current line is still read, so a second '<' starts a new pair.
        if (source && !line.starts_with('>')) {
            errors.push_back({shown, source->second, "'<' line without a '>' translation on the next line"});
            source.reset();
        }
        if (line.starts_with('<')) {
            source = {marked_text(line), number};
        } else if (line.starts_with('>')) {
            if (!source) {
                errors.push_back({shown, number, "'>' translation without a '<' source line before it"});
                continue;
            }
            std::u16string translation = marked_text(line);
            // emplace keeps the first translation: a pair repeated identically is accepted, while
            // a different translation is reported and ignored.
            auto [known, added] = file.pairs.emplace(source->first, translation);
            if (!added && known->second != translation)
                errors.push_back({shown, source->second, "this source text is already translated differently on line " +
                                                             std::to_string(first_line[source->first])});
            first_line.emplace(source->first, source->second);
            source.reset();
        } else if (!line.empty() && !line.starts_with('#') && line.find_first_not_of(" \t") != std::string_view::npos) {
            errors.push_back({shown, number, "expected '< source', '> translation' or a '#' comment"});
        }
    }
    // A '<' on the last line never met its '>'.
    if (source) errors.push_back({shown, source->second, "'<' line without a '>' translation on the next line"});
    return file;
}

std::vector<DialogText> dialog_texts(const forms::Component& form, std::u16string_view dialog) {
    std::vector<DialogText> texts;
    // A recursive lambda that receives itself as self; it visits the form depth-first in children
    // order, keying the root's texts by the dialog name and each descendant's by its component
    // name.
    auto visit = [&](auto& self, const forms::Component& component, bool root) -> void {
        for (const char* property : {"Caption", "Text"}) {
            const forms::Property* found = forms::find_property(component, property);
            if (!found || !found->value.is_string()) continue;
            std::u16string text = found->value.text();
            // A table line cannot hold a line break: such a text keeps its design.
            if (text.empty() || text.find_first_of(u"\r\n") != std::u16string::npos) continue;
            texts.push_back({std::u16string(dialog), root ? std::u16string(dialog) : from_utf8(component.name), text});
        }
        for (const forms::Component& child : component.children) self(self, child, false);
    };
    visit(visit, form, true);
    return texts;
}

std::vector<TableFile> translation_tables(const script::Payload& payload, const std::vector<DialogText>& dialogs,
                                          const std::vector<TranslationFile>& translations,
                                          std::u16string_view default_language) {
    // Without translation files no table at all is written, not even the key and source tables.
    if (translations.empty()) return {};
    std::vector<Entry> entries;
    add_statement_entries(payload, entries);
    // Dialog entries follow the statement entries; recover_translation_files rebuilds through this
    // function, so it sees the same order.
    for (const DialogText& d : dialogs) entries.push_back({d.control, d.dialog, d.text});

    std::vector<TableFile> tables = {
        {language::key_table_name(payload.product_title), table_text(entries, &Entry::key)},
        {std::u16string(language::k_map_table), table_text(entries, &Entry::dialog)},
        {std::u16string(language::k_source_table), table_text(entries, &Entry::source)},
    };
    bool default_written = false;
    for (const TranslationFile& file : translations) {
        std::string text;
        for (const Entry& e : entries) {
            auto found = file.pairs.find(e.source);
            // A source the file does not translate is written unchanged, keeping the lines
            // aligned.
            text += to_utf8(found == file.pairs.end() ? e.source : found->second) + "\r\n";
        }
        tables.push_back({language::language_table_name(file.language), text});
        // The default language is matched against the file languages case-insensitively.
        default_written = default_written || equals_ignore_case(file.language, default_language);
    }
    // Example: files "de" and "fr" with default "English" give tables for de, fr and English, the
    // last holding the source texts.
    if (!default_written && !default_language.empty())
        tables.push_back({language::language_table_name(default_language), table_text(entries, &Entry::source)});
    return tables;
}

std::string write_translation_file(const TranslationFile& file) {
    std::string text = "# " + to_utf8(file.language) + " texts: each '<' line is a text as the project writes it, the '>' line below it\n"
                       "# its translation.\n";
    // Pairs come out in map order, sorted by source, with LF endings, which read_translation_file
    // reads back into the same pairs.
    for (const auto& [source, translation] : file.pairs) text += "< " + to_utf8(source) + "\n> " + to_utf8(translation) + "\n";
    return text;
}

std::optional<std::vector<TranslationFile>> recover_translation_files(const script::Payload& payload,
                                                                      const std::vector<DialogText>& dialogs,
                                                                      const std::map<std::u16string, std::string>& tables,
                                                                      std::u16string_view default_language) {
    auto source_table = tables.find(std::u16string(language::k_source_table));
    // Without a source table nothing can be matched, so nothing is recovered.
    if (source_table == tables.end()) return std::nullopt;
    auto lines = [](const std::string& text) {
        return language::text_file_lines({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    };
    std::vector<std::u16string> sources = lines(source_table->second);
    std::vector<TranslationFile> files;
    for (const auto& [name, text] : tables) {
        // The map and source table names share the language prefix, so they are skipped by name.
        if (!name.starts_with(language::k_language_table_prefix) || name == language::k_map_table || name == language::k_source_table)
            continue;
        std::vector<std::u16string> translations = lines(text);
        // Line n of each language table translates line n of the source table; a different count
        // cannot be mapped.
        if (translations.size() != sources.size()) return std::nullopt;
        TranslationFile file{name.substr(language::k_language_table_prefix.size()), {}};
        std::map<std::u16string, std::u16string> seen;
        for (size_t i = 0; i < sources.size(); ++i) {
            // A source that occurs several times must have one translation everywhere, since a
            // .lang file holds one per source; lines equal to their source stay out of the pairs.
            auto [known, added] = seen.emplace(sources[i], translations[i]);
            if (!added && known->second != translations[i]) return std::nullopt;
            if (translations[i] != sources[i]) file.pairs[sources[i]] = translations[i];
        }
        // The build writes the default language's table from the sources by itself.
        if (file.language == default_language && file.pairs.empty()) continue;
        files.push_back(std::move(file));
    }
    std::map<std::u16string, std::string> rebuilt;
    for (TableFile& table : translation_tables(payload, dialogs, files, default_language)) rebuilt[table.name] = std::move(table.text);
    // Any difference from the rebuilt tables, such as an extra table or a changed key, map or
    // source line, means these files would not reproduce the tables.
    if (rebuilt != tables) return std::nullopt;
    return files;
}

}  // namespace kv::builder
