#include "script/statement_context.h"

#include "base/text.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

namespace kv::script {

const std::u16string& StatementContext::name() const { return m_interpreter.payload().names[m_index]; }
const std::u16string& StatementContext::identifier() const { return m_interpreter.payload().identifiers[m_index]; }
const std::u16string& StatementContext::media_folder() const { return m_interpreter.payload().media_folders[m_index]; }

std::u16string StatementContext::raw(int k) const { return m_interpreter.parameters().get(identifier(), k); }
std::u16string StatementContext::text(int k) const { return m_interpreter.variables().expand(raw(k)); }
std::u16string StatementContext::path(int k) const { return m_interpreter.variables().expand_path(raw(k)); }
std::u16string StatementContext::variable(int k) const { return variable_name(raw(k)); }

std::u16string StatementContext::translated_text(int k) const {
    std::u16string value = raw(k);
    const Translator* translator = m_interpreter.translator();
    const StatementInfo* info = find_statement(name());
    int slot = info ? translation_slot(*info, k) : 0;
    if (translator && slot > 0 && translator->language_selected()) value = translator->translate(identifier(), slot, value);
    return m_interpreter.variables().expand(value);
}

Variables& StatementContext::variables() { return m_interpreter.variables(); }
Host& StatementContext::host() { return m_interpreter.host(); }

void StatementContext::set_result(std::u16string_view name, std::u16string_view value) {
    if (name.empty()) return;
    Variables& vars = variables();
    vars.ensure_result_variable(name, this->name());
    vars.set(name, value, this->name() + u" Action");
}

}  // namespace kv::script
