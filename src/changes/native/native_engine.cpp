/*
 * Runs change records and undo operations on a script worker while the journal records each
 * change's undo element. spool either queues a record and adds its weight for the later progress
 * maximum, or runs it at once through run_now. run_now points the journal at the current base,
 * hands a shared Work to the worker and takes its result only when the worker finished. execute
 * drives a RecordExecutor over one record or the delayed queue, or walks the journal for a
 * rollback or an uninstall. The worst result code, the reboot flag and the passed-over flag build
 * up across runs; commit resets the worst code and the passed-over flag.
 */
#include "changes/native/native_engine.h"

#include "changes/native/native_policies.h"
#include "changes/native/native_progress.h"
#include "changes/native/record_executor.h"
#include "changes/native/undo_walk.h"
#include "changes/source_media.h"

#include "base/paths.h"
#include "base/text.h"

#include <limits>

namespace kv::changes::native {

namespace {

constexpr std::u16string_view k_spooler_label = u"Native Spooler";
constexpr std::u16string_view k_cancel_label = u"Cancel at Native Engine Time";
// Progress values are int64_t.
constexpr int64_t k_largest = std::numeric_limits<int64_t>::max();

// Weights above the int64_t range are clamped, so 2^63 becomes 2^63 - 1.
int64_t capped(uint64_t weight) { return weight > uint64_t(k_largest) ? k_largest : int64_t(weight); }

}  // namespace

// With no operation the single record runs. rollback_from is the first journal element a rollback
// undoes.
struct NativeEngine::Work {
    std::optional<Operation> operation;  // nothing: the record
    ChangeRecord record;
    std::vector<ChangeRecord> queue;
    uint64_t queue_weight = 0;
    size_t rollback_from = 0;
    RunResult result;
    bool reboot_required = false;
    bool passed_over = false;
};

NativeEngine::NativeEngine(NativeEngineSetup setup) : m(std::move(setup)), m_journal(m.system) {}

NativeEngine::~NativeEngine() = default;

// NATIVE_LOGGING is used only when it is not "FALSE", its folder exists and all four files exist
// there; otherwise the product's log prefix is used. A separate probe leaves m_journal's state as
// it is.
std::u16string NativeEngine::journal_base(const script::Variables& variables) {
    std::u16string logging = variables.get(u"NATIVE_LOGGING");
    if (!logging.empty() && !equals_ignore_case(logging, u"FALSE") && m.system.folder_exists(without_backslash(folder_of(logging)))) {
        Journal probe(m.system);
        probe.set_base(logging);
        if (probe.files_exist()) return logging;
    }
    return m.log_prefix(variables);
}

bool NativeEngine::follow_logging_variable(const std::u16string& value) {
    // Empty goes back to the product's own journal and "FALSE" stops journaling: both are read
    // when the next record runs.
    if (value.empty() || equals_ignore_case(value, u"FALSE")) return true;
    // A worker the main thread gave up on may still append: the journal is not moved under it.
    if (*m_worker_busy) return true;
    // ensure_files creates the four files only when none exists, so a partial set at the new base
    // refuses the switch.
    Journal probe(m.system);
    probe.set_base(value);
    if (!probe.ensure_files()) return false;
    // The elements of this run not yet committed go along, so the run's journal stays whole.
    return m_journal.set_base(value).ok();
}

uint64_t NativeEngine::weight_of(const ChangeRecord& record) {
    // Other kinds have a fixed weight per kind.
    if (record.kind != RecordKind::CopyMoveLocalFiles) return record_weight(record.kind);
    // The bytes its files hold now, found with redirection off.
    using namespace field::copy_move;
    m.system.set_bitness(Bitness::X64);
    uint64_t total = 0;
    for (const auto& file : matching_files(m.system, field_or_empty(record, source_folder), field_or_empty(record, mask),
                                           is_true(field_or_empty(record, subfolders))))
        total = uint64_t(saturating_add(capped(total), m.system.file_size(file).value_or(0)));
    m.system.set_bitness(Bitness::Win32);
    return total;
}

bool NativeEngine::spool(script::Interpreter& interpreter, ChangeRecord record, bool defer) {
    if (defer) {
        // A deferred record only adds to the queue and its weight; it runs with the next delayed
        // install.
        m_queue_weight = uint64_t(saturating_add(capped(m_queue_weight), weight_of(record)));
        m_queue.push_back(std::move(record));
        return true;
    }
    Work work;
    work.record = std::move(record);
    return run_now(interpreter, std::move(work));
}

bool NativeEngine::spool(script::Interpreter& interpreter, Operation operation) {
    if (operation == Operation::Pin || operation == Operation::Unpin) {
        // Shortcut extras run at once, on this thread.
        apply_shortcut_extras(m.system, operation == Operation::Pin ? m_extras : ShortcutExtras{},
                              operation == Operation::Pin ? PinMode::All : PinMode::Difference, m.installed_pins());
        return true;
    }
    Work work;
    work.operation = operation;
    if (operation == Operation::DelayedInstall) {
        // A queued record runs once: a second "Apply Changes" must not repeat it.
        work.queue = std::move(m_queue);
        work.queue_weight = m_queue_weight;
        clear_queue();
    }
    return run_now(interpreter, std::move(work));
}

void NativeEngine::clear_queue() {
    m_queue.clear();
    m_queue_weight = 0;
}

bool NativeEngine::run_now(script::Interpreter& interpreter, Work work) {
    script::Variables& vars = interpreter.variables();
    m_result = {};
    // The busy flag is shared with the worker, which clears it even after the main thread stopped
    // waiting. While it is set, no run starts and the script goes on unless ABORTONERROR is true.
    if (*m_worker_busy) {
        m_result = {-1, u"The native engine is still busy with an operation that did not end after a cancel."};
        m_worst = std::min(m_worst, m_result.code);
        return !is_true(vars.get(u"ABORTONERROR"));
    }
    bool rollback = work.operation == Operation::Rollback;
    // A cancel before the run is not this run's: it waits until the run is over (a rollback
    // that follows a cancel must not be stopped by it either).
    bool pending_cancel = is_true(vars.get(u"ZELK_IsCancelled"));
    if (pending_cancel) vars.set(u"ZELK_IsCancelled", u"FALSE", k_spooler_label);

    m_journal.set_base(journal_base(vars));
    // A rollback starts at the floor set by roll_back_to, or else at the committed count, so only
    // this run's uncommitted elements are undone.
    if (rollback) work.rollback_from = m_rollback_floor.value_or(m_journal.committed_count());
    // Work is shared so the worker's copy lives on if the main thread gives up after a cancel.
    auto shared = std::make_shared<Work>(std::move(work));
    auto busy = m_worker_busy;
    *busy = true;
    script::WorkerEnd end = script::run_worker(
        interpreter, k_cancel_label,
        [this, &interpreter, shared, busy](script::WorkerControl& control) {
            execute(interpreter, *shared, &control);
            *busy = false;
        },
        rollback ? script::CancelNotice::Quiet : script::CancelNotice::Shown);
    // The worker's result is trusted only when it finished. Otherwise the run counts as -1.
    if (end == script::WorkerEnd::Finished) {
        m_result = shared->result;
        m_reboot_required = m_reboot_required || shared->reboot_required;
        m_passed_over = m_passed_over || shared->passed_over;
    } else {
        m_result = {-1, u"The native engine did not end after a cancel."};
    }
    // The lowest code wins: -1 for an exception or a hung worker, 0 for a failure, 1 for success.
    m_worst = std::min(m_worst, m_result.code);
    bool stop = is_true(vars.get(u"ZELK_IsCancelled")) && is_true(vars.get(u"ABORTONERROR"));
    // The cancel that was cleared before the run is put back for the caller.
    if (pending_cancel) vars.set(u"ZELK_IsCancelled", u"TRUE", k_spooler_label);
    return !stop;
}

void NativeEngine::execute(script::Interpreter& interpreter, Work& work, script::WorkerControl* control) {
    script::Variables& vars = interpreter.variables();
    script::Host& host = interpreter.host();
    auto trace = [&host](std::u16string_view line) { host.trace(line); };
    NativeProgress progress(vars.store(), control);
    progress.set_maximum(interpreter.payload().native_progress_total);
    NativeDialogs dialogs({m.prompts, m.system, vars, trace, m.text(), interpreter.caption(), vars.silent()});
    RecordExecutor run({m.system, m_journal, dialogs, progress, vars, trace, interpreter.payload().header_files});
    // code is 1 for success, 0 when a record or the walk failed, and -1 when an exception was
    // thrown.
    int code = 1;
    try {
        if (!work.operation) {
            trace(u"      <NATIVE INSTALL>");
            code = run.execute(work.record) ? 1 : 0;
            trace(u"      </NATIVE INSTALL>");
        } else if (*work.operation == Operation::DelayedInstall) {
            run.in_delayed_install = true;
            trace(u"      <NATIVE DELAYEDINSTALL>");
            // The queue's own weight replaces the payload total as the progress maximum.
            progress.set_maximum(capped(work.queue_weight));
            code = 1;
            for (const ChangeRecord& record : work.queue)
                if (!run.execute(record)) {
                    code = 0;
                    break;
                }
            // On failure the closing tag is left out; after an exception it is written in the
            // catch block.
            if (code == 1) trace(u"      </NATIVE DELAYEDINSTALL>");
        } else {
            bool uninstall = *work.operation == Operation::Uninstall;
            std::u16string kind(operation_name(*work.operation));
            trace(u"      <NATIVE " + kind + u">");
            // An uninstall walks the whole journal; a rollback walks only from rollback_from.
            size_t first = uninstall ? 0 : work.rollback_from;
            JournalRead journal = m_journal.read();
            if (!journal.error.empty()) {
                // Files out of step describe nothing reliably: nothing is undone.
                work.result = {0, from_utf8(journal.error)};
                trace(u"        < " + work.result.error + u" >");
                return;
            }
            uint64_t total = 0;
            for (size_t n = first; n < journal.elements.size(); ++n) total = uint64_t(saturating_add(capped(total), journal.elements[n].weight));
            // The install's progress is saved around the walk and restored, so it resumes where it
            // was.
            int64_t saved_done = progress.done();
            progress.set_maximum(capped(total));
            progress.set_done(0);
            progress.set_direction(uninstall ? NativeProgress::Direction::Forward : NativeProgress::Direction::Backward);
            bool complete = walk_back(run, journal.elements, first, uninstall ? UndoMode::Uninstall : UndoMode::Rollback);
            progress.set_done(saved_done);
            // After a complete rollback the journal is cut back to the elements kept. An uninstall
            // leaves the journal as it was.
            if (complete && !uninstall) m_journal.truncate_to(first);
            // The files are removed only when everything was undone and the journal created
            // folders for them since its base was set.
            if (complete && first == 0 && !m_journal.created_folders().empty()) m_journal.remove_files();
            code = complete ? 1 : 0;
            trace(u"      </NATIVE " + kind + u">");
        }
    } catch (const std::exception& error) {
        code = -1;
        work.result.error = from_utf8(error.what());
        if (work.operation == Operation::DelayedInstall) trace(u"      </NATIVE DELAYEDINSTALL>");
    }
    work.result.code = code;
    work.reboot_required = run.reboot_required();
    work.passed_over = dialogs.passed_over();
}

bool NativeEngine::acquire_source(script::Interpreter& interpreter) {
    script::Variables& vars = interpreter.variables();
    NativeText text = m.text();
    SourcePrompt prompt{[this](std::u16string_view asked) { return m.prompts.browse_for_folder(asked); },
                        [this](const std::u16string& path) { return m.system.file_exists(path); }, text.locate_sources,
                        vars.silent()};
    // The user is asked for sources only during maintenance and never for web media.
    bool may_ask = is_true(vars.get(u"MAINTENANCE")) && !m.web_media();
    DataFolder found =
        find_data_folder({vars.get(u"DATADIR"), interpreter.payload().product_code, m.media_path, may_ask}, prompt);
    if (found.outcome == DataOutcome::Moved) vars.set(u"DATADIR", found.folder, u"Native Engine Source Acquisition");
    // Only a cancelled search fails; LASTERROR then carries the message.
    if (found.outcome != DataOutcome::Cancelled) return true;
    vars.set(u"LASTERROR", text.sources_not_found, u"Native Engine Source Acquisition");
    return false;
}

bool NativeEngine::roll_back_to(script::Interpreter& interpreter, size_t count) {
    // The floor holds for this one rollback only.
    m_rollback_floor = count;
    bool go_on = spool(interpreter, Operation::Rollback);
    m_rollback_floor.reset();
    return go_on;
}

Status NativeEngine::commit(const script::Variables& variables) {
    m_journal.set_base(journal_base(variables));
    Status status = m_journal.commit();
    if (status.ok()) {
        // On success the worst code and the passed-over flag start afresh. The reboot flag is
        // kept.
        m_worst = 1;
        m_passed_over = false;
    }
    return status;
}

size_t NativeEngine::committed_count(const script::Variables& variables) {
    m_journal.set_base(journal_base(variables));
    return m_journal.committed_count();
}

std::optional<size_t> NativeEngine::element_count(const script::Variables& variables) {
    m_journal.set_base(journal_base(variables));
    return m_journal.element_count();
}

bool NativeEngine::is_installed(const script::Variables& variables) {
    Journal probe(m.system);
    probe.set_base(journal_base(variables));
    return probe.files_exist() && m.registered_here();
}

JournalRead NativeEngine::load_journal(const script::Variables& variables) {
    m_journal.set_base(journal_base(variables));
    return m_journal.read();
}

Status NativeEngine::save_journal(const script::Variables& variables, const std::vector<JournalElement>& elements) {
    m_journal.set_base(journal_base(variables));
    return m_journal.write_all(elements);
}

}  // namespace kv::changes::native
