// The variable store: one process-wide map from name to text, shared by the interpreter,
// dialogs and worker threads.
#pragma once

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

private:
    struct Entry {
        std::u16string name;
        std::u16string value;
    };
    std::unique_lock<std::mutex> read_lock() const;
    const Entry* lookup(std::u16string_view name) const;

    bool m_lock_reads;
    mutable std::mutex m_lock;
    std::unordered_map<std::u16string, Entry> m_entries;  // keyed by the lower-cased name
};

// The longest a single expansion may grow and how many references it may replace; past either,
// the rest of the text stays unexpanded (values that refer to themselves never settle).
inline constexpr size_t k_max_expansion_replacements = 10000;
inline constexpr size_t k_max_expansion_length = 16 * 1024 * 1024;

}  // namespace kv::script
