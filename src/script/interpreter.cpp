/*
 * Runs a compiled setup script one statement at a time: the constructor binds variable handles,
 * and run compiles, prepares variables, then fetches and dispatches statements until the index
 * passes the end or the script ends. Control-flow state persists between statements: m_index is
 * the next statement, m_conditional_depth with m_end_pending and m_evaluate_else_if tracks If
 * blocks, m_loop_stack and m_for_each track loops, and m_navigating with m_direction moves among a
 * wizard loop's dialogs. An exception thrown by any statement becomes a reported runtime error
 * that ends the loop.
 */
#include "script/interpreter.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "script/catalogue.h"
#include "script/condition.h"
#include "script/trace_mask.h"

namespace kv::script {

namespace {

constexpr std::u16string_view k_initialization = u"Initialization";
constexpr uint64_t k_pump_interval_ms = 314;
// Ends the name parameter of a "Set Variable" whose variable is persisted, followed by "TRUE".
constexpr std::u16string_view k_persist_marker = u"$ZELK$ZELK$";
// A shared empty line, returned by reference for statements that have no parameter block.
const std::u16string k_empty_parameter;

bool is_plugin(const Payload& payload, std::u16string_view name) {
    for (auto const& plugin : payload.plugin_statements)
        if (equals_ignore_case(plugin, name)) return true;
    return false;
}

}  // namespace

Interpreter::Interpreter(const Payload& payload, Variables& variables, InterpreterServices services)
    : m_payload(payload),
      m_parameters(payload.parameters),
      m_resolved(resolve_statements(lists())),
      m_statements(m_resolved.entries),
      m_flows(m_resolved.flows),
      m_vars(variables),
      m_services(std::move(services)) {
    // m_plugin is indexed like the statements: a name is flagged when it matches a plug-in
    // statement name, ignoring case.
    m_plugin.reserve(payload.names.size());
    for (const std::u16string& name : payload.names)
        m_plugin.push_back(!payload.plugin_statements.empty() && is_plugin(payload, name));
    // expand_param, evaluate_condition and set_variable read these handles, so they are bound
    // before any run.
    bind_variables();
}

// Takes the handles of every name the parameters fix: the reference candidates of each line
// and the variable of each assignment and condition. Names are never expanded there, so they
// are known now; a variable created later, by any name spelling, is the one the handle finds.
void Interpreter::bind_variables() {
    TVariableManager& store = m_vars.store();
    const Lines& lines = m_payload.parameters;
    // Scripts repeat their texts and names: each distinct one is bound once, and lines of the
    // same text share their handles.
    std::unordered_map<std::u16string_view, uint32_t> bound_lines;
    // Maps each parameter line to the offset of its first reference in m_references, or to
    // k_unbound.
    m_reference_start.assign(lines.size(), 0);
    // Identifier lines are not read as parameters: they stay unbound (and are expanded by
    // name should a statement read its own identifier line).
    for (size_t start : m_resolved.blocks)
        if (start != ResolvedStatements::k_no_block) m_reference_start[start] = k_unbound;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        // Lines without a '$' bind nothing and keep offset 0.
        if (m_reference_start[i] == k_unbound || line.find(u'$') == std::u16string::npos) continue;
        // try_emplace records the current end of m_references before binding. The first line of a
        // text binds its references at that offset, and every repeat of the same text reuses it,
        // so two lines "$A$ $B$" share one offset.
        auto [known, added] = bound_lines.try_emplace(line, static_cast<uint32_t>(m_references.size()));
        if (added) store.bind_references(line, m_references);
        m_reference_start[i] = known->second;
    }

    size_t count = m_payload.statement_count();
    std::unordered_map<std::u16string_view, VariableHandle> bound_names;
    m_resolved.targets.resize(count);
    auto fixed = [&](size_t index, int k) {
        size_t start = m_resolved.blocks[index];
        // A statement without a block, or a k past the last line, gives an empty name instead of
        // reading out of range.
        if (start == ResolvedStatements::k_no_block || start + k >= lines.size()) return std::u16string_view();
        return std::u16string_view(lines[start + k]);
    };
    for (size_t i = 0; i < count; ++i) {
        std::u16string_view name;
        switch (m_flows[i]) {
        case Flow::SetVariable:
            name = fixed(i, 1);
            // The persist marker and its flag are cut off first, so "X$ZELK$ZELK$TRUE" binds like
            // the plain name before the marker.
            name = referenced_name(name.substr(0, name.find(k_persist_marker)));
            break;
        case Flow::If:
        case Flow::ElseIf:
        case Flow::While:
        case Flow::Until:
            // Operator 5 tests whether a variable exists, so its parameter is used as written;
            // other operators pass it through referenced_name.
            name = fixed(i, 2) == u"5" ? fixed(i, 1) : referenced_name(fixed(i, 1));
            break;
        default: continue;
        }
        // Names that repeat are looked up in the store once and share the handle.
        auto [known, added] = bound_names.try_emplace(name);
        if (added) known->second = store.handle(name);
        m_resolved.targets[i] = known->second;
    }
    // With these handles, set_variable recognises special variables by comparing handles instead
    // of names.
    m_native_logging = store.handle(u"NATIVE_LOGGING");
    m_abort = store.handle(u"ABORT");
    m_timeout = store.handle(u"ZELK_TIMEOUT");
    m_progress = store.handle(u"PROGRESS");
    m_progress_text = store.handle(u"PROGRESSTEXT");
}

void Interpreter::expand_param(size_t index, int k, std::u16string& out) {
    size_t start = m_resolved.blocks[index];
    if (start == ResolvedStatements::k_no_block) {
        out.clear();
        return;
    }
    const std::u16string& text = param(index, k);
    // k_unbound marks identifier lines, which are expanded by name; other lines substitute their
    // pre-bound references into out.
    uint32_t bound = m_reference_start[start + k];
    if (bound == k_unbound) out = m_vars.expand(text);
    else m_vars.store().substitute_bound(text, m_references.data() + bound, out);
}

std::u16string Interpreter::expanded_parameter(size_t index, int k) {
    std::u16string out;
    expand_param(index, k, out);
    return out;
}

StatementLists Interpreter::lists() const {
    return {m_payload.names, m_payload.identifiers, m_payload.marks, m_parameters, &m_resolved};
}

// The parameter lines never change during a run: each statement's block was found once.
const std::u16string& Interpreter::param(size_t index, int k) {
    size_t start = m_resolved.blocks[index];
    if (start == ResolvedStatements::k_no_block) return k_empty_parameter;
    size_t position = start + static_cast<size_t>(k);
    if (k >= 0 && position < m_payload.parameters.size()) return m_payload.parameters[position];
    // Reached only for a negative k or a position past the lines; the parameter source's own
    // lookup then raises its error.
    return m_parameters.line(start, k);  // raises the source's error
}

ScriptView Interpreter::view() {
    return ScriptView{m_flows, m_payload.marks, [this] { host().pump_messages(); }};
}

std::u16string Interpreter::caption() const {
    return wizard_caption(m_vars.get(u"TITLE"), m_logo, m_services.text);
}

RunResult Interpreter::run() {
    RunResult result;
    host().trace(u"    <Variables>");
    m_loop_stack.clear();
    m_for_each.clear();
    host().trace(u"    </Variables>");

    host().trace(u"    <CompileScript>");
    result.compile = compile_script(lists(), m_vars);
    // A failed compile returns before prepare, so no variable is set and no single-instance marker
    // is claimed.
    if (!result.compile.ok()) {
        result.end = RunEnd::CompileFailed;
        result.exit_code = 314;
        return result;
    }
    host().trace(u"    </CompileScript>");
    m_change_table = result.compile.change_table;

    start_verbose_trace();
    if (!prepare()) {
        // Clearing the observer detaches the verbose-trace callback, which captures this, before
        // run returns.
        m_vars.observe(nullptr);
        result.end = RunEnd::AnotherInstance;
        result.exit_code = 0;
        return result;
    }
    main_loop();
    finish_run();
    m_vars.observe(nullptr);
    result.end = m_runtime_error ? RunEnd::RuntimeError : RunEnd::Finished;
    result.exit_code = m_exit_code;
    result.exit_code_set = m_exit_code_set;
    result.aborted = m_aborted;
    return result;
}

// Steps before the first statement; false when another instance holds the marker.
bool Interpreter::prepare() {
    m_vars.clear();
    if (m_services.at_run_start) m_services.at_run_start();
    set_progress_variables();
    set_pre_initialization();
    host().trace(u"    <BootStrap>");
    // When a bootstrap service is present, it replaces the first-installation defaults.
    if (m_services.bootstrap) m_services.bootstrap->run(m_vars);
    else first_installation_bootstrap();
    host().trace(u"    </BootStrap>");

    // Labels are keyed by their upper-cased name, so GoToLabel matches in any case; with duplicate
    // labels, emplace keeps the first.
    for (size_t i = 0; i < m_payload.statement_count(); ++i)
        if (m_flows[i] == Flow::Label) m_labels.emplace(upper(param(i, 1)), i);

    if (!claim_single_instance()) return false;
    watch_refreshed_variables();
    host().trace(u"    <zelk>");
    set_initialization();
    if (m_services.bootstrap) m_services.bootstrap->after_msi_file(m_vars);
    // The resume entry's name is characters 1 to 8 of the product code, the same name reboot
    // writes: "{12345678-..." gives "12345678".
    if (m_payload.product_code.size() > 8) host().remove_resume_entries(m_payload.product_code.substr(1, 8));
    // Declining the language choice ends the script before its first statement, but prepare still
    // returns true, so finish_run runs.
    if (m_services.choose_language && !m_services.choose_language()) m_ended = true;
    // Command-line values are injected last, so they override every variable set above.
    inject_command_line();
    // The pump timer starts here, so the first statement is not preceded by a pump.
    m_last_pump = host().tick_count();
    return true;
}

void Interpreter::set_progress_variables() {
    TVariableManager& store = m_vars.store();
    // One tick value starts both ZELK_LastDelegateTick and ZELK_LastActiveTick.
    std::u16string tick = to_text(static_cast<int64_t>(host().tick_count()));
    store.add(u"ZELK_thProgress", u"0");
    store.add(u"ZELK_thMax", u"100");
    store.add(u"ZELK_thMin", u"0");
    store.add(u"ZELK_thProgressText", u"");
    store.add(u"ZELK_thFinished", u"FALSE");
    store.add(u"ZELK_thCancelled", u"FALSE");
    store.add(u"ZELK_IsCancelled", u"FALSE");
    store.add(u"ZELK_LastDelegateTick", tick);
    store.add(u"ZELK_LastActiveTick", tick);
}

void Interpreter::set_pre_initialization() {
    constexpr std::u16string_view label = u"Pre-Initialization";
    m_vars.set(u"TARGETDIR", u"", label);
    m_vars.set(u"STARTMENU", m_payload.product_title, label);
    m_vars.set(u"ALLUSERS", bool_text(m_services.system.administrator), label);
}

// Without an engine cache to consult, the run is a first installation.
void Interpreter::first_installation_bootstrap() {
    constexpr std::u16string_view label = u"Bootstrap";
    const SystemFacts& system = m_services.system;
    m_vars.set(u"PRODUCTCODE", m_payload.product_code, label);
    m_vars.set(u"REVISIONCODE", m_payload.revision_code, label);
    m_vars.set(u"DATADIR", m_services.engine.engine_folder + u"data\\", label);
    m_vars.set(u"NEEDSUPGRADE", u"FALSE", label);
    m_vars.set(u"MAINTENANCE", u"FALSE", label);
    // Administrators get the program files folder as base and other users the parent of their
    // documents; a title "App" gives base + "App\".
    std::u16string base = system.administrator ? system.program_files_folder : system.documents_parent_folder;
    m_vars.set(u"TARGETDIR", base + m_payload.product_title + u"\\", label);
    m_vars.set(u"STARTMENU", m_payload.product_title, label);
    m_vars.set(u"ALLUSERS", bool_text(system.administrator), label);
    m_vars.set(u"NATIVE_OLDLOG", u"", label);
    m_vars.set(u"RECOMMENDEDUPGRADE", u"FALSE", label);
    m_vars.set(u"NEWINSTANCE", u"FALSE", k_initialization);
}

std::u16string Interpreter::single_instance_marker() const {
    // The marker sits in the temp folder and is named after the revision code, so runs of the same
    // revision find the same file.
    return m_services.engine.temp_folder + m_payload.revision_code + u".qor";
}

bool Interpreter::claim_single_instance() {
    // Only "TRUE", in any case, from the #SINGLEINSTANCE# compiler variable turns the marker on.
    if (!equals_ignore_case(m_vars.expand_compiler_variables(u"#SINGLEINSTANCE#"), u"TRUE")) return true;
    std::u16string marker = single_instance_marker();
    // An existing marker file means another instance holds it: prepare fails, and run ends with
    // AnotherInstance and exit code 0.
    if (host().file_exists(marker)) return false;
    host().create_empty_file(marker);
    return true;
}

void Interpreter::set_initialization() {
    const EngineFacts& engine = m_services.engine;
    const SystemFacts& system = m_services.system;
    if (m_services.at_initialization) m_services.at_initialization();
    auto set = [this](std::u16string_view name, std::u16string_view value) { m_vars.set(name, value, k_initialization); };
    // Sets only a value that is not yet present, so a value left by the bootstrap or the
    // at_initialization service survives.
    auto set_default = [&](std::u16string_view name, std::u16string_view value) {
        if (!m_vars.exists(name)) set(name, value);
    };
    set(u"ZELK_TIMEOUT", u"10");
    set(u"ZELK_COMPRESS_INSTALLER_CACHE", u"TRUE");
    set(u"ZELK_DISABLE_ROLLBACK", u"FALSE");
    set(u"ZELK_DISABLE_VISTA_RESTART_MANAGER", u"FALSE");
    set(u"USERNAME", system.registered_owner);
    set(u"USERCOMPANY", system.registered_organization);
    set(u"CHARSET_OVERRIDE", u"");
    set_default(u"NATIVE_ENGINE", u"FALSE");
    set(u"NATIVE_LOGGING", u"");
    set(u"NATIVE_ROLLBACK", u"TRUE");
    set(u"NATIVE_ERROR", u"PROMPT");
    set(u"NATIVE_OVERWRITE", u"PROMPT");
    set(u"NATIVE_OVERWRITE_OLDER", u"FALSE");
    set(u"NATIVE_PROGRESS", u"0");
    set(u"DELAYUNTIL_APPLYCHANGES", u"FALSE");
    set(u"NATIVE_OVERRIDE_PERMISSIONS", u"FALSE");
    set(u"NATIVE_OVERRIDE_NON_RESTORABLE_PERMISSIONS", u"FALSE");
    set(u"IISHOST", u"localhost");
    set_default(u"OVERRIDECACHE", u"");
    set(u"ZELKLOGO", u"");
    set(u"SELECTED", u"0");
    set(u"WINDOWHANDLE", u"0");
    set(u"EXEFILE", engine.engine_file);
    set(u"EXEDIR", engine.engine_folder);
    set(u"PROGRESSTEXT", u"");
    set(u"PROGRESSMODE", u"");
    set(u"CUSTOM_TASKBAR_PROGRESS_ENABLED", u"FALSE");
    set(u"CUSTOM_TASKBAR_PROGRESS_PERCENT", u"0");
    set(u"CUSTOM_TASKBAR_PROGRESS_MAX", u"100");
    set(u"ABORT", u"FALSE");
    set(u"PROGRESS", u"0");
    set(u"LASTERROR", u"");
    set(u"LICENSE", u"FALSE");
    set(u"COPYWEBLOCK", u"");
    set(u"REBOOTCOMPUTER", u"FALSE");
    set(u"RUNAPP", u"TRUE");
    set(u"WIZARD", u"NEXT");
    set(u"VERSION", m_payload.product_information[5]);
    set(u"SILENT", bool_text(engine.silent));
    set(u"LOGGED", engine.trace_log_path);
    set(u"CMDLINE", engine.command_line_text);
    set(u"REBOOTNOW", u"OK");
    set(u"SFXPATH", folder_of(engine.package_path));
    set(u"SFXFILE", file_name_of(engine.package_path));
    set(u"GPOPATH", folder_of(engine.group_policy_path));
    set(u"SETUPPATH", !m_vars.get(u"GPOPATH").empty()   ? u"$GPOPATH$"
                      : !m_vars.get(u"SFXPATH").empty() ? u"$SFXPATH$"
                                                        : u"$EXEDIR$");
    set(u"COMPLETE", u"TRUE");
    set(u"NEWLINE", u"\r\n");
    set(u"MINIMUM", u"FALSE");
    set(u"PERSONALIZED", u"FALSE");
    set(u"MODIFY", u"TRUE");
    set(u"GLASS", u"TRUE");
    set(u"GLASS", bool_text(system.glass));
    set(u"REPAIR", u"FALSE");
    set(u"REMOVE", u"FALSE");
    set(u"ROOTDIR", engine.engine_folder);
    set(u"TITLE", m_payload.product_title);
    set(u"COMPANY", m_payload.product_information[0]);
    set(u"ADVERTISE", u"FALSE");
    set(u"DATE", host().short_date());
    set(u"TIME", host().long_time());
    set(u"TEMPDIR", engine.temp_folder);
    set(u"ABORTONERROR", u"TRUE");
    set(u"ABORTEDONERROR", u"FALSE");
    set(u"SAVEDATA", u"FALSE");
    set(u"SUPPORTDIR", engine.support_folder);
    set(u"MSIFILE", engine.msi_file);
    set(u"LANGUAGE", u"");
}

void Interpreter::inject_command_line() {
    // Names are upper-cased, so a command-line name in any case sets the same variable.
    for (auto const& [name, value] : m_vars.command_line())
        m_vars.set(upper(name), value, u"Inject Override Command Line");
}

void Interpreter::pump_if_due() {
    m_clock = host().tick_count();
    // Messages are pumped only when more than k_pump_interval_ms ticks have passed since the last
    // pump.
    if (m_clock - m_last_pump > k_pump_interval_ms) {
        host().pump_messages();
        m_last_pump = m_clock;
    }
}

// The variables the refresh step reads or writes: between statements that change none of
// them, on the same clock tick, the step has nothing to do.
void Interpreter::watch_refreshed_variables() {
    for (std::u16string_view name : {u"LOGGED", u"SILENT", u"TITLE", u"ZELKLOGO", u"DATE", u"TIME", u"ZELK_IsCancelled",
                                     u"ABORT", u"PROGRESSTEXT", u"PROGRESS"})
        m_vars.store().watch(name);
}

// Whether the refresh step must run before the next statement. The store's counter is taken
// before the step reads anything, so a change made meanwhile (by the step itself or another
// thread) makes the step run once more.
bool Interpreter::refresh_due() {
    uint64_t changes = m_vars.store().watched_changes();
    bool dialog = host().dialog_shown();
    // Due on the first pass, after a watched change, on a new clock tick, or when the dialog was
    // shown or hidden.
    bool due = !m_refreshed || changes != m_refreshed_changes || m_clock != m_refreshed_clock || dialog != m_refreshed_dialog;
    // Date and time are read from the host only on a new tick, and reach refresh_from_variables
    // through m_date and m_time.
    if (m_clock != m_refreshed_clock || !m_refreshed) {
        m_date = host().short_date();
        m_time = host().long_time();
    }
    m_refreshed = true;
    m_refreshed_changes = changes;
    m_refreshed_clock = m_clock;
    m_refreshed_dialog = dialog;
    return due;
}

void Interpreter::refresh_from_variables() {
    host().set_trace_path(m_vars.get(u"LOGGED"));
    m_vars.set_silent(is_true(m_vars.get(u"SILENT")));
    host().set_window_title(m_vars.get(u"TITLE"));
    m_logo = equals_ignore_case(m_vars.get(u"ZELKLOGO"), u"TRUE");
    m_vars.set(u"DATE", m_date, k_initialization);
    m_vars.set(u"TIME", m_time, k_initialization);
}

// ABORT follows the cancel state; the progress shown follows its variables.
void Interpreter::follow_cancel_state() {
    // ABORT is rewritten from ZELK_IsCancelled each time the step runs.
    m_vars.set(u"ABORT", bool_text(is_true(m_vars.get(u"ZELK_IsCancelled"))), u"Cancel State");
    if (host().dialog_shown()) {
        std::u16string text = m_vars.get(u"PROGRESSTEXT"), position = m_vars.get(u"PROGRESS");
        // The host is updated only when the text or position changed since it was last shown; a
        // position that does not parse shows as 0.
        if (text != m_shown_progress_text || position != m_shown_progress) {
            m_shown_progress_text = text;
            m_shown_progress = position;
            host().show_progress(text, parse_int32(position).value_or(0));
            host().pump_messages();
        }
    }
}

// Takes the next statement to dispatch; statements marked "C" and "Ignore" are passed over,
// except the last one, which is always taken (and, when marked "C", not dispatched).
std::optional<size_t> Interpreter::fetch() {
    size_t count = m_payload.statement_count();
    const std::vector<uint8_t>& commented = m_resolved.commented;
    while (m_index + 1 < count && (commented[m_index] || m_flows[m_index] == Flow::Ignore)) ++m_index;
    if (m_index >= count) return std::nullopt;
    size_t taken = m_index++;
    // m_index has already moved past, so a commented last statement is not dispatched and the loop
    // ends at its next check.
    if (commented[taken]) return std::nullopt;
    return taken;
}

void Interpreter::main_loop() {
    while (m_index < m_payload.statement_count() && !m_ended) {
        pump_if_due();
        bool due = refresh_due();
        if (due) refresh_from_variables();
        // Navigation runs before fetch, so it can redirect m_index to the next dialog or out of
        // the wizard loop.
        if (m_navigating) navigate_wizard_loop();
        auto taken = fetch();
        if (!taken) {
            m_refreshed = false;  // the cancel state was not followed: the step runs again
            continue;
        }
        if (due) follow_cancel_state();
        if (m_services.engine.verbose_trace)
            host().trace(u"      <Statement>" + source_place(*taken) + u" " + m_payload.names[*taken] + u"</Statement>");
        try {
            if (m_services.bootstrap) m_services.bootstrap->before_statement(m_vars);
            // A missing table of the language the script chose fails the statement about to run.
            if (m_services.follow_language) m_services.follow_language();
            dispatch(*taken);
        } catch (const std::exception& error) {
            report_runtime_error(*taken, error.what());
            return;
        }
    }
}

void Interpreter::dispatch(size_t index) {
    if (m_plugin[index]) {
        // Plug-in libraries are not loaded yet: say so, the script goes on.
        host().trace(u"      <NotImplemented>" + m_payload.names[index] + u" (plug-in)</NotImplemented>");
    } else if (!dispatch_block_navigation(index) && !dispatch_control_flow(index)) {
        dispatch_handler(index);
    }
    // Backward wizard navigation starts its search from m_last_executed. The loop-ended flag lasts
    // for exactly one dispatched statement.
    m_last_executed = index;
    m_wizard_loop_ended = false;
}

void Interpreter::wizard_move(WizardMove move) {
    // Ignored outside a wizard loop. Any move other than forward or backward sets direction 0,
    // which leaves the loop on the next pass.
    if (!m_navigating) return;
    m_direction = move == WizardMove::Forward ? 1 : move == WizardMove::Backward ? -1 : 0;
}

bool Interpreter::runnable(size_t index) const {
    return !m_resolved.commented[index] && m_flows[index] != Flow::Ignore;
}

// Leaves the loop at the first "End" from `from` on; it is fetched next with the loop-ended
// flag, so that it closes no enclosing "If".
void Interpreter::leave_wizard_loop(size_t from) {
    size_t index = from;
    while (index < m_payload.statement_count() && !(runnable(index) && m_flows[index] == Flow::End)) ++index;
    // Clearing m_navigating here stops the next pass from moving again.
    m_navigating = false;
    m_wizard_loop_ended = true;
    m_index = index;
}

// Moves to the next dialog in the direction of travel; commented-out and skipped dialogs are
// passed. Going back before the first dialog or forward past the last one leaves the loop.
void Interpreter::navigate_wizard_loop() {
    // Direction 0 leaves the loop from the current index.
    if (m_direction == 0) return leave_wizard_loop(m_index);
    auto stops_here = [&](size_t i) {
        Flow flow = m_flows[i];
        return runnable(i) && (flow == Flow::Dialog || flow == Flow::WizardLoop || flow == Flow::End);
    };
    size_t count = m_payload.statement_count();
    std::optional<size_t> found;
    // The forward search starts at m_index, the statement after the one just run.
    if (m_direction > 0) {
        for (size_t i = m_index; i < count && !found; ++i)
            if (stops_here(i)) found = i;
    } else {
        // The backward search visits m_last_executed - 1 down to 0; the i-- > 0 test stops before
        // unsigned wraparound.
        for (size_t i = m_last_executed; i-- > 0 && !found;)
            if (stops_here(i)) found = i;
    }
    if (!found) return leave_wizard_loop(m_index);
    // A Dialog becomes the next statement. Reaching the End leaves the loop there, and reaching
    // the WizardLoop statement itself, by going back past the first dialog, leaves from the
    // statement after it.
    Flow flow = m_flows[*found];
    if (flow == Flow::Dialog) m_index = *found;
    else if (flow == Flow::End) leave_wizard_loop(*found);
    else leave_wizard_loop(*found + 1);
}

bool Interpreter::dispatch_block_navigation(size_t index) {
    Flow flow = m_flows[index];
    // This End closes a block that was entered by a false If or skipped from an Else;
    // m_end_pending records that the depth was raised for it.
    if (flow == Flow::End && m_end_pending) {
        --m_conditional_depth;
        m_end_pending = false;
        return true;
    }
    // Reaching Else means the If branch ran, so everything up to End is skipped.
    if (flow == Flow::Else) {
        skip_to_end(index);
        return true;
    }
    // An ElseIf that a false branch jumped to is evaluated as a fresh condition; enter_conditional
    // raises again the depth that was lowered.
    if (flow == Flow::ElseIf && m_evaluate_else_if) {
        m_evaluate_else_if = false;
        enter_conditional(index);
        return true;
    }
    // Inside an entered block, an ElseIf or End means the previous branch ran: ElseIf skips to
    // End, and End closes one level. Right after a wizard loop was left, the End belongs to that
    // loop and must not close an If.
    bool inside_block = m_conditional_depth >= 1 && !m_wizard_loop_ended;
    if (inside_block && flow == Flow::ElseIf) {
        skip_to_end(index);
        return true;
    }
    if (inside_block && flow == Flow::End) {
        --m_conditional_depth;
        return true;
    }
    return false;
}

bool Interpreter::dispatch_control_flow(size_t index) {
    switch (m_flows[index]) {
        case Flow::If:
        case Flow::ElseIf: enter_conditional(index); break;
        case Flow::While: loop_while(index); break;
        case Flow::Wend:
            if (!m_loop_stack.empty()) m_loop_stack.pop_back();
            // Wend jumps back to its While, which evaluates again and pushes again, so the entry
            // is popped first.
            if (auto opener = find_loop_opener(view(), index, Flow::While)) m_index = *opener;
            break;
        case Flow::Repeat: m_loop_stack.push_back(Flow::Repeat); break;
        case Flow::Until: loop_until(index); break;
        case Flow::ForEach: loop_for_each(index); break;
        case Flow::Next:
            // Next jumps back to For Each, which takes the next item from its stored state.
            if (auto opener = find_loop_opener(view(), index, Flow::ForEach)) m_index = *opener;
            break;
        case Flow::Break: loop_break(index); break;
        case Flow::Continue: loop_continue(index); break;
        case Flow::GoToLabel: goto_label(index); break;
        case Flow::SetVariable: set_variable(index); break;
        case Flow::TerminateInstall: end_script(); break;
        case Flow::TerminateWithExitCode:
            set_exit_code(to_int32(m_vars.expand(param(index, 1))));
            end_script();
            break;
        case Flow::RebootComputer:
        case Flow::RebootAndResume:
        case Flow::RebootAndLogin: reboot(m_flows[index]); break;
        // Nothing to do: an "End" here closes no entered block (a wizard loop's, say).
        case Flow::Comment:
        case Flow::Ignore:
        case Flow::Label:
        case Flow::End: break;
        case Flow::WizardLoop:
            // Starts navigation forward; navigate_wizard_loop moves to the first dialog before the
            // next fetch.
            m_navigating = true;
            m_direction = 1;
            break;
        case Flow::Else:
        case Flow::Dialog:
        // Dialog and None return false, so dispatch_handler runs them.
        case Flow::None: return false;
    }
    return true;
}

void Interpreter::dispatch_handler(size_t index) {
    const StatementInfo* info = m_statements[index];
    // Any other name ("Code Folding Region", ...) does nothing.
    if (!info) return;
    // The handler is found by catalogue index; a statement without one is traced as not
    // implemented and skipped.
    if (const StatementHandler* handler = m_services.handlers.find(catalogue_index(*info))) {
        StatementContext context(*this, index);
        (*handler)(context);
    } else {
        host().trace(u"      <NotImplemented>" + m_payload.names[index] + u"</NotImplemented>");
    }
}

bool Interpreter::evaluate_condition(size_t index) {
    const std::u16string& id = m_payload.identifiers[index];
    std::u16string_view variable = param(index, 1);
    std::u16string_view value = param(index, 3);
    std::u16string translated_variable, translated_value;
    const Translator* translator = m_services.translator;
    // A translation gives texts of its own: they are looked up by name.
    bool translated = translator && translator->language_selected();
    // With a language selected, the variable and value texts come from the translator by
    // identifier and slot 1 or 2. They are then resolved by name, because the pre-bound handles
    // belong to the untranslated texts.
    if (translated) {
        variable = translated_variable = translator->translate(id, 1, std::u16string(variable));
        value = translated_value = translator->translate(id, 2, std::u16string(value));
    }
    const std::u16string& op = param(index, 2);
    TVariableManager& store = m_vars.store();
    bool outcome;
    // Operator 5 is an existence test, which compare_condition never sees.
    if (op == u"5") {
        outcome = translated ? m_vars.exists(variable) : store.contains(m_resolved.targets[index]);
    } else {
        if (translated) m_left = m_vars.get(referenced_name(variable));
        else store.read(m_resolved.targets[index], m_left);
        // A stored value that itself contains '$' is expanded once more before the comparison.
        if (m_left.find(u'$') != std::u16string::npos) m_left = m_vars.expand(m_left);
        if (translated) m_right = m_vars.expand(value);
        else expand_param(index, 3, m_right);
        outcome = compare_condition(m_left, op, m_right);
    }
    // Parameter 4 is the negation flag, applied after any operator, 5 included.
    return is_true(param(index, 4)) ? !outcome : outcome;
}

void Interpreter::enter_conditional(size_t index) {
    bool outcome = evaluate_condition(index);
    // The depth is raised before branching, so either the matching End or the else-if path
    // restores it.
    ++m_conditional_depth;
    if (outcome) return;
    auto branch = find_branch(view(), index);
    if (!branch) {
        // When there is no later branch or End, the run jumps past the last statement.
        m_index = m_payload.statement_count();
        return;
    }
    Flow flow = m_flows[*branch];
    if (flow == Flow::Else) {
        // Else: the body starts after it; dispatching the Else itself would skip that body.
        m_index = *branch + 1;
    } else if (flow == Flow::ElseIf) {
        // ElseIf: it is dispatched next with m_evaluate_else_if set, and the depth is lowered
        // because that evaluation raises it again.
        m_index = *branch;
        --m_conditional_depth;
        m_evaluate_else_if = true;
    } else {
        m_index = *branch;
        // End: m_end_pending makes that End close this level when it is fetched.
        m_end_pending = true;
    }
}

void Interpreter::skip_to_end(size_t from) {
    auto end = find_block_end(view(), from);
    if (!end) {
        m_index = m_payload.statement_count();
        return;
    }
    m_index = *end;
    m_end_pending = true;
}

void Interpreter::loop_while(size_t index) {
    if (evaluate_condition(index)) {
        // The While is pushed on each true pass, and Wend pops it before jumping back.
        m_loop_stack.push_back(Flow::While);
        return;
    }
    auto closer = find_loop_closer(view(), index, Flow::While);
    // A false condition continues after the matching Wend; when there is none, the run ends.
    m_index = closer ? *closer + 1 : m_payload.statement_count();
}

void Interpreter::loop_until(size_t index) {
    bool outcome = evaluate_condition(index);
    // Until pops the Repeat entry; a false outcome jumps back to Repeat, which pushes again.
    if (!m_loop_stack.empty()) m_loop_stack.pop_back();
    if (outcome) return;
    if (auto opener = find_loop_opener(view(), index, Flow::Repeat)) m_index = *opener;
}

void Interpreter::loop_for_each(size_t index) {
    std::u16string variable = variable_name(param(index, 1));
    // State is keyed by the loop variable, ignoring case. The first pass stores the expanded list
    // (parameter 3) and separator (parameter 2); later passes, reached through Next, consume them.
    auto state = std::find_if(m_for_each.begin(), m_for_each.end(),
                              [&](const ForEachState& s) { return equals_ignore_case(s.variable, variable); });
    if (state == m_for_each.end()) {
        m_loop_stack.push_back(Flow::ForEach);
        m_for_each.push_back({variable, m_vars.expand(param(index, 3)), m_vars.expand(param(index, 2))});
        state = std::prev(m_for_each.end());
    }
    std::u16string& remaining = state->remaining;
    const std::u16string& separator = state->separator;
    std::u16string item;
    if (separator.empty()) {
        // An empty separator makes the whole list one item.
        item = std::move(remaining);
        remaining.clear();
    } else {
        while (remaining.starts_with(separator)) remaining.erase(0, separator.size());
        size_t at = remaining.find(separator);
        if (at != std::u16string::npos) {
            item = remaining.substr(0, at);
            remaining.erase(0, at + separator.size());
        } else {
            item = std::move(remaining);
            // After the last item, remaining becomes the separator alone, which the next pass
            // strips to empty. "a,b" with "," gives a, then b, then ends.
            remaining = separator;
        }
    }
    // An empty item ends the loop: the variable is removed and the state erased, so a later For
    // Each on the same variable starts afresh.
    if (!item.empty()) {
        m_vars.set(variable, item, u"For Each Action");
        return;
    }
    auto closer = find_loop_closer(view(), index, Flow::ForEach);
    m_index = closer ? *closer + 1 : m_payload.statement_count();
    if (!m_loop_stack.empty()) m_loop_stack.pop_back();
    m_vars.remove(variable);
    m_for_each.erase(state);
}

void Interpreter::leave_for_each() {
    if (m_for_each.empty()) return;
    m_vars.remove(m_for_each.back().variable);
    m_for_each.pop_back();
}

void Interpreter::loop_break(size_t index) {
    // Break outside any loop does nothing.
    if (m_loop_stack.empty()) return;
    Flow kind = m_loop_stack.back();
    auto closer = find_loop_closer(view(), index, kind);
    m_index = closer ? *closer + 1 : m_payload.statement_count();
    // Leaving a For Each also drops the most recently pushed state and its variable.
    if (kind == Flow::ForEach) leave_for_each();
    m_loop_stack.pop_back();
}

void Interpreter::loop_continue(size_t index) {
    if (m_loop_stack.empty()) return;
    Flow kind = m_loop_stack.back();
    if (kind != Flow::ForEach) m_loop_stack.pop_back();  // its opener pushes again
    // For Each keeps its entry, and jumping back to its opener takes the next item.
    if (auto opener = find_loop_opener(view(), index, kind)) m_index = *opener;
}

void Interpreter::goto_label(size_t index) {
    auto found = m_labels.find(upper(param(index, 1)));
    // An unknown label is ignored.
    if (found == m_labels.end()) return;
    m_index = found->second;
    // A jump resets all block and wizard state, since the target may lie outside every entered
    // block; m_loop_stack and m_for_each are kept.
    m_conditional_depth = 0;
    m_end_pending = false;
    m_evaluate_else_if = false;
    m_wizard_loop_ended = false;
    m_navigating = false;
}

void Interpreter::set_variable(size_t index) {
    constexpr std::u16string_view label = u"Set Variable Action";
    std::u16string& value = m_value;
    const Translator* translator = m_services.translator;
    if (translator && translator->language_selected())  // the value is its only translatable slot
        value = m_vars.expand(translator->translate(m_payload.identifiers[index], 1, param(index, 2)));
    else
        expand_param(index, 2, value);

    std::u16string_view name = param(index, 1);
    bool persist = false;
    // Parameter 1 may carry the persist marker followed by a flag; only exactly "TRUE" after it
    // persists, as in "X$ZELK$ZELK$TRUE".
    size_t marker = name.find(k_persist_marker);
    if (marker != std::u16string::npos) {
        persist = name.substr(marker + k_persist_marker.size()) == u"TRUE";
        name = name.substr(0, marker);
    }
    name = referenced_name(name);
    VariableHandle variable = m_resolved.targets[index];
    TVariableManager& store = m_vars.store();
    // A variable not yet in the store is first created empty under its upper-cased name.
    if (!store.contains(variable)) m_vars.set(variable, upper(name), u"", label);
    // A changed NATIVE_LOGGING value that the logging service refuses is stored as empty.
    if (variable == m_native_logging && m_services.follow_logging && value != store.get(variable) &&
        !m_services.follow_logging(value))
        value.clear();
    m_vars.set(variable, name, value, label);
    if (persist) remember_variable(std::u16string(name));

    // Setting ABORT also sets ZELK_IsCancelled to the same value.
    if (variable == m_abort) m_vars.set(u"ZELK_IsCancelled", value, label);
    // ZELK_TIMEOUT updates the worker timeout; a value that does not parse gives 10.
    if (variable == m_timeout) m_worker_timeout = parse_int32(value).value_or(10);
    // Progress shows at once on a shown dialog, and the m_shown_ copies are updated so that
    // follow_cancel_state does not show it again.
    if ((variable == m_progress || variable == m_progress_text) && host().dialog_shown()) {
        m_shown_progress_text = m_vars.get(u"PROGRESSTEXT");
        m_shown_progress = m_vars.get(u"PROGRESS");
        host().show_progress(m_shown_progress_text, parse_int32(m_shown_progress).value_or(0));
    }
}

void Interpreter::remember_variable(const std::u16string& name) {
    // Each name is kept once, ignoring case, in the spelling first seen.
    if (std::none_of(m_persisted.begin(), m_persisted.end(),
                     [&](const std::u16string& known) { return equals_ignore_case(known, name); }))
        m_persisted.push_back(name);
}

void Interpreter::reboot(Flow flow) {
    // The resume kinds write an entry named by characters 1 to 8 of the product code. Its data is
    // the package, or the engine when there is no package, followed by CMDLINE, and ALLUSERS
    // chooses all users.
    if (flow != Flow::RebootComputer && m_payload.product_code.size() > 8) {
        const EngineFacts& engine = m_services.engine;
        std::u16string data = engine.package_path.empty() ? engine.engine_file : engine.package_path;
        std::u16string arguments = m_vars.get(u"CMDLINE");
        if (!arguments.empty()) data += u" " + arguments;
        host().write_resume_entry(flow == Flow::RebootAndResume ? ResumeKind::Resume : ResumeKind::Login,
                                  is_true(m_vars.get(u"ALLUSERS")), m_payload.product_code.substr(1, 8), data);
    }
    host().request_reboot();
    end_script();
}

namespace {

struct SourcePosition {
    std::u16string file;
    int64_t line = 0;  // counted from 1
};

SourcePosition split_position(const std::u16string& position) {
    size_t star = position.rfind(u'*');
    std::u16string line = star == std::u16string::npos ? u"" : position.substr(star + 1);
    return {position.substr(0, star), parse_int64(line).value_or(0) + 1};
}

}  // namespace

std::u16string Interpreter::source_place(size_t index) const {
    SourcePosition at = split_position(m_payload.source_positions[index]);
    return at.file + u":" + to_text(at.line);
}

void Interpreter::report_runtime_error(size_t index, const std::string& message) {
    m_runtime_error = true;
    host().trace(u"      <RuntimeError>" + source_place(index) + u": " + from_utf8(message) + u"</RuntimeError>");
    // A silent run shows nothing and sets k_exit_silent_runtime_error only while the exit code is
    // still 0.
    if (!m_vars.silent()) {
        SourcePosition at = split_position(m_payload.source_positions[index]);
        std::u16string text = m_services.text.runtime_error_prefix + u"\r\rSource File: " + at.file + u"\rLine Number: " +
                              to_text(at.line) + u"\r\r" + from_utf8(message);
        host().show_taskbar_error();
        host().show_error(caption(), text, false);
    } else if (m_exit_code == 0) {
        m_exit_code = k_exit_silent_runtime_error;
    }
    // exit_script runs here, which is why finish_run skips it after an error.
    exit_script();
}

void Interpreter::start_verbose_trace() {
    if (!m_services.engine.verbose_trace) return;
    // The mask built from #SECRETS# is copied into the observer, and each traced value is
    // formatted through mask.shown.
    TraceMask mask(m_vars.expand_compiler_variables(u"#SECRETS#"));
    m_vars.observe([this, mask](std::u16string_view name, std::u16string_view value, std::u16string_view label) {
        host().trace(u"        <Set>" + std::u16string(name) + u"=" + mask.shown(name, value) + u" (" + std::u16string(label) +
                     u")</Set>");
    });
}

bool Interpreter::after_worker(std::u16string_view cancel_label, bool notify) {
    // Returns true only when a cancel ended the script.
    if (!is_true(m_vars.get(u"ZELK_IsCancelled"))) return false;
    // The cancelled message shows only when asked for, outside silent runs, and only while
    // ABORTEDONERROR is not set.
    if (notify && !is_true(m_vars.get(u"ABORTEDONERROR")) && !m_vars.silent()) host().show_error(caption(), m_services.text.cancelled, true);
    // With ABORTONERROR the script ends as aborted; otherwise ABORTEDONERROR is set, so later
    // calls no longer show the message.
    if (is_true(m_vars.get(u"ABORTONERROR"))) {
        m_aborted = true;
        end_script();
        return true;
    }
    m_vars.set(u"ABORTEDONERROR", u"TRUE", cancel_label);
    return false;
}

void Interpreter::finish_run() {
    if (m_runtime_error) return;  // exit script already ran with the report
    host().trace(u"    </zelk>");
    host().trace(u"    <ExitScript>");
    exit_script();
    host().trace(u"    </ExitScript>");
}

void Interpreter::exit_script() {
    // The marker is deleted only when the single-instance setting is on, the same test that
    // claim_single_instance uses.
    if (equals_ignore_case(m_vars.expand_compiler_variables(u"#SINGLEINSTANCE#"), u"TRUE"))
        host().delete_file(single_instance_marker());
    m_loop_stack.clear();
    m_for_each.clear();
    m_labels.clear();
}

}  // namespace kv::script
