/*
 * Checks a script in fixed passes before it runs: block nesting and counts, label collection, the
 * per-statement rules the catalogue names, then wizard loop contents. run_compile first resets the
 * variable store to the engine's own names and resolves the statements when the caller has not,
 * then runs the passes in that order. Labels must be collected before the statement pass, because
 * a jump's check looks them up in the result. The statement pass walks the script in order, so a
 * variable is "defined" only if an earlier statement declared it. Faults decides whether the first
 * fault ends everything (Stop) or each is noted and the passes go on.
 */
#include "script/compiler.h"

#include "base/text.h"
#include "script/catalogue.h"
#include "script/expression.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kv::script {

namespace {

// Message texts as views of known length: a plain literal would be measured at every use.
using namespace std::string_view_literals;

// The source label under which every compile-time declaration is written to the variable store.
constexpr std::u16string_view k_label = u"Compilation";

// Raised inside the passes at a fault; the caller either ends compilation with it or notes
// it and goes on with the next statement.
struct CompileError {
    int32_t index;
    std::u16string message;
    std::vector<int> parameters = {};
};

// Where the passes hand their faults: the first ends compilation, unless every fault is wanted.
class Faults {
public:
    explicit Faults(bool all) : m_all(all) {}

    // Runs one unit of a pass. Only CompileError is caught; it is recorded with `stage`, and in
    // first-only mode Stop is thrown so that run_compile ends every pass. Any other exception
    // passes through.
    template <typename Step>
    void step(CompileStage stage, Step&& run) {
        try {
            run();
        } catch (CompileError& error) {
            m_found.push_back({error.index, std::move(error.message), stage, std::move(error.parameters)});
            if (!m_all) throw Stop{};
        }
    }
    // Carries nothing: by the time it is thrown the fault is already the last entry of found().
    struct Stop {};
    std::vector<CompileFault>& found() { return m_found; }

private:
    bool m_all;
    std::vector<CompileFault> m_found;
};

// Engine names declared as "FALSE" at each compile, so that a script's "defined" checks find them.
constexpr std::array k_false_names = {
    u"ZELK_TIMEOUT", u"GPOPATH", u"SETUPPATH", u"NATIVE_ENGINE", u"NATIVE_OVERWRITE_OLDER",
    u"NATIVE_OVERRIDE_PERMISSIONS", u"NATIVE_OVERRIDE_NON_RESTORABLE_PERMISSIONS", u"DELAYUNTIL_APPLYCHANGES",
};

// Engine names declared with an empty value, for the same reason.
constexpr std::array k_empty_names = {
    u"CHARSET_OVERRIDE", u"NATIVE_OLDLOG", u"NATIVE_LOGGING", u"ZELK_COMPRESSCACHE", u"ZELK_DISABLEROLLBACK",
    u"ZELK_DISABLEVISTARESTARTMANAGER", u"IISHOST", u"OVERRIDECACHE", u"ZELKLOGO", u"TIME", u"DATE",
    u"NEWINSTANCE", u"SELECTED", u"WINDOWHANDLE", u"EXEDIR", u"EXEFILE", u"UNINSTALLLINK", u"ENGINECACHE",
    u"COPYWEBLOCK", u"ABORT", u"SILENT", u"LOGGED", u"CMDLINE", u"REBOOTNOW", u"SFXPATH", u"SFXFILE",
    u"LASTERROR", u"PROGRESSMODE", u"CUSTOM_TASKBAR_PROGRESS_ENABLED", u"CUSTOM_TASKBAR_PROGRESS_PERCENT",
    u"CUSTOM_TASKBAR_PROGRESS_MAX", u"PROGRESSTEXT", u"PROGRESS", u"LICENSE", u"USERNAME", u"USERCOMPANY",
    u"REBOOTCOMPUTER", u"RUNAPP", u"WIZARD", u"VERSION", u"TARGETDIR", u"STARTMENU", u"ADVERTISE", u"ALLUSERS",
    u"COMPLETE", u"MINIMUM", u"PERSONALIZED", u"GLASS", u"MODIFY", u"REPAIR", u"REMOVE", u"DATADIR",
    u"PRODUCTCODE", u"REVISIONCODE", u"ROOTDIR", u"MAINTENANCE", u"NEWLINE", u"NEEDSUPGRADE",
    u"RECOMMENDEDUPGRADE", u"TITLE", u"COMPANY", u"TEMPDIR", u"SUPPORTDIR", u"MSIFILE", u"LANGUAGE",
    u"ABORTONERROR", u"ABORTEDONERROR", u"SAVEDATA",
};

// The store is cleared first, so declarations left from an earlier compile or run never count as
// defined.
void declare_engine_names(Variables& variables) {
    variables.clear();
    for (auto name : k_false_names) variables.set(name, u"FALSE", k_label);
    variables.set(u"NATIVE_ROLLBACK", u"TRUE", k_label);
    variables.set(u"NATIVE_ERROR", u"PROMPT", k_label);
    variables.set(u"NATIVE_OVERWRITE", u"PROMPT", k_label);
    variables.set(u"NATIVE_PROGRESS", u"0", k_label);
    for (auto name : k_empty_names) variables.set(name, u"", k_label);
}

// Reads the flag resolve_statements set for a statement marked "C".
bool is_commented_out(const StatementLists& s, size_t i) { return s.resolved->commented[i] != 0; }

// Answered by reference when a parameter does not exist, so a missing parameter and an empty one
// look alike to every check.
const std::u16string k_no_parameter;

// Parameter k of statement i; s.resolved is set for every pass (run_compile sees to it).
const std::u16string& parameter(const StatementLists& s, size_t i, int k) {
    // No block, a negative k, or start + k at or past the end give k_no_parameter. Example: a
    // block starting at 10 in 13 lines answers line(10, 2) for k = 2 and k_no_parameter for k = 3.
    size_t start = s.resolved->blocks[i];
    if (start == ResolvedStatements::k_no_block || k < 0 || start + k >= s.parameters.size()) return k_no_parameter;
    return s.parameters.line(start, k);
}

// Depth bookkeeping of the block pass: one kind per construct, each remembering the depths
// of the other three kinds when it was opened.
enum Kind { Conditional, While, Repeat, ForEach, KindCount };

struct BlockState {
    // opened and closed are running totals for check_counts; depth is the current nesting per
    // kind; total is every construct now open, wizard loops included; saved holds, per kind, a
    // stack of depth snapshots taken at each opening.
    std::array<int, KindCount> opened{}, closed{}, depth{};
    int total = 0;
    bool wizard_loop = false;
    std::array<std::vector<std::array<int, KindCount>>, KindCount> saved;
    std::vector<std::u16string> for_each_variables;

    // The snapshot is taken after the own depth is raised, so close compares only the other three
    // kinds.
    void open(Kind kind) {
        ++opened[kind];
        ++total;
        ++depth[kind];
        saved[kind].push_back(depth);
    }

    // Closes a construct; answers an error message or empty when the nesting is right.
    std::u16string_view close(Kind kind, std::u16string_view outside_scope, std::u16string_view crossing) {
        // The counters move before any check, so opened and closed stay in step for check_counts
        // even when this close is a fault.
        ++closed[kind];
        --total;
        --depth[kind];
        // With no snapshot there is no matching opener: e.g. a Wend with no While before it.
        if (saved[kind].empty()) return outside_scope;
        auto const& at_open = saved[kind].back();
        // Any other kind whose depth differs from its opening means the constructs cross. Example:
        // If, While, End: the If's snapshot has While depth 0, now 1, so End answers `crossing`.
        // The snapshot is popped only on success.
        for (int other = 0; other < KindCount; ++other)
            if (other != kind && at_open[other] != depth[other]) return crossing;
        saved[kind].pop_back();
        return {};
    }

    // Compares totals, not depths: true while any While, Repeat or For Each has more openers than
    // closers so far.
    bool any_loop_open() const {
        return opened[While] != closed[While] || opened[Repeat] != closed[Repeat] || opened[ForEach] != closed[ForEach];
    }
};

// Applies one block statement to the state and throws its error. A wizard loop counts as a
// conditional in the totals but takes no depth or snapshot, so while `wizard_loop` is set an End
// only lowers the counters; an If clears the flag, making the next End close that If.
void check_block_statement(const StatementLists& s, const std::vector<Flow>& flows, BlockState& b, size_t i) {
    Flow flow = flows[i];
    std::u16string_view error;
    if (flow == Flow::If) {
        b.wizard_loop = false;
        b.open(Conditional);
    } else if (flow == Flow::WizardLoop) {
        ++b.opened[Conditional];
        ++b.total;
        b.wizard_loop = true;
    } else if (flow == Flow::End) {
        if (b.wizard_loop) {
            ++b.closed[Conditional];
            --b.total;
        } else {
            error = b.close(Conditional, u"IF conditional closed outside of IF conditional scope"sv,
                            u"IF conditional closed outside of LOOP scope"sv);
        }
    } else if (flow == Flow::Break || flow == Flow::Continue) {
        if (!b.any_loop_open())
            throw CompileError{static_cast<int32_t>(i), s.names[i] + u" not allowed outside of LOOP scope"};
    } else if (flow == Flow::While) {
        b.open(While);
    } else if (flow == Flow::Wend) {
        error = b.close(While, u"WHILE loop closed outside of WHILE loop scope"sv,
                        u"WHILE loop closed outside of CONDITIONAL or REPEAT or FOR EACH loop scope"sv);
    } else if (flow == Flow::Repeat) {
        b.open(Repeat);
    } else if (flow == Flow::Until) {
        error = b.close(Repeat, u"REPEAT loop closed outside of REPEAT loop scope"sv,
                        u"REPEAT loop closed outside of CONDITIONAL or WHILE or FOR EACH loop scope"sv);
    } else if (flow == Flow::ForEach) {
        // The loop variable is parameter 1, compared without regard to case against every For Each
        // still open; on re-use the loop is not opened.
        const std::u16string& variable = parameter(s, i, 1);
        for (auto const& open : b.for_each_variables)
            if (equals_ignore_case(open, variable)) error = u"FOR EACH variable re-used inside nested FOR EACH loop"sv;
        if (error.empty()) {
            b.for_each_variables.push_back(variable);
            b.open(ForEach);
        }
    } else if (flow == Flow::Next) {
        error = b.close(ForEach, u"FOR EACH loop closed outside of FOR EACH loop scope"sv,
                        u"FOR EACH loop closed outside of CONDITIONAL or REPEAT or WHILE loop scope"sv);
        // The variable is popped only when the close succeeded, keeping the list aligned with the
        // open For Each loops.
        if (error.empty() && !b.for_each_variables.empty()) b.for_each_variables.pop_back();
    } else if (flow == Flow::Label) {
        // total counts wizard loops too, so a label inside one fails as well.
        if (b.total != 0) error = u"LABEL statements cannot be nested inside loops/conditionals"sv;
    }
    if (!error.empty()) throw CompileError{static_cast<int32_t>(i), std::u16string(error)};
}

// Each kind is its own step, so when every fault is wanted each unbalanced kind is reported.
// Example: three openers and two End give "Insufficient END statements".
void check_counts(const BlockState& b, Faults& faults) {
    struct Count { Kind kind; std::u16string_view too_few, too_many; };
    const Count counts[] = {
        {Conditional, u"Insufficient END statements", u"Too many END statements"},
        {While, u"Insufficient WEND statements", u"Too many WEND statements"},
        {Repeat, u"Insufficient UNTIL statements", u"Too many UNTIL statements"},
        {ForEach, u"Insufficient NEXT statements", u"Too many NEXT statements"},
    };
    for (auto const& c : counts) {
        faults.step(CompileStage::Counts, [&] {
            if (b.opened[c.kind] > b.closed[c.kind]) throw CompileError{k_whole_script_error, std::u16string(c.too_few)};
            if (b.opened[c.kind] < b.closed[c.kind]) throw CompileError{k_whole_script_error, std::u16string(c.too_many)};
        });
    }
}

// The flows the block pass has a rule for; every other statement leaves its state alone.
bool block_flow(Flow flow) {
    switch (flow) {
    case Flow::If:
    case Flow::WizardLoop:
    case Flow::End:
    case Flow::Break:
    case Flow::Continue:
    case Flow::While:
    case Flow::Wend:
    case Flow::Repeat:
    case Flow::Until:
    case Flow::ForEach:
    case Flow::Next:
    case Flow::Label: return true;
    default: return false;
    }
}

// Commented-out and non-block statements are skipped. A faulty statement's step ends, but counter
// changes it made before throwing remain.
void check_blocks(const StatementLists& s, const std::vector<Flow>& flows, Faults& faults) {
    BlockState b;
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (is_commented_out(s, i) || !block_flow(flows[i])) continue;
        faults.step(CompileStage::Blocks, [&] { check_block_statement(s, flows, b, i); });
    }
    check_counts(b, faults);
}

void collect_labels(const StatementLists& s, const std::vector<Flow>& flows, std::vector<std::u16string>& labels,
                    Faults& faults) {
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (flows[i] != Flow::Label) continue;
        faults.step(CompileStage::Labels, [&] {
            std::u16string written = parameter(s, i, 1);
            // Labels are kept upper-cased, so two labels differing only in case clash; the message
            // shows the text as written and points at parameter 1.
            std::u16string label = upper(written);
            for (auto const& known : labels)
                if (known == label) throw CompileError{static_cast<int32_t>(i), u"LABEL re-defined: " + written, {1}};
            labels.push_back(std::move(label));
        });
    }
}

// The statement pass: one statement's rules, with the declarations they make.
class StatementRules {
public:
    StatementRules(const StatementLists& s, Variables& v, CompileResult& result) : m_s(s), m_v(v), m_result(result) {}

    // A name the catalogue lacks has no entry and is passed over. Generic variable rules run
    // first, then a Pending statement's change entry becomes "FALSE" (change_table must already be
    // sized), then the statement's own rule.
    void apply(size_t i) {
        m_index = i;
        const StatementInfo* info = m_s.resolved->entries[i];
        if (!info) return;
        for (auto const& rule : info->variables) apply_generic(rule);
        if (info->change == ChangeEntry::Pending) m_result.change_table[i] = u"FALSE";
        apply_rule(info->rule);
    }

private:
    // As parameter(), with the statement's block looked up once.
    const std::u16string& param(int k) const { return parameter(m_s, m_index, k); }
    // The variable an assignment writes or a condition reads, when the interpreter bound it.
    VariableHandle target() const {
        // targets stays empty until the interpreter binds handles; before that every target is the
        // empty handle and checks go by name.
        auto const& targets = m_s.resolved->targets;
        return targets.empty() ? VariableHandle() : targets[m_index];
    }
    // `parameters`: the parameters the fault is about, so that an author is shown them.
    [[noreturn]] void fail(std::u16string message, std::vector<int> parameters) const {
        throw CompileError{static_cast<int32_t>(m_index), std::move(message), std::move(parameters)};
    }

    void require(std::u16string_view value, int parameter) const {
        if (value.empty()) fail(u"Variable required", {parameter});
    }
    // A declared name may be written as a reference, as result slots are read at run time.
    // `variable`, when given, is the handle of that name.
    void declare(std::u16string_view value, VariableHandle variable = {}) {
        // referenced_name takes the name out of a bare or referenced form; when nothing is left
        // nothing is declared. With a handle, that slot of the store is written.
        std::u16string_view name = referenced_name(value);
        if (name.empty()) return;
        if (variable) m_v.set(variable, upper(name), u"", k_label);
        else m_v.set(upper(name), u"", k_label);
    }
    void require_declare(std::u16string_view value, int parameter, VariableHandle variable = {}) {
        require(value, parameter);
        declare(value, variable);
    }
    void require_defined(const std::u16string& written, int parameter) const {
        // Unlike declare, this goes by variable_name, and the message repeats the parameter as
        // written.
        if (!m_v.exists(variable_name(written))) fail(u"Variable not defined: " + written, {parameter});
    }

    void apply_generic(const VariableRule& rule) {
        const std::u16string& value = param(rule.slot);
        switch (rule.check) {
        case VariableCheck::Declare: declare(value); break;
        case VariableCheck::RequireDeclare: require_declare(value, rule.slot); break;
        case VariableCheck::Defined: require_defined(value, rule.slot); break;
        }
    }

    void apply_rule(CompileRule rule);
    void check_condition();
    void check_web_media_block();

    const StatementLists& m_s;
    Variables& m_v;
    CompileResult& m_result;
    size_t m_index = 0;
    std::vector<std::u16string> m_for_each;
};

// The compared variable (parameter 1) is required. When parameter 2 is "5", nothing further is
// checked; otherwise a value that is a reference must name an existing variable, and the compared
// variable must exist, by its bound handle if the interpreter bound one, else by name.
void StatementRules::check_condition() {
    const std::u16string& variable = param(1);
    require(variable, 1);
    if (param(2) == u"5") return;
    const std::u16string& value = param(3);
    std::u16string value_reference = strip_reference(value);
    if (!value_reference.empty() && !m_v.exists(value_reference)) fail(u"Variable not defined: " + value, {3});
    VariableHandle bound = target();
    bool defined = bound ? m_v.store().contains(bound) : m_v.exists(referenced_name(variable));
    if (!defined) fail(u"Variable not defined: " + variable, {1});
}

void StatementRules::check_web_media_block() {
    // Everything up to the last "\", "/" or ":" is dropped first. Example: "media\a?b" leaves
    // "a?b", which fails for "?". An empty name passes; a named block needs parameter 2.
    std::u16string block = param(1);
    std::u16string_view file_name = block;
    size_t separator = file_name.find_last_of(u"\\/:");
    if (separator != std::u16string_view::npos) file_name.remove_prefix(separator + 1);
    // A path part is removed first; what is left must be a plain file name.
    if (file_name.find_first_of(u"\\/:*?\"<>|") != std::u16string_view::npos)
        fail(u"Web Media Block name must be a legal file name", {1});
    if (!block.empty() && param(2).empty()) fail(u"Web Media Block must have at least one download URL", {2});
}

void StatementRules::apply_rule(CompileRule rule) {
    switch (rule) {
    case CompileRule::None: break;
    case CompileRule::Condition: check_condition(); break;
    case CompileRule::Assignment: {
        std::u16string_view variable = param(1);
        // Only the part before the first "$ZELK$ZELK$" is the variable that must be given and is
        // declared.
        variable = variable.substr(0, variable.find(u"$ZELK$ZELK$"sv));
        require_declare(variable, 1, target());
        break;
    }
    case CompileRule::Arithmetic: {
        std::u16string operation = param(3);
        // Operations "13" and "14" need no result variable; any result given is still declared.
        if (operation != u"13" && operation != u"14") require(param(4), 4);
        declare(param(4));
        break;
    }
    case CompileRule::Split:
        // The fault points at both parameters; each one given is declared.
        if (param(3).empty() && param(4).empty()) fail(u"Variable required", {3, 4});
        declare(param(3));
        declare(param(4));
        break;
    case CompileRule::RegistryResult: {
        std::u16string_view first = param(1);
        // Example: "RESULT|x" requires and declares RESULT; "|x" fails as empty.
        require_declare(first.substr(0, first.find(u'|')), 1);
        break;
    }
    case CompileRule::Expression:
        // The result is declared before the expression is parsed, so it stays declared even when
        // the syntax check fails. Each "$" becomes a double quote before parsing.
        require_declare(param(2), 2);
        if (!expression_syntax_ok(replace_all(param(1), u"$", u"\"")))
            fail(u"Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax.", {1});
        break;
    case CompileRule::LoopVariable: {
        std::u16string variable = param(1);
        require(variable, 1);
        // The loop variable must be new; it is declared and pushed so the matching closer can
        // remove it, taking it out of scope for later statements.
        if (m_v.exists(upper(variable))) fail(u"FOR EACH variable previously defined outside FOR EACH loop", {1});
        declare(variable);
        m_for_each.push_back(upper(variable));
        break;
    }
    case CompileRule::LoopVariableEnd:
        // Removes the innermost open loop variable; with none open nothing happens.
        if (!m_for_each.empty()) {
            m_v.remove(m_for_each.back());
            m_for_each.pop_back();
        }
        break;
    case CompileRule::LabelTarget: {
        std::u16string label = param(1);
        auto const& labels = m_result.labels;
        // Relies on collect_labels having filled result.labels, compared upper-cased.
        if (std::find(labels.begin(), labels.end(), upper(label)) == labels.end()) fail(u"LABEL undefined: " + label, {1});
        break;
    }
    case CompileRule::Dialog: {
        // Parameter 1 names the dialog; parameter 2, the result, is declared; parameter 4, when
        // given, must already exist.
        if (param(1).empty()) fail(u"Dialog name not specified", {1});
        declare(param(2));
        std::u16string variable = param(4);
        if (!variable.empty() && !m_v.exists(variable_name(variable))) fail(u"Variable not defined: " + variable, {4});
        break;
    }
    case CompileRule::RestorePoint:
        // The result variable is checked only when parameter 1 is true.
        if (is_true(param(1))) require_declare(param(3), 3);
        break;
    case CompileRule::DownloadBlock: check_web_media_block(); break;
    case CompileRule::DeleteModes:
        if (!is_true(param(3)) && !is_true(param(4))) fail(u"At least one delete mode must be selected", {3, 4});
        break;
    case CompileRule::InstallTarget:
        if (param(3).empty())
            fail(u"A target folder must be specified for files that are being installed.\r"
                 u"The value $TARGETDIR$ represents the destination folder chosen by the user.",
                 {3});
        break;
    }
}

// Between a wizard loop and the first End after it only dialogs, comments and ignored statements
// may stand; each other statement there is its own fault.
void check_wizard_loops(const StatementLists& s, const std::vector<Flow>& flows, Faults& faults) {
    bool inside = false;
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (is_commented_out(s, i)) continue;
        Flow flow = flows[i];
        if (flow == Flow::WizardLoop) {
            inside = true;
        } else if (inside && flow == Flow::End) {
            inside = false;
        } else if (inside && flow != Flow::Dialog && flow != Flow::Comment && flow != Flow::Ignore) {
            faults.step(CompileStage::WizardLoops, [&] {
                throw CompileError{static_cast<int32_t>(i), u"Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"};
            });
        }
    }
}

// Runs every step; `faults` decides whether the first fault ends them.
CompileResult run_compile(const StatementLists& given, Variables& variables, Faults& faults) {
    CompileResult result;
    declare_engine_names(variables);
    ResolvedStatements own;
    // Resolved here only when the caller brought no lookups; `own` lives as long as `s`, and its
    // targets stay empty.
    if (!given.resolved) own = resolve_statements(given);
    StatementLists s{given.names, given.identifiers, given.marks, given.parameters, given.resolved ? given.resolved : &own};
    const std::vector<Flow>& flows = s.resolved->flows;
    try {
        check_blocks(s, flows, faults);
        collect_labels(s, flows, result.labels, faults);
        StatementRules rules(s, variables, result);
        // Set before the statement pass because apply writes change_table[i]; if a fault stops
        // compilation earlier, it stays empty.
        result.change_table.assign(s.names.size(), std::u16string(u"SKIP"));
        for (size_t i = 0; i < s.names.size(); ++i)
            if (!is_commented_out(s, i)) faults.step(CompileStage::Statements, [&] { rules.apply(i); });
        check_wizard_loops(s, flows, faults);
    } catch (const Faults::Stop&) {
        // Only first-only mode throws Stop, so only then does the result carry the fault; in
        // all-faults mode it keeps its success values.
        const CompileFault& first = faults.found().front();
        result.index = first.index;
        result.message = first.message;
    }
    return result;
}

}  // namespace

// One entry per statement in each list, in script order; the parameter block is found by the
// statement's identifier, and only the mark "C" counts as commented out. targets is left empty for
// the interpreter.
ResolvedStatements resolve_statements(const StatementLists& script) {
    ResolvedStatements resolved;
    size_t count = script.names.size();
    resolved.entries.reserve(count);
    resolved.flows.reserve(count);
    resolved.blocks.reserve(count);
    resolved.commented.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const StatementInfo* info = find_statement(script.names[i]);
        resolved.entries.push_back(info);
        resolved.flows.push_back(info ? info->flow : Flow::None);
        resolved.blocks.push_back(script.parameters.block(script.identifiers[i]).value_or(ResolvedStatements::k_no_block));
        resolved.commented.push_back(script.marks[i] == u"C");
    }
    return resolved;
}

CompileResult compile_script(const StatementLists& s, Variables& variables) {
    Faults first_only(false);
    return run_compile(s, variables, first_only);
}

// The compile result is dropped; the variable store is still left holding every declaration the
// passes made.
std::vector<CompileFault> compile_faults(const StatementLists& s, Variables& variables) {
    Faults all(true);
    run_compile(s, variables, all);
    return std::move(all.found());
}

}  // namespace kv::script
