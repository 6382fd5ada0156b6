/*
 * Registers the "Localization Variable" statement, which sets a variable from the statement's
 * text, or from the selected language's translation of that text when a translator supplies one.
 */
#include "engine/language/language_statements.h"

#include "engine/language/translation_tables.h"
#include "script/interpreter.h"

namespace kv::language {

namespace {

// Parameter 1 names the variable (bare or as a reference), parameter 2 is its text.
void localization_variable(script::StatementContext& s) {
    std::u16string written = s.raw(1);
    std::u16string name = script::strip_reference(written);
    if (name.empty()) name = written;
    script::Variables& variables = s.variables();
    variables.ensure_result_variable(name, s.name());
    std::u16string text = s.raw(2);
    const script::Translator* translator = s.interpreter().translator();
    // Translation works on the raw text before expansion, so references inside a translated text
    // are expanded too; with no translator, or no selected language, the text is used as written.
    if (translator && translator->language_selected()) text = translator->translate(localization_variable_key(name), 1, text);
    variables.set(name, variables.expand(text), u"Localization Variable Action");
}

}  // namespace

void add_language_statements(script::StatementHandlers& handlers) {
    handlers.add(u"Localization Variable", localization_variable);
}

}  // namespace kv::language
