// The setup language of a run: chosen at the start (asked, remembered from the installation,
// or the default), followed whenever the script changes "LANGUAGE", and the translator that
// statements and dialogs look their texts up with.
#pragma once

#include "engine/language/language_strings.h"
#include "engine/language/translation_tables.h"
#include "script/statement_context.h"
#include "script/variables.h"

#include <optional>
#include <string>
#include <vector>

namespace kv::language {

// The files the language layer reads. Paths are Windows paths as texts.
class LanguageFiles {
public:
    virtual ~LanguageFiles() = default;
    virtual bool exists(std::u16string_view path) = 0;
    // Raises std::runtime_error naming the file when it cannot be read.
    virtual std::vector<uint8_t> read(std::u16string_view path) = 0;
    // The names (without folder) of the files in `folder` whose names start with `prefix`,
    // compared without regard to case, in the order the folder lists them.
    virtual std::vector<std::u16string> list(std::u16string_view folder, std::u16string_view prefix) = 0;
};

// The texts of the language choice, in the engine strings of the moment.
struct LanguageChoiceTexts {
    std::u16string caption, prompt, ok, cancel;
};

// Asks the user for the setup language (the language dialog on Windows).
class LanguageChooser {
public:
    virtual ~LanguageChooser() = default;
    // The index of the chosen name, or nothing when the user cancelled.
    virtual std::optional<size_t> choose(const std::vector<std::u16string>& names, size_t preselected,
                                         const LanguageChoiceTexts& texts) = 0;
};

struct LanguageSettings {
    std::u16string support_folder;    // with a trailing backslash
    std::u16string base_title;        // names the key table
    std::u16string engine_base_name;  // names the remembered language file
    std::u16string patch_package;     // a patch setup carries this file
    std::u16string default_language;
    bool offer_language = false;
    std::u16string user_language;  // the table's name of the user's default language
};

class SetupLanguage : public script::Translator {
public:
    SetupLanguage(LanguageSettings settings, LanguageFiles& files, script::Variables& variables, EngineStrings strings);

    // At the start of the run, after the bootstrap: decides the setup language and sets
    // "LANGUAGE". False when the user cancelled the choice, which ends the setup. Without a
    // chooser, or in a silent run, the preselected language is taken.
    bool choose(LanguageChooser* chooser);

    // Before each statement: loads the tables when "LANGUAGE" names another language than the
    // loaded one (an empty "LANGUAGE" switches translation off and keeps the tables). Raises
    // std::runtime_error naming the file when a table of that language is missing. True when
    // the engine strings changed.
    bool follow();

    // The languages the setup offers, in the order of the support folder (empty before choose).
    const std::vector<std::u16string>& offered() const { return m_offered; }
    const std::u16string& selected() const { return m_selected; }
    const TranslationTables& tables() const { return m_tables; }
    const EngineStrings& strings() const { return m_strings; }

    // The translation of a dialog's control text when a language is selected.
    std::optional<std::u16string> control_text(std::u16string_view dialog, std::u16string_view control) const override;

    bool language_selected() const override { return !m_selected.empty(); }
    std::u16string translate(std::u16string_view key, int slot, std::u16string_view text) const override;

private:
    std::u16string path(std::u16string_view name) const { return m_settings.support_folder + std::u16string(name); }
    std::vector<std::u16string> offered_languages();
    size_t preselected_index() const;
    std::u16string remembered_language();
    std::vector<std::u16string> read_table(std::u16string_view name);

    LanguageSettings m_settings;
    LanguageFiles& m_files;
    script::Variables& m_variables;
    EngineStrings m_strings;
    std::vector<std::u16string> m_offered;
    std::u16string m_selected;
    std::u16string m_loaded;
    TranslationTables m_tables;
};

}  // namespace kv::language
