/*
 * Applies the interpreter's rules on top of a shared TVariableManager. Each set checks whether a
 * silent run keeps the command line's value, turns a value that is the variable's own reference
 * into the empty text, writes, then tells the observer. The other members expand references,
 * resolve compiler variables in passes and move all variables to and from comma text.
 */
#include "script/variables.h"

#include "base/lists.h"
#include "base/text.h"

namespace kv::script {

namespace {

// A value that is the variable's own reference stores the empty text.
std::u16string_view stored_value(std::u16string_view name, std::u16string_view value) {
    // For name "X", "$x$" has size 3 = 1 + 2 and matches in any case, so the empty text is stored.
    // The size test comes first, so front and back never see an empty value.
    bool own_reference = value.size() == name.size() + 2 && value.front() == u'$' && value.back() == u'$' &&
                         equals_ignore_case(value.substr(1, name.size()), name);
    return own_reference ? std::u16string_view() : value;
}

}  // namespace

bool Variables::command_line_keeps(std::u16string_view name, std::u16string_view action_label) const {
    // Outside a silent run nothing is kept, and the label must match exactly.
    if (!m_silent || action_label == u"Inject Override Command Line") return false;
    for (auto const& [assigned, unused] : m_command_line)
        if (equals_ignore_case(assigned, name)) return true;
    return false;
}

void Variables::set(std::u16string_view name, std::u16string_view value, std::u16string_view action_label) {
    if (name.empty()) return;
    // The value is kept only while the variable exists, and the observer is then not told.
    if (command_line_keeps(name, action_label) && m_store.contains(name)) return;
    std::u16string_view stored = stored_value(name, value);
    m_store.add(name, stored);
    if (m_observer) m_observer(name, stored, action_label);
}

void Variables::set(VariableHandle variable, std::u16string_view name, std::u16string_view value,
                    std::u16string_view action_label) {
    if (name.empty() || !variable) return;
    if (command_line_keeps(name, action_label) && m_store.contains(variable)) return;
    std::u16string_view stored = stored_value(name, value);
    m_store.add(variable, name, stored);
    if (m_observer) m_observer(name, stored, action_label);
}

void Variables::ensure_result_variable(std::u16string_view name, std::u16string_view statement_name) {
    // "$result$" becomes "RESULT", which is created empty only when absent.
    std::u16string variable = variable_name(name);
    if (variable.empty() || m_store.contains(variable)) return;
    set(upper(variable), u"", std::u16string(statement_name) + u" Action");
}

std::u16string Variables::expand_path(std::u16string_view text) const {
    // Values are expanded first, so doubled backslashes they bring in collapse too.
    return collapse_backslashes(expand(text));
}

std::u16string Variables::expand_compiler_variables(std::u16string_view text) const {
    std::u16string result(text);
    for (int pass = 0; pass < k_max_compiler_variable_passes; ++pass) {
        if (result.find(u'#') == std::u16string::npos) break;
        std::u16string before = result;
        // Pairs apply in order, each to the text the one before produced; an odd last entry is
        // ignored.
        for (size_t i = 0; i + 1 < m_compiler_variables.size(); i += 2)
            result = replace_all_ignore_case(result, u"#" + m_compiler_variables[i] + u"#", m_compiler_variables[i + 1]);
        // Stops once a pass changes nothing or no "#" is left.
        if (result == before || result.find(u'#') == std::u16string::npos) break;
    }
    return result;
}

std::u16string Variables::to_comma_text() const {
    return kv::to_comma_text(m_store.flat_list());
}

void Variables::load_comma_text(std::u16string_view text) {
    auto lines = from_comma_text(text);
    // Writes straight into the store, with no assignment rule and no observer.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) m_store.add(lines[i], lines[i + 1]);
}

std::u16string strip_reference(std::u16string_view text) {
    if (text.size() < 2 || text.front() != u'$') return {};
    size_t next = text.find(u'$', 1);
    // "$A$B$" gives the empty text, since its first closing dollar is not the last character.
    if (next != text.size() - 1) return {};
    return std::u16string(text.substr(1, next - 1));
}

std::u16string_view referenced_name(std::u16string_view parameter) {
    if (parameter.size() < 2 || parameter.front() != u'$') return parameter;
    size_t next = parameter.find(u'$', 1);
    // Unlike strip_reference, any other text comes back unchanged, "$$" included.
    if (next != parameter.size() - 1 || next == 1) return parameter;
    return parameter.substr(1, next - 1);
}

std::u16string variable_name(std::u16string_view parameter) {
    return std::u16string(referenced_name(parameter));
}

std::u16string collapse_backslashes(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // Each pair of backslashes leaves one, so a run of three leaves two.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') ++i;
    }
    // The leading pair was collapsed too, so one is put back: \\server\\share becomes
    // \\server\share.
    if (text.starts_with(u"\\\\")) out.insert(out.begin(), u'\\');
    return out;
}

}  // namespace kv::script
