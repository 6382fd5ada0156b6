#include "script/variable_manager.h"

#include "base/text.h"

#include <algorithm>

namespace kv::script {

TVariableManager::TVariableManager(bool lock_reads) : m_lock_reads(lock_reads) {}

std::unique_lock<std::mutex> TVariableManager::read_lock() const {
    return m_lock_reads ? std::unique_lock(m_lock) : std::unique_lock<std::mutex>();
}

const TVariableManager::Entry* TVariableManager::lookup(std::u16string_view name) const {
    if (name.empty()) return nullptr;
    auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->second;
}

bool TVariableManager::is_watched(std::u16string_view key) const {
    return std::find(m_watched.begin(), m_watched.end(), key) != m_watched.end();
}

void TVariableManager::add(std::u16string_view name, std::u16string_view value) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    auto found = m_entries.find(name);
    if (found != m_entries.end()) {
        Entry& entry = found->second;
        if (entry.value == value) return;
        entry.value = value;
        if (entry.watched) note_watched_change();
        return;
    }
    std::u16string key = lower(name);
    bool watched = is_watched(key);
    m_entries.emplace(std::move(key), Entry{std::u16string(name), std::u16string(value), watched});
    if (watched) note_watched_change();
}

void TVariableManager::remove(std::u16string_view name) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    auto found = m_entries.find(name);
    if (found == m_entries.end()) return;
    if (found->second.watched) note_watched_change();
    m_entries.erase(found);
}

void TVariableManager::clear() {
    std::lock_guard guard(m_lock);
    m_entries.clear();
    note_watched_change();
}

void TVariableManager::watch(std::u16string_view name) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    std::u16string key = lower(name);
    if (!is_watched(key)) m_watched.push_back(key);
    auto found = m_entries.find(key);
    if (found != m_entries.end()) found->second.watched = true;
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
    // One read lock for the whole expansion: every reference sees the same store.
    auto guard = read_lock();
    size_t scan = 0;
    size_t replacements = 0;
    for (;;) {
        size_t open = result.find(u'$', scan);
        if (open == std::u16string::npos) break;
        size_t close = result.find(u'$', open + 1);
        std::u16string_view name;
        if (close != std::u16string::npos) name = std::u16string_view(result).substr(open + 1, close - open - 1);
        const Entry* entry = name.empty() ? nullptr : lookup(name);
        if (!entry) {
            // The closing dollar of an unknown name may open the next reference.
            scan = open + name.size() + 1;
            continue;
        }
        const std::u16string& value = entry->value;
        size_t inserted = value.size() + (quote_values ? 2 : 0);
        if (++replacements > k_max_expansion_replacements ||
            result.size() - name.size() - 2 + value.size() > k_max_expansion_length)
            break;
        if (quote_values) {
            result.replace(open, close - open + 1, inserted, u'"');
            result.replace(open + 1, value.size(), value);
        } else {
            result.replace(open, close - open + 1, value);
        }
        scan = open;  // the inserted value is scanned in turn
    }
    return result;
}

}  // namespace kv::script
