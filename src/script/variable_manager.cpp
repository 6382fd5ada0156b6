/*
 * Keeps every variable in a slot that lives as long as the store, found through a case-insensitive
 * index. Handles are plain slot pointers, so removing a variable only clears its slot. Writes take
 * StoreLock, and reads take it through ReadGuard only when the store locks reads. substitute
 * expands $NAME$ references in place, while bind_references resolves a text's names once for
 * substitute_bound to reuse. Creating, changing or removing a watched variable, and every clear,
 * bump one counter that readers poll.
 */
#include "script/variable_manager.h"

#include "base/text.h"

namespace kv::script {

// Returns once the exchange finds the lock free; the lock is then held in the waiters state, so
// its unlock notifies even when nobody sleeps.
void StoreLock::lock_contended() {
    // Marked as waited for before sleeping, so that the holder's unlock wakes a sleeper.
    while (m_state.exchange(k_held_with_waiters, std::memory_order_acquire) != 0)
        m_state.wait(k_held_with_waiters, std::memory_order_relaxed);
}

// Takes the lock for a read when the store locks its reads.
class TVariableManager::ReadGuard {
public:
    // A null lock means the store leaves reads unlocked, and the guard then does nothing.
    explicit ReadGuard(const TVariableManager& store) : m_lock(store.m_lock_reads ? &store.m_lock : nullptr) {
        if (m_lock) m_lock->lock();
    }
    ~ReadGuard() {
        if (m_lock) m_lock->unlock();
    }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    StoreLock* m_lock;
};

TVariableManager::TVariableManager(bool lock_reads) : m_lock_reads(lock_reads) {}

// Slots of removed names stay in the index, so the exists flag decides; the empty name never
// matches.
TVariableManager::Slot* TVariableManager::lookup(std::u16string_view name) const {
    if (name.empty()) return nullptr;
    auto found = m_index.find(name);
    return found == m_index.end() || !found->second->exists ? nullptr : found->second;
}

// Callers reject the empty name first. A new slot starts absent and is keyed by its lower-cased
// name, so "Title" and "TITLE" share one slot.
TVariableManager::Slot& TVariableManager::slot_of(std::u16string_view name) {
    auto found = m_index.find(name);
    if (found != m_index.end()) return *found->second;
    Slot& slot = m_slots.emplace_back();
    m_index.emplace(lower(name), &slot);
    return slot;
}

void TVariableManager::assign(Slot& slot, std::u16string_view name, std::u16string_view value) {
    if (slot.exists) {
        // An unchanged value writes nothing and leaves the watched counter still.
        if (slot.value == value) return;
        slot.value.assign(value);
    } else {
        slot.exists = true;
        // The spelling is set only on creation: adding "TITLE" after "Title" keeps "Title".
        slot.name.assign(name);
        slot.value.assign(value);
    }
    if (slot.watched) note_watched_change();
}

void TVariableManager::erase(Slot& slot) {
    if (!slot.exists) return;
    slot.exists = false;
    slot.name.clear();
    std::u16string().swap(slot.value);  // a removed variable keeps no memory of its value
    if (slot.watched) note_watched_change();
}

void TVariableManager::add(std::u16string_view name, std::u16string_view value) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    assign(slot_of(name), name, value);
}

void TVariableManager::remove(std::u16string_view name) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    if (Slot* slot = lookup(name)) erase(*slot);
}

void TVariableManager::clear() {
    std::lock_guard guard(m_lock);
    for (Slot& slot : m_slots) {
        if (!slot.exists) continue;
        slot.exists = false;
        slot.name.clear();
        std::u16string().swap(slot.value);
    }
    // Bumped even when nothing existed or nothing is watched. Slots and their watched flags stay,
    // so handles keep working.
    note_watched_change();
}

void TVariableManager::watch(std::u16string_view name) {
    if (name.empty()) return;
    std::lock_guard guard(m_lock);
    // Makes the slot if needed, so a name can be watched before its variable exists.
    slot_of(name).watched = true;
}

bool TVariableManager::contains(std::u16string_view name) const {
    ReadGuard guard(*this);
    return lookup(name) != nullptr;
}

std::optional<std::u16string> TVariableManager::find(std::u16string_view name) const {
    ReadGuard guard(*this);
    const Slot* slot = lookup(name);
    if (!slot) return std::nullopt;
    return slot->value;
}

std::u16string TVariableManager::get(std::u16string_view name) const {
    // An absent variable and an empty one both give the empty text.
    return find(name).value_or(std::u16string());
}

bool TVariableManager::contains_value(std::u16string_view value) const {
    ReadGuard guard(*this);
    for (const Slot& slot : m_slots)
        if (slot.exists && equals_ignore_case(slot.value, value)) return true;
    return false;
}

// Needs the write lock because a new name adds a slot and an index entry.
TVariableManager::Handle TVariableManager::handle(std::u16string_view name) {
    if (name.empty()) return Handle();
    std::lock_guard guard(m_lock);
    return Handle(&slot_of(name));
}

void TVariableManager::add(Handle variable, std::u16string_view name, std::u16string_view value) {
    if (!variable) return;
    std::lock_guard guard(m_lock);
    // No lookup: the handle names the slot, and `name` only sets the spelling when this write
    // creates the variable.
    assign(*variable.m_slot, name, value);
}

void TVariableManager::remove(Handle variable) {
    if (!variable) return;
    std::lock_guard guard(m_lock);
    erase(*variable.m_slot);
}

bool TVariableManager::contains(Handle variable) const {
    if (!variable) return false;
    ReadGuard guard(*this);
    return variable.m_slot->exists;
}

std::u16string TVariableManager::get(Handle variable) const {
    std::u16string value;
    read(variable, value);
    return value;
}

bool TVariableManager::read(Handle variable, std::u16string& out) const {
    // Cleared first, so the empty handle and an absent variable both leave `out` empty.
    out.clear();
    if (!variable) return false;
    ReadGuard guard(*this);
    if (!variable.m_slot->exists) return false;
    out.assign(variable.m_slot->value);
    return true;
}

std::vector<std::u16string> TVariableManager::names() const {
    ReadGuard guard(*this);
    std::vector<std::u16string> out;
    for (const Slot& slot : m_slots)
        if (slot.exists) out.push_back(slot.name);
    return out;
}

std::vector<std::u16string> TVariableManager::flat_list() const {
    ReadGuard guard(*this);
    std::vector<std::u16string> out;
    for (const Slot& slot : m_slots) {
        if (!slot.exists) continue;
        out.push_back(slot.name);
        out.push_back(slot.value);
    }
    return out;
}

std::u16string TVariableManager::substitute(std::u16string_view literal, bool quote_values) const {
    std::u16string result(literal);
    if (result.find(u'$') == std::u16string::npos) return result;
    // One read lock for the whole expansion: every reference sees the same store.
    ReadGuard guard(*this);
    expand(result, 0, 0, quote_values);
    return result;
}

// Expands `result` in place from `scan` on, `replacements` made already.
void TVariableManager::expand(std::u16string& result, size_t scan, size_t replacements, bool quote_values) const {
    for (;;) {
        size_t open = result.find(u'$', scan);
        if (open == std::u16string::npos) break;
        size_t close = result.find(u'$', open + 1);
        std::u16string_view name;
        if (close != std::u16string::npos) name = std::u16string_view(result).substr(open + 1, close - open - 1);
        const Slot* slot = lookup(name);
        if (!slot) {
            // The closing dollar of an unknown name may open the next reference.
            scan = open + name.size() + 1;
            continue;
        }
        const std::u16string& value = slot->value;
        size_t inserted = value.size() + (quote_values ? 2 : 0);
        // Checks the length the text would reach, quotes not counted. A 10-character text with
        // "$AB$" replaced by 5 characters gives 10 - 2 - 2 + 5 = 11. Past either limit, the rest
        // stays as it is.
        if (++replacements > k_max_expansion_replacements ||
            result.size() - name.size() - 2 + value.size() > k_max_expansion_length)
            break;
        if (quote_values) {
            // Fills the reference's place with quotes, then overwrites the inside. The value "x y"
            // first gives five quotes, then "x y" in quotes.
            result.replace(open, close - open + 1, inserted, u'"');
            result.replace(open + 1, value.size(), value);
        } else {
            result.replace(open, close - open + 1, value);
        }
        scan = open;  // the inserted value is scanned in turn
    }
}

size_t TVariableManager::bind_references(std::u16string_view literal, std::vector<Handle>& out) {
    size_t count = 0;
    std::lock_guard guard(m_lock);
    // Every dollar is a candidate opener, closing ones included. So "$A$-$B$" binds A, "-", B and
    // the empty handle, and a slot is made for each non-empty name.
    for (size_t open = literal.find(u'$'); open != std::u16string_view::npos; ++count) {
        size_t close = literal.find(u'$', open + 1);
        std::u16string_view name;
        if (close != std::u16string_view::npos) name = literal.substr(open + 1, close - open - 1);
        out.push_back(name.empty() ? Handle() : Handle(&slot_of(name)));
        open = close;
    }
    return count;
}

// The expansion above, walking the literal's dollars with their bound names instead of
// looking each candidate up. Replaced values without a "$" are copied once; the first value
// holding one hands the rest to the general expansion, which scans that value in turn.
void TVariableManager::substitute_bound(std::u16string_view literal, const Handle* candidates, std::u16string& out,
                                        bool quote_values) const {
    out.clear();
    size_t open = literal.find(u'$');
    if (open == std::u16string_view::npos) {
        out.assign(literal);
        return;
    }
    // The lock is taken only once a dollar is found, and it is held until the result is complete.
    ReadGuard guard(*this);
    size_t copied = 0;  // the literal before this is in `out`
    size_t replacements = 0;
    // `dollar` counts the literal's dollars so far and indexes `candidates`, which therefore needs
    // one entry per dollar.
    for (size_t dollar = 0; open != std::u16string_view::npos;) {
        size_t close = literal.find(u'$', open + 1);
        if (close == std::u16string_view::npos) break;
        const Slot* slot = candidates[dollar].m_slot;
        if (!slot || !slot->exists) {
            // As in expand, an unknown name's closing dollar becomes the next opener and the next
            // candidate.
            open = close;
            ++dollar;
            continue;
        }
        const std::u16string& value = slot->value;
        // `out` holds the expanded text before `copied`. With 7 characters in `out` and 8 of a
        // 20-character literal left, the length is 15.
        size_t length = out.size() + (literal.size() - copied);  // as the general expansion counts it
        if (++replacements > k_max_expansion_replacements ||
            length - (close - open + 1) + value.size() > k_max_expansion_length)
            break;
        if (open > copied) out.append(literal.substr(copied, open - copied));
        size_t inserted_at = out.size();
        if (quote_values) out.push_back(u'"');
        out.append(value);
        if (quote_values) out.push_back(u'"');
        copied = close + 1;
        // From here the general expansion rescans the inserted value, opening quote included, and
        // then the rest of the literal. The replacement count carries over, so both limits are
        // shared.
        if (value.find(u'$') != std::u16string::npos) {
            out.append(literal.substr(copied));
            expand(out, inserted_at, replacements, quote_values);
            return;
        }
        open = literal.find(u'$', copied);
        // Skips the closing dollar's candidate, because the next dollar in the literal is two on.
        dollar += 2;
    }
    // Also reached when a limit stops the loop, which leaves the rest unexpanded.
    if (copied < literal.size()) out.append(literal.substr(copied));
}

}  // namespace kv::script
