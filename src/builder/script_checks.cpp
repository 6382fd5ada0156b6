/*
 * Checks an assembled script before a build and places each fault at the source file and line its
 * statement came from. check_compile_rules runs the compiler's fault check, pairs block openers
 * and closers itself so that an unclosed block is blamed on its opener, and drops the compiler
 * faults that only follow from such a block. check_values tests each written slot value against
 * its slot's kind. The two warn functions flag statements this engine passes over, and statements
 * that run changes when NATIVE_ENGINE is never set. Statements whose mark is "C" take no part in
 * any check.
 */
#include "builder/script_checks.h"

#include "base/text.h"
#include "builder/name_guid.h"
#include "script/catalogue.h"
#include "script/compiler.h"
#include "script/variables.h"

#include <algorithm>
#include <optional>

namespace kv::builder {

namespace {

using script::Flow;

// Keeps a compiler message on one diagnostic line.
std::string one_line(std::u16string_view message) {
    std::string text = to_utf8(message);
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool active(const script::Payload& p, size_t i) { return p.marks[i] != u"C"; }

// The kinds of block the compiler counts: "If" and "Wizard Loop" are both closed by "End".
enum BlockKind { Conditional, WhileLoop, RepeatLoop, ForEachLoop, NoBlock };

BlockKind opened_kind(Flow flow) {
    switch (flow) {
        case Flow::If:
        case Flow::WizardLoop: return Conditional;
        case Flow::While: return WhileLoop;
        case Flow::Repeat: return RepeatLoop;
        case Flow::ForEach: return ForEachLoop;
        default: return NoBlock;
    }
}

BlockKind closed_kind(Flow flow) {
    switch (flow) {
        case Flow::End: return Conditional;
        case Flow::Wend: return WhileLoop;
        case Flow::Until: return RepeatLoop;
        case Flow::Next: return ForEachLoop;
        default: return NoBlock;
    }
}

// Linear search: the name of the first catalogue entry with this flow, or empty when none has it.
std::u16string_view name_of(Flow flow) {
    for (const script::StatementInfo& info : script::statement_catalogue())
        if (info.flow == flow) return info.name;
    return {};
}

// How the openers and closers of the script pair up, each kind on its own as the compiler
// counts them, and where an "Else" stands outside an "If" block.
struct BlockMatch {
    std::vector<size_t> unclosed;  // openers no closer matches
    std::vector<size_t> unopened;  // closers that match no opener
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<size_t> stray_branches;  // "Else" and "Else If" whose innermost block is no "If"
};

// Each kind keeps its own stack, so a closer pairs with the last open block of its own kind even
// across others. With If(0) While(1) End(2) Wend(3), End pairs with 0 and Wend with 1. nesting
// tracks every open block so that Else can see the innermost one.
BlockMatch match_blocks(const script::Payload& p, const std::vector<Flow>& flows) {
    BlockMatch match;
    // One stack per kind; NoBlock is last in the enum, so it gives the count (4).
    std::vector<size_t> open[NoBlock];
    std::vector<size_t> nesting;  // every open block, innermost last
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (!active(p, i)) continue;
        Flow flow = flows[i];
        if (BlockKind kind = opened_kind(flow); kind != NoBlock) {
            open[kind].push_back(i);
            nesting.push_back(i);
        } else if (BlockKind kind = closed_kind(flow); kind != NoBlock) {
            if (open[kind].empty()) {
                match.unopened.push_back(i);
                continue;
            }
            size_t opener = open[kind].back();
            open[kind].pop_back();
            match.pairs.emplace_back(opener, i);
            // The opener is removed wherever it sits in nesting, which need not be the end once
            // kinds interleave.
            nesting.erase(std::find(nesting.begin(), nesting.end(), opener));
        } else if (flow == Flow::Else || flow == Flow::ElseIf) {
            // Only an innermost "If" allows a branch; a "Wizard Loop" counts as a conditional for
            // pairing but is not an "If" here.
            if (nesting.empty() || flows[nesting.back()] != Flow::If) match.stray_branches.push_back(i);
        }
    }
    for (auto& kind : open) match.unclosed.insert(match.unclosed.end(), kind.begin(), kind.end());
    // Sorted so openers from every kind are reported in script order.
    std::sort(match.unclosed.begin(), match.unclosed.end());
    return match;
}

// True when some matched pair strictly encloses statement i.
bool inside_closed_block(const BlockMatch& match, size_t i) {
    return std::any_of(match.pairs.begin(), match.pairs.end(), [&](auto const& pair) { return pair.first < i && i < pair.second; });
}

std::string slot_names(const script::StatementInfo* info, const std::vector<int>& parameters) {
    std::string names;
    for (int k : parameters) {
        // Parameter numbers count from 1; without catalogue information, or past the last slot,
        // the number itself is shown. Parameters {2, 3} give "'2' or '3'" then.
        std::string name = info && size_t(k) <= info->slots.size() ? to_utf8(info->slots[k - 1].name) : std::to_string(k);
        names += (names.empty() ? "'" : " or '") + name + "'";
    }
    return names;
}

// The compiler's message, with what an author needs to find the fault.
std::string compile_message(const script::Payload& p, const script::CompileFault& fault) {
    std::string message = one_line(fault.message);
    // Only "Variable required" faults that name parameters get the statement and slot names added.
    if (fault.message != u"Variable required" || fault.parameters.empty()) return message;
    const std::u16string& name = p.names[size_t(fault.index)];
    return message + ": '" + to_utf8(name) + "' needs a variable name in slot " +
           slot_names(script::find_statement(name), fault.parameters);
}

Diagnostic at_statement(const AssembledScript& script, size_t index, std::string message) {
    const StatementOrigin& origin = script.origins[index];
    return {origin.file, origin.line + 1, std::move(message)};
}

// Whether the compiler already blamed this exact statement at the Blocks stage.
bool located_fault_at(const std::vector<script::CompileFault>& faults, size_t index) {
    return std::any_of(faults.begin(), faults.end(), [&](auto const& f) {
        return f.stage == script::CompileStage::Blocks && f.index == int32_t(index);
    });
}

// The compiler blames a block left open on the script as a whole, and on every "Label" after
// it; the author needs the opener instead.
void block_structure(const AssembledScript& script, const BlockMatch& match,
                     const std::vector<script::CompileFault>& faults, std::vector<Diagnostic>& errors) {
    const script::Payload& p = script.payload;
    std::vector<Flow> flows = script::statement_flows(p.names);
    // The compiler's own words for the count, with the statement that makes it wrong.
    for (size_t i : match.unclosed) {
        // The expected closer: "End" for a conditional, otherwise the loop's own closer.
        Flow closer = opened_kind(flows[i]) == Conditional ? Flow::End : script::loop_closer(flows[i]);
        errors.push_back(at_statement(script, i, "Insufficient " + to_utf8(upper(name_of(closer))) + " statements: this '" +
                                                     to_utf8(p.names[i]) + "' is never closed"));
    }
    for (size_t i : match.unopened)
        if (!located_fault_at(faults, i))
            errors.push_back(at_statement(script, i, "Too many " + to_utf8(upper(p.names[i])) + " statements: this '" +
                                                         to_utf8(p.names[i]) + "' closes no open block"));
    for (size_t i : match.stray_branches)
        errors.push_back(at_statement(script, i, "'" + to_utf8(p.names[i]) + "' stands outside an If block"));
}

bool caused_by_unclosed_block(const script::Payload& p, const BlockMatch& match, const script::CompileFault& fault) {
    // Count faults are dropped whenever block_structure found an unmatched opener or closer, since
    // that report already covers them.
    if (fault.stage == script::CompileStage::Counts) return !match.unclosed.empty() || !match.unopened.empty();
    if (fault.stage != script::CompileStage::Blocks || fault.index < 0) return false;
    size_t i = size_t(fault.index);
    // A Blocks fault is dropped only on a "Label" that no matched pair encloses, which is how the
    // compiler blames a block left open.
    return script::find_statement(p.names[i]) && script::find_statement(p.names[i])->flow == Flow::Label &&
           !inside_closed_block(match, i);
}

// A value containing '$' or '#' refers to a variable and is not checked.
bool is_reference(std::u16string_view value) { return value.find_first_of(u"$#") != std::u16string_view::npos; }

// TRUE and FALSE match in any case; -1 and 0 only as written.
bool is_truth(std::u16string_view value) {
    return equals_ignore_case(value, u"TRUE") || equals_ignore_case(value, u"FALSE") || value == u"-1" || value == u"0";
}

bool is_whole_number(std::u16string_view value) {
    // One optional sign, then 1 to 19 decimal digits: "+7" and "-0" pass, while "1.5" and " 7" do
    // not.
    if (!value.empty() && (value[0] == u'-' || value[0] == u'+')) value.remove_prefix(1);
    return !value.empty() && value.size() <= 19 &&
           std::all_of(value.begin(), value.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

std::string allowed_choices(const script::Slot& slot) {
    // Without listed choices the slot takes codes 0 to last_code.
    if (slot.choices.empty()) return "0 to " + std::to_string(slot.last_code);
    std::string list;
    for (const script::ChoiceValue& value : slot.choices) {
        list += list.empty() ? "" : ", ";
        list += to_utf8(value.name);
        // Each choice shows its name, with its code and any alias in parentheses when the code
        // differs from the name.
        if (value.name != value.code) list += " (" + to_utf8(value.code) + (value.alias.empty() ? "" : ", " + to_utf8(value.alias)) + ")";
    }
    return list;
}

// What is wrong with a written value, or nothing.
std::optional<std::string> value_fault(const script::Slot& slot, std::u16string_view value) {
    // For an option slot only the text before the first '|' is checked: "TRUE|x" checks "TRUE".
    if (slot.option) value = value.substr(0, value.find(u'|'));
    if (value.empty() || is_reference(value)) return std::nullopt;
    switch (slot.kind) {
        case script::SlotKind::Boolean:
            if (is_truth(value)) return std::nullopt;
            return "is not a truth value; allowed: TRUE, FALSE, -1, 0 or a $VARIABLE$ reference";
        case script::SlotKind::Number:
            if (is_whole_number(value)) return std::nullopt;
            return "is not a whole number; allowed: a decimal integer or a $VARIABLE$ reference";
        case script::SlotKind::Choice:
            if (script::is_choice_code(slot, value)) return std::nullopt;
            return "is not one of its choices; allowed: " + allowed_choices(slot);
        case script::SlotKind::Guid:
            if (is_registry_guid(value)) return std::nullopt;
            return "is not a GUID in registry form; allowed: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} or a $VARIABLE$ reference";
        // Other slot kinds take any text.
        default: return std::nullopt;
    }
}

}  // namespace

void check_compile_rules(const AssembledScript& script, std::vector<Diagnostic>& errors) {
    const script::Payload& p = script.payload;
    // A fresh variable store holding only the compiler variables, so the compiler sees #NAME#
    // values and nothing set at run time.
    script::TVariableManager store;
    script::Variables variables(store);
    variables.set_compiler_variables(p.compiler_variables);
    script::ParameterSource parameters(p.parameters);
    std::vector<script::CompileFault> faults =
        script::compile_faults({p.names, p.identifiers, p.marks, parameters}, variables);
    BlockMatch match = match_blocks(p, script::statement_flows(p.names));
    block_structure(script, match, faults, errors);
    for (const script::CompileFault& fault : faults) {
        if (caused_by_unclosed_block(p, match, fault)) continue;
        if (fault.index < 0 || size_t(fault.index) >= script.origins.size()) {
            errors.push_back({std::string(k_project_file_name), 0, one_line(fault.message)});
            continue;
        }
        errors.push_back(at_statement(script, size_t(fault.index), compile_message(p, fault)));
    }
}

void check_compiles(const AssembledScript& script) {
    std::vector<Diagnostic> errors;
    check_compile_rules(script, errors);
    if (!errors.empty()) throw ProjectError(errors);
}

void check_values(const AssembledScript& script, std::vector<Diagnostic>& errors) {
    const script::Payload& p = script.payload;
    script::ParameterSource parameters(p.parameters);
    for (size_t i = 0; i < p.names.size(); ++i) {
        const script::StatementInfo* info = script::find_statement(p.names[i]);
        // Statements outside the catalogue, and inactive ones, are skipped.
        if (!info || !active(p, i)) continue;
        const StatementOrigin& origin = script.origins[i];
        // Only slots that both the catalogue and the origin know are checked; a negative parameter
        // line means the slot was not written.
        for (size_t k = 1; k <= info->slots.size() && k <= origin.parameter_lines.size(); ++k) {
            if (origin.parameter_lines[k - 1] < 0) continue;
            std::u16string value = parameters.get_or_empty(p.identifiers[i], int(k));
            const script::Slot& slot = info->slots[k - 1];
            if (auto fault = value_fault(slot, value))
                errors.push_back({origin.file, origin.line_of(int(k)),
                                  "'" + to_utf8(info->name) + "' slot '" + to_utf8(slot.name) + "': '" + to_utf8(value) +
                                      "' " + *fault});
        }
    }
}

void warn_not_carried_out(const AssembledScript& script, std::vector<Diagnostic>& warnings) {
    const script::Payload& p = script.payload;
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (!active(p, i)) continue;
        const script::StatementInfo* info = script::find_statement(p.names[i]);
        // A catalogue statement is warned only when its carrier is None.
        if (info && info->carrier != script::Carrier::None) continue;
        // A name neither in the catalogue nor a plug-in's was reported as unknown already.
        if (!info && std::none_of(p.plugin_statements.begin(), p.plugin_statements.end(),
                                  [&](const std::u16string& plugin) { return equals_ignore_case(plugin, p.names[i]); }))
            continue;
        std::string what = info ? "'" + to_utf8(p.names[i]) + "'" : "plug-in statement '" + to_utf8(p.names[i]) + "'";
        Diagnostic d = at_statement(script, i, what + " is not carried out by this engine yet; a setup passes over it");
        d.severity = Severity::Warning;
        warnings.push_back(std::move(d));
    }
}

// Any active "Set Variable" whose variable is NATIVE_ENGINE (compared upper-cased) ends the check
// with no warnings, wherever it stands and whatever value it sets; statements collected before it
// are dropped too.
void warn_engine_not_chosen(const AssembledScript& script, std::vector<Diagnostic>& warnings) {
    const script::Payload& p = script.payload;
    script::ParameterSource parameters(p.parameters);
    std::vector<size_t> runs;
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (!active(p, i)) continue;
        const script::StatementInfo* info = script::find_statement(p.names[i]);
        if (!info) continue;
        if (info->flow == script::Flow::SetVariable &&
            upper(script::variable_name(parameters.get_or_empty(p.identifiers[i], 1))) == u"NATIVE_ENGINE")
            return;
        // Statements are only collected here; the warnings go out after the whole script was
        // searched for NATIVE_ENGINE.
        if (info->build == script::BuildRole::RunsChanges) runs.push_back(i);
    }
    for (size_t i : runs) {
        Diagnostic d = at_statement(script, i,
                                    "'" + to_utf8(p.names[i]) +
                                        "' would run the changes with the Windows Installer engine, which this engine does "
                                        "not carry yet, and answer ERROR: set NATIVE_ENGINE to TRUE (\"Set Variable\") "
                                        "before it to install with the native engine");
        d.severity = Severity::Warning;
        warnings.push_back(std::move(d));
    }
}

}  // namespace kv::builder
