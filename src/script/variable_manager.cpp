#include "script/variable_manager.h"

#include "base/text.h"

namespace kv::script {

TVariableManager::TVariableManager(bool lock_reads) : m_lock_reads(lock_reads) {}

std::unique_lock<std::mutex> TVariableManager::read_lock() const {
    return m_lock_reads ? std::unique_lock(m_lock) : std::unique_lock<std::mutex>();
}

const TVariableManager::Entry* TVariableManager::lookup(std::u16string_view name) const {
    if (name.empty()) return nullptr;
    auto found = m_entries.find(lower(name));
    return found == m_entries.end() ? nullptr : &found->second;
}

void TVariableManager::add(std::u16string_view name, std::u16string_view value) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    auto [it, inserted] = m_entries.try_emplace(lower(name), Entry{std::u16string(name), std::u16string(value)});
    if (!inserted) it->second.value = value;
}

void TVariableManager::remove(std::u16string_view name) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    m_entries.erase(lower(name));
}

void TVariableManager::clear() {
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

bool TVariableManager::contains(std::u16string_view name) const {
    auto guard = read_lock();
    return lookup(name) != nullptr;
}

std::optional<std::u16string> TVariableManager::find(std::u16string_view name) const {
    auto guard = read_lock();
    const Entry* entry = lookup(name);
    if (!entry) return std::nullopt;
    return entry->value;
}

std::u16string TVariableManager::get(std::u16string_view name) const {
    return find(name).value_or(std::u16string());
}

bool TVariableManager::contains_value(std::u16string_view value) const {
    auto guard = read_lock();
    for (auto const& [key, entry] : m_entries)
        if (equals_ignore_case(entry.value, value)) return true;
    return false;
}

std::vector<std::u16string> TVariableManager::names() const {
    auto guard = read_lock();
    std::vector<std::u16string> out;
    out.reserve(m_entries.size());
    for (auto const& [key, entry] : m_entries) out.push_back(entry.name);
    return out;
}

std::vector<std::u16string> TVariableManager::flat_list() const {
    auto guard = read_lock();
    std::vector<std::u16string> out;
    out.reserve(m_entries.size() * 2);
    for (auto const& [key, entry] : m_entries) {
        out.push_back(entry.name);
        out.push_back(entry.value);
    }
    return out;
}

std::u16string TVariableManager::substitute(std::u16string_view literal, bool quote_values) const {
    std::u16string result(literal);
    if (result.find(u'$') == std::u16string::npos) return result;
    size_t scan = 0;
    size_t replacements = 0;
    for (;;) {
        size_t open = result.find(u'$', scan);
        if (open == std::u16string::npos) break;
        size_t close = result.find(u'$', open + 1);
        std::u16string_view name;
        if (close != std::u16string::npos) name = std::u16string_view(result).substr(open + 1, close - open - 1);
        auto value = name.empty() ? std::nullopt : find(name);
        if (!value) {
            // The closing dollar of an unknown name may open the next reference.
            scan = open + name.size() + 1;
            continue;
        }
        if (++replacements > k_max_expansion_replacements ||
            result.size() - name.size() - 2 + value->size() > k_max_expansion_length)
            break;
        if (quote_values) value = u"\"" + *value + u"\"";
        result.replace(open, close - open + 1, *value);
        scan = open;  // the inserted value is scanned in turn
    }
    return result;
}

}  // namespace kv::script
