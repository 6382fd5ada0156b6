// Run script: the execution loop over the payload's statements, with blocks, loops, labels,
// termination, the runtime-error report and the cancel epilogue of worker statements.
#pragma once

#include "script/block_scan.h"
#include "script/compiler.h"
#include "script/engine_text.h"
#include "script/host.h"
#include "script/payload.h"
#include "script/statement_context.h"
#include "script/variables.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::script {

// The exit code of a silent run that ends through a runtime error, when the script set none:
// unattended deployments must be able to tell a failed setup from a good one.
inline constexpr int k_exit_silent_runtime_error = 1603;

enum class RunEnd {
    Finished,         // past the last statement or a terminating statement
    CompileFailed,    // the engine ends at once with 314
    AnotherInstance,  // the single-instance marker belongs to a running engine
    RuntimeError,     // an error escaped a statement; the report was shown
};

struct RunResult {
    RunEnd end = RunEnd::Finished;
    int exit_code = 0;
    bool exit_code_set = false;  // "Terminate with Exit Code" chose the exit code
    bool aborted = false;        // a cancel ended the script ("ABORTONERROR"): roll back this run
    CompileResult compile;
};

struct InterpreterServices {
    Host& host;
    const StatementHandlers& handlers;
    Bootstrap* bootstrap = nullptr;         // none: a first installation
    const Translator* translator = nullptr;  // none: no language tables
    EngineFacts engine = {};
    SystemFacts system = {};
    EngineText text = {};
    std::function<void()> at_run_start = {};      // the store emptied: empty the per-run tables too
    std::function<void()> at_initialization = {};  // per-run tables of other subsystems (components)
    // The setup language: chosen once the initialization variables are set (false: the user
    // cancelled the choice and the script ends at once), then followed before every statement.
    std::function<bool()> choose_language = {};
    std::function<void()> follow_language = {};
    // "Set Variable" gives "NATIVE_LOGGING" another value: the native engine moves its journal
    // there (or stops or resumes journaling). False when the value cannot hold a journal; the
    // variable is then set empty.
    std::function<bool(const std::u16string& value)> follow_logging = {};
};

class Interpreter {
public:
    Interpreter(const Payload& payload, Variables& variables, InterpreterServices services);

    RunResult run();

    // Services for statement handlers.
    const Payload& payload() const { return m_payload; }
    const ParameterSource& parameters() const { return m_parameters; }
    // Parameter k of the statement at `index`, expanded (the empty text when the statement has
    // no parameter block; a ScriptError past the block's end, as the source raises).
    std::u16string expanded_parameter(size_t index, int k);
    Variables& variables() { return m_vars; }
    Host& host() { return m_services.host; }
    const Translator* translator() const { return m_services.translator; }
    std::u16string caption() const;
    const EngineText& text() const { return m_services.text; }

    // A "Display Dialog" inside a wizard loop tells where the user went; the next navigation
    // step moves to the dialog in that direction, or out of the loop.
    enum class WizardMove { Forward, Backward, Cancel };
    void wizard_move(WizardMove move);
    int worker_timeout_seconds() const { return m_worker_timeout; }
    const std::vector<std::u16string>& persisted_variables() const { return m_persisted; }
    // Adds a variable to those written into the engine cache at the end of the run.
    void remember_variable(const std::u16string& name);
    const std::vector<std::u16string>& change_table() const { return m_change_table; }
    std::vector<std::u16string>& change_table() { return m_change_table; }

    // After a worker statement: when the user cancelled, report it (unless `notify` is false)
    // and either end the script (answers true) or note "ABORTEDONERROR" under `cancel_label`
    // and go on.
    bool after_worker(std::u16string_view cancel_label, bool notify = true);
    // Ends the script normally after the current statement.
    void end_script() { m_ended = true; }
    void set_exit_code(int code) {
        m_exit_code = code;
        m_exit_code_set = true;
    }
    // The engine's texts of the setup language, once its strings are loaded.
    void set_engine_text(EngineText text) { m_services.text = std::move(text); }

private:
    bool prepare();
    void set_progress_variables();
    void set_pre_initialization();
    void set_initialization();
    void first_installation_bootstrap();
    bool claim_single_instance();
    std::u16string single_instance_marker() const;
    void inject_command_line();

    void main_loop();
    void watch_refreshed_variables();
    bool refresh_due();
    void refresh_from_variables();
    void follow_cancel_state();
    std::optional<size_t> fetch();
    void dispatch(size_t index);
    bool dispatch_block_navigation(size_t index);
    void navigate_wizard_loop();
    void leave_wizard_loop(size_t from);
    bool runnable(size_t index) const;
    bool dispatch_control_flow(size_t index);
    void dispatch_handler(size_t index);
    void report_runtime_error(size_t index, const std::string& message);
    void start_verbose_trace();
    std::u16string source_place(size_t index) const;  // "file:line", the line counted from 1
    void finish_run();
    void exit_script();

    bool evaluate_condition(size_t index);
    void enter_conditional(size_t index);
    void skip_to_end(size_t from);
    void loop_while(size_t index);
    void loop_until(size_t index);
    void loop_for_each(size_t index);
    void loop_break(size_t index);
    void loop_continue(size_t index);
    void leave_for_each();
    void goto_label(size_t index);
    void set_variable(size_t index);
    void reboot(Flow flow);

    const std::u16string& param(size_t index, int k);
    void bind_variables();
    void expand_param(size_t index, int k, std::u16string& out);
    StatementLists lists() const;
    void pump_if_due();
    ScriptView view();

    const Payload& m_payload;
    ParameterSource m_parameters;
    // Per statement, resolved once: its catalogue entry (none for unknown names), its flow,
    // where its parameter block starts, and whether a plug-in carries it.
    ResolvedStatements m_resolved;
    const std::vector<const StatementInfo*>& m_statements;
    const std::vector<Flow>& m_flows;
    std::vector<bool> m_plugin;
    Variables& m_vars;
    InterpreterServices m_services;
    // The store's handles, taken once at load. Every parameter line holding a "$" has the
    // handles of its reference candidates: those of line i start at m_reference_start[i] in
    // m_references (lines of the same text share them). The variable each assignment writes
    // or condition reads is in m_resolved.targets.
    std::vector<VariableHandle> m_references;
    std::vector<uint32_t> m_reference_start;
    static constexpr uint32_t k_unbound = UINT32_MAX;
    VariableHandle m_native_logging, m_abort, m_timeout, m_progress, m_progress_text;
    // Reused by every statement, so that the common ones allocate nothing.
    std::u16string m_value, m_left, m_right;

    size_t m_index = 0;
    int m_conditional_depth = 0;
    bool m_end_pending = false;
    bool m_evaluate_else_if = false;  // a skip landed on an "Else If": evaluate it, do not skip it
    bool m_wizard_loop_ended = false;
    bool m_navigating = false;  // inside a "Wizard Loop"
    int m_direction = 1;        // +1 forward, -1 backward, 0 cancelled
    size_t m_last_executed = 0;
    std::vector<Flow> m_loop_stack;  // the opener of each loop being executed
    struct ForEachState {
        std::u16string variable;
        std::u16string remaining;
        std::u16string separator;
    };
    std::vector<ForEachState> m_for_each;
    std::unordered_map<std::u16string, size_t> m_labels;
    std::vector<std::u16string> m_change_table;
    std::vector<std::u16string> m_persisted;
    uint64_t m_last_pump = 0;
    // What the refresh step last saw: the clock, the store's watched changes, whether a dialog
    // was shown. The step runs again when any of them has moved.
    uint64_t m_clock = 0;
    uint64_t m_refreshed_clock = 0;
    uint64_t m_refreshed_changes = 0;
    bool m_refreshed_dialog = false;
    bool m_refreshed = false;
    std::u16string m_date;
    std::u16string m_time;
    std::u16string m_shown_progress_text;
    std::u16string m_shown_progress;
    int m_worker_timeout = 10;
    int m_exit_code = 0;
    bool m_exit_code_set = false;
    bool m_aborted = false;
    bool m_ended = false;
    bool m_runtime_error = false;
    bool m_logo = false;
};

}  // namespace kv::script
