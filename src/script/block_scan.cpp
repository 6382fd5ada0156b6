#include "script/block_scan.h"

namespace kv::script {

namespace {

bool is_loop_opener(std::u16string_view name) { return name == u"While" || name == u"Repeat" || name == u"For Each"; }
bool is_loop_closer(std::u16string_view name) { return name == u"Wend" || name == u"Until" || name == u"Next"; }

class Counter {
public:
    explicit Counter(const ScriptView& script) : m_script(script) {}
    void tick() {
        if (++m_scanned % k_scan_pump_interval == 0 && m_script.pump) m_script.pump();
    }

private:
    const ScriptView& m_script;
    size_t m_scanned = 0;
};

enum class Stop { AtBranch, AtEndOnly };

std::optional<size_t> scan_block(const ScriptView& script, size_t from, Stop stop) {
    Counter counter(script);
    int nesting = 0;
    for (size_t i = from + 1; i < script.size(); ++i) {
        counter.tick();
        if (script.commented_out(i)) continue;
        const std::u16string& name = script.names[i];
        if (name == u"If" || name == u"Wizard Loop") {
            ++nesting;
        } else if (name == u"End") {
            if (nesting == 0) return i;
            --nesting;
        } else if (stop == Stop::AtBranch && nesting == 0 && (name == u"Else" || name == u"Else If")) {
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

std::u16string_view loop_closer(std::u16string_view opener) {
    if (opener == u"While") return u"Wend";
    if (opener == u"Repeat") return u"Until";
    return u"Next";
}

std::u16string_view loop_opener(std::u16string_view closer) {
    if (closer == u"Wend") return u"While";
    if (closer == u"Until") return u"Repeat";
    return u"For Each";
}

std::optional<size_t> find_loop_closer(const ScriptView& script, size_t from, std::u16string_view opener) {
    Counter counter(script);
    std::u16string_view closer = loop_closer(opener);
    for (size_t i = from + 1; i < script.size(); ++i) {
        counter.tick();
        if (script.commented_out(i)) continue;
        const std::u16string& name = script.names[i];
        if (name == closer) return i;
        if (is_loop_opener(name)) {
            auto nested_end = find_loop_closer(script, i, name);
            if (!nested_end) return std::nullopt;
            i = *nested_end;
        }
    }
    return std::nullopt;
}

std::optional<size_t> find_loop_opener(const ScriptView& script, size_t from, std::u16string_view opener) {
    Counter counter(script);
    for (size_t i = from; i-- > 0;) {
        counter.tick();
        if (script.commented_out(i)) continue;
        const std::u16string& name = script.names[i];
        if (name == opener) return i;
        if (is_loop_closer(name)) {
            auto nested_start = find_loop_opener(script, i, loop_opener(name));
            if (!nested_start) return std::nullopt;
            i = *nested_start;
        }
    }
    return std::nullopt;
}

}  // namespace kv::script
