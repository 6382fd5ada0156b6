#include "engine/language/setup_language.h"

#include "base/text.h"

namespace kv::language {

namespace {

constexpr std::u16string_view k_initialization = u"Initialization";
// The loaded-tables language before any load: never a language name, so the first one loads.
constexpr std::u16string_view k_nothing_loaded = u"ZILCH";

}  // namespace

SetupLanguage::SetupLanguage(LanguageSettings settings, LanguageFiles& files, script::Variables& variables, EngineStrings strings)
    : m_settings(std::move(settings)), m_files(files), m_variables(variables), m_strings(std::move(strings)) {}

// The extensions of the language tables in the support folder. The filter looks at file names
// only: a support folder below a folder called "shared" offers its languages all the same.
std::vector<std::u16string> SetupLanguage::offered_languages() {
    std::vector<std::u16string> languages;
    if (!m_files.exists(path(key_table_name(m_settings.base_title)))) return languages;
    for (const std::u16string& name : m_files.list(m_settings.support_folder, k_language_table_prefix)) {
        if (equals_ignore_case(name, k_map_table) || equals_ignore_case(name, k_source_table)) continue;
        if (name.find(u"shared") != std::u16string::npos) continue;
        std::u16string language = name.substr(k_language_table_prefix.size());
        if (!language.empty()) languages.push_back(language);
    }
    return languages;
}

// The user's own language when offered, else the default language, else the first.
size_t SetupLanguage::preselected_index() const {
    size_t fallback = 0;
    for (size_t i = 0; i < m_offered.size(); ++i)
        if (equals_ignore_case(m_offered[i], m_settings.default_language)) {
            fallback = i;
            break;
        }
    for (size_t i = 0; i < m_offered.size(); ++i)
        if (equals_ignore_case(m_offered[i], m_settings.user_language)) return i;
    return fallback;
}

// The language remembered in the installation's engine cache, when it is still offered; a
// language this setup no longer carries would fail at the first statement.
std::u16string SetupLanguage::remembered_language() {
    std::u16string cache = m_variables.get(u"ENGINECACHE");
    if (cache.empty()) return {};
    if (!cache.ends_with(u'\\')) cache += u'\\';
    std::u16string file = cache + m_settings.engine_base_name + u".lan";
    if (!m_files.exists(file)) return {};
    std::vector<std::u16string> lines = text_file_lines(m_files.read(file));
    if (lines.empty()) return {};
    for (const std::u16string& language : m_offered)
        if (equals_ignore_case(language, lines.front())) return language;
    return {};
}

bool SetupLanguage::choose(LanguageChooser* chooser) {
    m_selected.clear();
    m_loaded = k_nothing_loaded;
    m_variables.set(u"LANGUAGE", u"", k_initialization);
    m_offered = offered_languages();
    for (const std::u16string& language : m_offered)
        if (equals_ignore_case(language, m_settings.default_language)) m_selected = language;
    if (m_offered.empty()) return true;

    bool maintenance = is_true(m_variables.get(u"MAINTENANCE"));
    bool patch = !m_settings.patch_package.empty() && m_files.exists(m_settings.patch_package);
    if (m_settings.offer_language && !maintenance && !patch) {
        size_t choice = preselected_index();
        if (chooser && !m_variables.silent()) {
            LanguageChoiceTexts texts{m_strings[EngineString::LanguageCaption], m_strings[EngineString::LanguagePrompt],
                                      m_strings[EngineString::Ok], m_strings[EngineString::Cancel]};
            std::optional<size_t> chosen = chooser->choose(m_offered, choice, texts);
            if (!chosen || *chosen >= m_offered.size()) return false;
            choice = *chosen;
        }
        m_selected = m_offered[choice];
    } else if (maintenance || patch) {
        if (std::u16string remembered = remembered_language(); !remembered.empty()) m_selected = remembered;
    }
    m_variables.set(u"LANGUAGE", m_selected, k_initialization);
    return true;
}

std::vector<std::u16string> SetupLanguage::read_table(std::u16string_view name) {
    return text_file_lines(m_files.read(path(name)));
}

bool SetupLanguage::follow() {
    m_selected = m_variables.get(u"LANGUAGE");
    if (m_selected.empty() || m_selected == m_loaded) return false;
    // All four tables are read before any replaces the loaded ones, so a missing table leaves
    // the tables as they were.
    TranslationTables tables;
    tables.dialogs = read_table(k_map_table);
    tables.translations = read_table(language_table_name(m_selected));
    tables.sources = read_table(k_source_table);
    tables.keys = read_table(key_table_name(m_settings.base_title));
    m_tables = std::move(tables);
    m_loaded = m_selected;
    std::u16string shared = path(std::u16string(k_shared_strings_prefix) + m_selected);
    if (!m_files.exists(shared)) return false;
    m_strings = load_engine_strings(m_files.read(shared), m_settings.user_language, m_strings).strings;
    return true;
}

std::optional<std::u16string> SetupLanguage::control_text(std::u16string_view dialog, std::u16string_view control) const {
    if (!language_selected()) return std::nullopt;
    return translate_control_text(m_tables, dialog, control);
}

std::u16string SetupLanguage::translate(std::u16string_view key, int slot, std::u16string_view text) const {
    return translate_statement_text(m_tables, m_variables, text, key, slot);
}

}  // namespace kv::language
