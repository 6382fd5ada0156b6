/*
 * Keeps a setup's components in lists that line up by position: names, states stored as bool_text
 * strings, and descriptions. Sizes are held in a flat name/size pair list, and three further name
 * lists mark components as deleted, hidden or fixed. Every lookup ignores case and returns the
 * first match, so duplicate names added by append_components resolve to their first entry. The
 * states and descriptions lists may be shorter than the names list: readers treat a missing entry
 * as unselected or empty, and writers grow the list first. start_fresh is the reset that each run
 * and restart goes through.
 */
#include "changes/component_store.h"

#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>

namespace kv::changes {

namespace {

// Linear search that ignores case; the first match wins.
std::optional<size_t> find_name(const Lines& list, std::u16string_view name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (equals_ignore_case(list[i], name)) return i;
    return std::nullopt;
}

bool contains_name(const Lines& list, std::u16string_view name) { return find_name(list, name).has_value(); }

// Removes only the first match; lists filled by append_marked may still hold more.
void erase_first(Lines& list, std::u16string_view name) {
    if (auto found = find_name(list, name)) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
}

// "A\B\C" checks "A\B\C", then "A\B", then "A", and stops when parent_path returns empty.
bool contains_with_ancestors(const Lines& list, std::u16string_view name) {
    for (std::u16string_view path = name; !path.empty(); path = parent_path(path))
        if (contains_name(list, path)) return true;
    return false;
}

}  // namespace

std::u16string_view parent_path(std::u16string_view name) {
    size_t slash = name.rfind(u'\\');
    // "A\B" gives "A", while "A" has no backslash and gives an empty view.
    return slash == std::u16string_view::npos ? std::u16string_view{} : name.substr(0, slash);
}

// Assigning a default-constructed store empties every list and resets the baseline to 0.
void TComponentStore::clear() { *this = TComponentStore{}; }

void TComponentStore::start_fresh(const Lines& payload_sizes) {
    clear();
    append_sizes(payload_sizes);
    // Defined after the payload sizes, so its zero-size pair is added only when the payload
    // carries no pair for it.
    DefineComponent(k_predefined_component, u"", true);
}

void TComponentStore::append_sizes(const Lines& pairs) {
    // Five entries give paired = 4, so the fifth is dropped.
    size_t paired = pairs.size() - pairs.size() % 2;
    m_sizes.insert(m_sizes.end(), pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(paired));
}

// Defining a known name removes its deletion mark, makes sure it has a size pair, and overwrites
// its description. Its state is set only when empty.
void TComponentStore::DefineComponent(std::u16string_view name, std::u16string_view description, bool selected) {
    if (auto index = index_of(name)) {
        erase_first(m_deleted, name);
        if (!size_entry(name)) append_size(name, 0);
        set_description_at(*index, description);
        // A state already set (loaded from the installed product) wins over the script's default.
        if (m_states[*index].empty()) m_states[*index] = bool_text(selected);
        return;
    }
    m_names.emplace_back(name);
    // Aligns the states list to the previous name count, so the new state lands at the new name's
    // index.
    m_states.resize(m_names.size() - 1);
    m_states.emplace_back(bool_text(selected));
    set_description_at(m_names.size() - 1, description);
    if (!size_entry(name)) append_size(name, 0);
}

void TComponentStore::set_description_at(size_t index, std::u16string_view description) {
    if (m_descriptions.size() <= index) m_descriptions.resize(index + 1);
    m_descriptions[index] = description;
}

void TComponentStore::SetComponentState(std::u16string_view name, bool selected) {
    if (auto index = index_of(name)) set_state_at(*index, selected);
}

bool TComponentStore::GetComponentState(std::u16string_view name) const {
    auto index = index_of(name);
    // A deleted component reads as unselected even when its stored state is true.
    return index && !is_deleted(name) && state_at(*index);
}

int64_t TComponentStore::GetComponentSize(std::u16string_view name) const {
    auto entry = size_entry(name);
    // A missing pair or an unparsable size reads as 0.
    return entry ? parse_int64(m_sizes[*entry + 1]).value_or(0) : 0;
}

int64_t TComponentStore::GetRequiredSpace() const {
    int64_t total = 0;
    for (size_t i = 0; i < m_names.size(); ++i)
        if (is_first_occurrence(i) && state_at(i) && !is_deleted(m_names[i])) total += GetComponentSize(m_names[i]);
    return total - m_installed_baseline;
}

std::u16string TComponentStore::GetComponentDescription(std::u16string_view name) const {
    auto index = index_of(name);
    return index && *index < m_descriptions.size() ? m_descriptions[*index] : std::u16string{};
}

void TComponentStore::set_component_size(std::u16string_view name, int64_t size) {
    // Undefined names are ignored, so no orphan size pairs appear.
    if (!exists(name)) return;
    if (auto entry = size_entry(name))
        m_sizes[*entry + 1] = to_text(size);
    else
        append_size(name, size);
}

void TComponentStore::append_size(std::u16string_view name, int64_t size) {
    m_sizes.emplace_back(name);
    m_sizes.push_back(to_text(size));
}

void TComponentStore::set_choice_allowed(std::u16string_view name, bool allowed) {
    // Allowing choice removes the fixed mark. Refusing it marks a defined name once.
    if (allowed)
        erase_first(m_fixed, name);
    else if (exists(name) && !is_fixed(name))
        m_fixed.emplace_back(name);
}

void TComponentStore::set_visible(std::u16string_view name, bool visible) {
    if (visible)
        erase_first(m_hidden, name);
    else if (exists(name) && !is_hidden(name))
        m_hidden.emplace_back(name);
}

void TComponentStore::delete_component(std::u16string_view name) {
    // Marks a defined name once; its name, state and size pair are kept.
    if (exists(name) && !is_deleted(name)) m_deleted.emplace_back(name);
}

std::optional<size_t> TComponentStore::index_of(std::u16string_view name) const { return find_name(m_names, name); }
bool TComponentStore::is_deleted(std::u16string_view name) const { return contains_name(m_deleted, name); }
bool TComponentStore::is_hidden(std::u16string_view name) const { return contains_name(m_hidden, name); }
bool TComponentStore::is_fixed(std::u16string_view name) const { return contains_name(m_fixed, name); }

bool TComponentStore::is_hidden_with_ancestors(std::u16string_view name) const {
    return contains_with_ancestors(m_hidden, name);
}

bool TComponentStore::is_fixed_with_ancestors(std::u16string_view name) const {
    return contains_with_ancestors(m_fixed, name);
}

// An index past the end of the states list reads as unselected.
bool TComponentStore::state_at(size_t index) const { return index < m_states.size() && is_true(m_states[index]); }

void TComponentStore::set_state_at(size_t index, bool selected) {
    if (m_states.size() <= index) m_states.resize(index + 1);
    m_states[index] = bool_text(selected);
}

// True when the first match for this entry's name, ignoring case, is this same index.
bool TComponentStore::is_first_occurrence(size_t index) const { return index_of(m_names[index]) == index; }

std::optional<size_t> TComponentStore::size_entry(std::u16string_view name) const {
    // Only name positions count: a component called "100" must not match another's size.
    for (size_t i = 0; i + 1 < m_sizes.size(); i += 2)
        if (equals_ignore_case(m_sizes[i], name)) return i;
    return std::nullopt;
}

void TComponentStore::append_components(const Lines& names, const Lines& states) {
    // Padding states first keeps appended states beside their names. The final resize pads or cuts
    // states to the name count.
    m_states.resize(m_names.size());
    m_names.insert(m_names.end(), names.begin(), names.end());
    m_states.insert(m_states.end(), states.begin(), states.end());
    m_states.resize(m_names.size());
}

Lines& TComponentStore::marked(Mark mark) {
    switch (mark) {
    case Mark::Deleted: return m_deleted;
    case Mark::Hidden: return m_hidden;
    case Mark::Fixed: break;
    }
    // Fixed, and any other value, ends here.
    return m_fixed;
}

void TComponentStore::append_marked(Mark mark, const Lines& names) {
    Lines& list = marked(mark);
    list.insert(list.end(), names.begin(), names.end());
}

void TComponentStore::replace_marked(Mark mark, Lines names) { marked(mark) = std::move(names); }

void TComponentStore::take_states(const Lines& names, const Lines& states) {
    // Every matching entry, duplicates included, takes the state. Names past the end of the states
    // list are ignored.
    for (size_t j = 0; j < names.size() && j < states.size(); ++j)
        for (size_t i = 0; i < m_names.size(); ++i)
            if (equals_ignore_case(m_names[i], names[j])) m_states[i] = states[j];
}

}  // namespace kv::changes
