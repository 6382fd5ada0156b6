/*
 * Lets a statement handler read one statement's payload entries and parameters through the
 * interpreter, using the statement's index. Parameters are looked up in the interpreter's
 * ParameterSource by the statement's identifier. text, path and translated_text add variable
 * expansion on top of that. StatementHandlers keeps handlers in catalogue order, so a lookup is
 * one bounds check and one test for an empty function.
 */
#include "script/statement_context.h"

#include "base/text.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

#include <stdexcept>

namespace kv::script {

const std::u16string& StatementContext::name() const { return m_interpreter.payload().names[m_index]; }
const std::u16string& StatementContext::identifier() const { return m_interpreter.payload().identifiers[m_index]; }
const std::u16string& StatementContext::media_folder() const { return m_interpreter.payload().media_folders[m_index]; }

std::u16string StatementContext::raw(int k) const { return m_interpreter.parameters().get(identifier(), k); }
std::u16string StatementContext::text(int k) const { return m_interpreter.expanded_parameter(m_index, k); }
std::u16string StatementContext::path(int k) const { return collapse_backslashes(text(k)); }
std::u16string StatementContext::variable(int k) const { return variable_name(raw(k)); }

std::u16string StatementContext::translated_text(int k) const {
    std::u16string value = raw(k);
    const Translator* translator = m_interpreter.translator();
    const StatementInfo* info = find_statement(name());
    // A statement the catalogue lacks gets slot 0, so its text is expanded but never translated.
    // Translation runs before expansion, so the tables see the text as written.
    int slot = info ? translation_slot(*info, k) : 0;
    if (translator && slot > 0 && translator->language_selected()) value = translator->translate(identifier(), slot, value);
    return m_interpreter.variables().expand(value);
}

Variables& StatementContext::variables() { return m_interpreter.variables(); }
Host& StatementContext::host() { return m_interpreter.host(); }

void StatementContext::set_result(std::u16string_view name, std::u16string_view value) {
    // A result slot names its variable bare or as a reference, for every statement alike.
    std::u16string variable = variable_name(name);
    if (variable.empty()) return;
    Variables& vars = variables();
    // The variable is created first so that set always finds it; the statement name labels the
    // assignment.
    vars.ensure_result_variable(variable, this->name());
    vars.set(variable, value, this->name() + u" Action");
}

void StatementHandlers::add(std::u16string name, StatementHandler handler) {
    const StatementInfo* info = find_statement(name);
    if (!info) throw std::invalid_argument("no statement '" + to_utf8(name) + "' in the catalogue to register a handler for");
    size_t index = catalogue_index(*info);
    // The table grows to the whole catalogue at once, so later registrations never resize it. A
    // second add for the same name replaces the earlier handler.
    if (m_by_index.size() <= index) m_by_index.resize(statement_catalogue().size());
    m_by_index[index] = std::move(handler);
}

const StatementHandler* StatementHandlers::find(size_t catalogue_index) const {
    // An index past the table and a slot holding an empty std::function both read as no handler.
    if (catalogue_index >= m_by_index.size() || !m_by_index[catalogue_index]) return nullptr;
    return &m_by_index[catalogue_index];
}

std::vector<size_t> StatementHandlers::registered() const {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < m_by_index.size(); ++i)
        if (m_by_index[i]) indexes.push_back(i);
    return indexes;
}

}  // namespace kv::script
