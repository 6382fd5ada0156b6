// The variable store: one process-wide map from name to text, shared by the interpreter,
// dialogs and worker threads.
#pragma once

#include "base/text.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::script {

// The store's lock. Taking it when nobody holds it is one atomic exchange and letting it go
// another; a thread that finds it held sleeps until the holder lets go (the interpreter thread
// is usually alone, workers only now and then).
class StoreLock {
public:
    void lock() {
        int free = 0;
        if (!m_state.compare_exchange_strong(free, k_held, std::memory_order_acquire)) lock_contended();
    }
    void unlock() {
        if (m_state.exchange(0, std::memory_order_release) == k_held_with_waiters) m_state.notify_all();
    }

private:
    static constexpr int k_held = 1;
    static constexpr int k_held_with_waiters = 2;
    void lock_contended();
    std::atomic<int> m_state{0};
};

// Names compare without regard to case; a variable keeps the letter case it was created with.
// Every write takes the lock; reads take it too when `lock_reads` is set (as the engine's store
// is), so single operations are atomic while sequences of them are not.
class TVariableManager {
    struct Slot;

public:
    // A name's place in the store, taken once and kept: reading or writing through it hashes
    // nothing. It stays valid for the store's lifetime and refers to whatever variable has its
    // name at the time (none, one created later by anyone, one removed and created again).
    class Handle {
    public:
        Handle() = default;
        explicit operator bool() const { return m_slot != nullptr; }
        bool operator==(const Handle&) const = default;

    private:
        friend class TVariableManager;
        explicit Handle(Slot* slot) : m_slot(slot) {}
        Slot* m_slot = nullptr;
    };

    explicit TVariableManager(bool lock_reads = true);
    TVariableManager(const TVariableManager&) = delete;
    TVariableManager& operator=(const TVariableManager&) = delete;

    void add(std::u16string_view name, std::u16string_view value);  // the empty name is ignored
    void remove(std::u16string_view name);
    void clear();

    bool contains(std::u16string_view name) const;
    std::optional<std::u16string> find(std::u16string_view name) const;
    std::u16string get(std::u16string_view name) const;  // empty when absent
    bool contains_value(std::u16string_view value) const;  // compared without regard to case

    // The handle of `name` (the empty handle for the empty name, which is never stored).
    Handle handle(std::u16string_view name);
    // As the operations by name. `name` is the spelling a variable created by the write keeps;
    // the empty handle reads as an absent variable and ignores writes.
    void add(Handle variable, std::u16string_view name, std::u16string_view value);
    void remove(Handle variable);
    bool contains(Handle variable) const;
    std::u16string get(Handle variable) const;
    // The value into `out` (emptied when absent), reusing its storage; answers whether it exists.
    bool read(Handle variable, std::u16string& out) const;

    std::vector<std::u16string> names() const;
    // name, value, name, value ... (order carries no meaning)
    std::vector<std::u16string> flat_list() const;

    // Expands references ($NAME$) as the engine does everywhere; `quote_values` puts each
    // inserted value in double quotes for the expression evaluator.
    std::u16string substitute(std::u16string_view literal, bool quote_values = false) const;
    // The handles of a text's reference candidates, for substitute_bound: one per "$", of the
    // name between it and the next "$" (the empty handle when there is no next one or the two
    // are adjacent). Appended to `out`; answers how many.
    size_t bind_references(std::u16string_view literal, std::vector<Handle>& out);
    // substitute with the names already bound (`candidates` from bind_references of the same
    // text), into `out`, reusing its storage.
    void substitute_bound(std::u16string_view literal, const Handle* candidates, std::u16string& out,
                          bool quote_values = false) const;

    // Watched variables: a reader that keeps copies of some values (the interpreter's view of
    // the title, the trace path, the cancel state ...) watches their names and reads them again
    // only when watched_changes() has moved. It moves when a watched variable is created,
    // given a different value or removed, and when the store is emptied.
    void watch(std::u16string_view name);
    uint64_t watched_changes() const { return m_watched_changes.load(std::memory_order_acquire); }

private:
    // One per name the store has seen, whether the variable exists now or not; slots are never
    // freed, so handles stay valid.
    struct Slot {
        std::u16string name;  // the spelling the variable was created with (while it exists)
        std::u16string value;
        bool exists = false;
        bool watched = false;
    };
    class ReadGuard;
    class WriteGuard;

    Slot* lookup(std::u16string_view name) const;  // the slot of an existing variable
    Slot& slot_of(std::u16string_view name);        // the name's slot, made when missing
    void assign(Slot& slot, std::u16string_view name, std::u16string_view value);
    void erase(Slot& slot);
    void expand(std::u16string& result, size_t scan, size_t replacements, bool quote_values) const;
    void note_watched_change() { m_watched_changes.fetch_add(1, std::memory_order_acq_rel); }

    bool m_lock_reads;
    mutable StoreLock m_lock;
    std::deque<Slot> m_slots;  // a deque: slots do not move as it grows
    // Keyed by the lower-cased name; a lookup lower-cases the name it is given as it hashes and
    // compares, so that finding a variable allocates nothing.
    std::unordered_map<std::u16string, Slot*, LowerCaseHash, LowerCaseEqual> m_index;
    std::atomic<uint64_t> m_watched_changes{0};
};

using VariableHandle = TVariableManager::Handle;

// The longest a single expansion may grow and how many references it may replace; past either,
// the rest of the text stays unexpanded (values that refer to themselves never settle).
inline constexpr size_t k_max_expansion_replacements = 10000;
inline constexpr size_t k_max_expansion_length = 16 * 1024 * 1024;

}  // namespace kv::script
