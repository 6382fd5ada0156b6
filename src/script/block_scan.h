// Scans over the statement list that block navigation and loop jumps use. No jump table is
// precomputed: each scan walks the names, and a long scan keeps the windows alive through
// the pump callback.
#pragma once

#include "script/catalogue.h"
#include "script/payload.h"

#include <functional>
#include <optional>
#include <string_view>

namespace kv::script {

struct ScriptView {
    const std::vector<Flow>& flows;  // of each statement, from statement_flows()
    const Lines& marks;
    std::function<void()> pump;  // called every k_scan_pump_interval statements scanned

    size_t size() const { return flows.size(); }
    bool commented_out(size_t i) const { return marks[i] == u"C"; }
};

inline constexpr size_t k_scan_pump_interval = 313;

// From the statement after `from`, the first "Else", "Else If" or "End" of the same
// conditional block (nested "If" and "Wizard Loop" blocks are stepped over).
std::optional<size_t> find_branch(const ScriptView& script, size_t from);
// From the statement after `from`, the "End" of the same conditional block.
std::optional<size_t> find_block_end(const ScriptView& script, size_t from);

// The closer of the loop opened before `from` (its kind given by its `opener`), searching
// forward; nested loops met on the way are stepped over whole.
std::optional<size_t> find_loop_closer(const ScriptView& script, size_t from, Flow opener);
// The nearest opener of kind `opener` before `from`, searching backward; nested loops met on
// the way are stepped over whole.
std::optional<size_t> find_loop_opener(const ScriptView& script, size_t from, Flow opener);

}  // namespace kv::script
