// The variable store: one process-wide map from name to text, shared by the interpreter,
// dialogs and worker threads.
#pragma once

#include "base/text.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::script {

// Names compare without regard to case; a variable keeps the letter case it was created with.
// Every write takes the lock; reads take it too when `lock_reads` is set (as the engine's store
// is), so single operations are atomic while sequences of them are not.
class TVariableManager {
public:
    explicit TVariableManager(bool lock_reads = true);

    void add(std::u16string_view name, std::u16string_view value);  // the empty name is ignored
    void remove(std::u16string_view name);
    void clear();

    bool contains(std::u16string_view name) const;
    std::optional<std::u16string> find(std::u16string_view name) const;
    std::u16string get(std::u16string_view name) const;  // empty when absent
    bool contains_value(std::u16string_view value) const;  // compared without regard to case

    std::vector<std::u16string> names() const;
    // name, value, name, value ... (order carries no meaning)
    std::vector<std::u16string> flat_list() const;

    // Expands references ($NAME$) as the engine does everywhere; `quote_values` puts each
    // inserted value in double quotes for the expression evaluator.
    std::u16string substitute(std::u16string_view literal, bool quote_values = false) const;

    // Watched variables: a reader that keeps copies of some values (the interpreter's view of
    // the title, the trace path, the cancel state ...) watches their names and reads them again
    // only when watched_changes() has moved. It moves when a watched variable is created,
    // given a different value or removed, and when the store is emptied.
    void watch(std::u16string_view name);
    uint64_t watched_changes() const { return m_watched_changes.load(std::memory_order_acquire); }

private:
    struct Entry {
        std::u16string name;
        std::u16string value;
        bool watched = false;
    };
    std::unique_lock<std::mutex> read_lock() const;
    const Entry* lookup(std::u16string_view name) const;
    bool is_watched(std::u16string_view key) const;
    void note_watched_change() { m_watched_changes.fetch_add(1, std::memory_order_acq_rel); }

    bool m_lock_reads;
    mutable std::mutex m_lock;
    // Keyed by the lower-cased name; a lookup lower-cases the name it is given as it hashes and
    // compares, so that finding a variable allocates nothing.
    std::unordered_map<std::u16string, Entry, LowerCaseHash, LowerCaseEqual> m_entries;
    std::vector<std::u16string> m_watched;  // lower-cased
    std::atomic<uint64_t> m_watched_changes{0};
};

// The longest a single expansion may grow and how many references it may replace; past either,
// the rest of the text stays unexpanded (values that refer to themselves never settle).
inline constexpr size_t k_max_expansion_replacements = 10000;
inline constexpr size_t k_max_expansion_length = 16 * 1024 * 1024;

}  // namespace kv::script
