/*
 * Matches block openers with their closers over the statements' flow kinds, skipping statements
 * marked as commented out. Conditional scans keep a nesting count of If and Wizard Loop openers;
 * loop scans recurse over each nested loop they meet. Every scan counts the statements it visits
 * and calls the pump every k_scan_pump_interval of them.
 */
#include "script/block_scan.h"

namespace kv::script {

namespace {

class Counter {
public:
    explicit Counter(const ScriptView& script) : m_script(script) {}
    void tick() {
        // Each scan, including every nested loop scan, has its own counter, so its count starts
        // again from zero.
        if (++m_scanned % k_scan_pump_interval == 0 && m_script.pump) m_script.pump();
    }

private:
    const ScriptView& m_script;
    size_t m_scanned = 0;
};

enum class Stop { AtBranch, AtEndOnly };

// Suppose the opener is followed by If, End, Else. The inner If raises nesting to 1, its End
// lowers it back to 0, and the Else is returned.
std::optional<size_t> scan_block(const ScriptView& script, size_t from, Stop stop) {
    Counter counter(script);
    int nesting = 0;
    for (size_t i = from + 1; i < script.size(); ++i) {
        counter.tick();
        if (script.commented_out(i)) continue;
        Flow flow = script.flows[i];
        if (opens_conditional(flow)) {
            ++nesting;
        } else if (flow == Flow::End) {
            if (nesting == 0) return i;
            --nesting;
        } else if (stop == Stop::AtBranch && nesting == 0 && (flow == Flow::Else || flow == Flow::ElseIf)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<size_t> find_branch(const ScriptView& script, size_t from) {
    return scan_block(script, from, Stop::AtBranch);
}

std::optional<size_t> find_block_end(const ScriptView& script, size_t from) {
    return scan_block(script, from, Stop::AtEndOnly);
}

std::optional<size_t> find_loop_closer(const ScriptView& script, size_t from, Flow opener) {
    Counter counter(script);
    Flow closer = loop_closer(opener);
    for (size_t i = from + 1; i < script.size(); ++i) {
        counter.tick();
        if (script.commented_out(i)) continue;
        Flow flow = script.flows[i];
        if (flow == closer) return i;
        if (opens_loop(flow)) {
            auto nested_end = find_loop_closer(script, i, flow);
            if (!nested_end) return std::nullopt;
            i = *nested_end;
        }
    }
    return std::nullopt;
}

std::optional<size_t> find_loop_opener(const ScriptView& script, size_t from, Flow opener) {
    Counter counter(script);
    // Counts down from from - 1 to 0 without wrapping below zero.
    for (size_t i = from; i-- > 0;) {
        counter.tick();
        if (script.commented_out(i)) continue;
        Flow flow = script.flows[i];
        if (flow == opener) return i;
        if (closes_loop(flow)) {
            auto nested_start = find_loop_opener(script, i, loop_opener(flow));
            if (!nested_start) return std::nullopt;
            i = *nested_start;
        }
    }
    return std::nullopt;
}

}  // namespace kv::script
