/*
 * Adapts NativeEngine to the NativeChanges interface that "Apply Changes" is written against. Each
 * call fetches the running interpreter through the stored function at call time and forwards to
 * the engine. Calls that run work pack the engine's go-on answer together with its last RunResult,
 * reboot flag and passed-over flag. The journal is held in m_kept between load_journal and
 * save_journal, so load must come first: until then m_kept is empty and save writes an empty
 * journal.
 */
#include "changes/native/native_engine_changes.h"

namespace kv::changes::native {

namespace {

// Maps each of the five NativeOperation values to the engine's Operation. A value outside the
// switch falls through to Rollback.
Operation operation_of(NativeOperation operation) {
    switch (operation) {
    case NativeOperation::DelayedInstall: return Operation::DelayedInstall;
    case NativeOperation::Uninstall: return Operation::Uninstall;
    case NativeOperation::Rollback: return Operation::Rollback;
    case NativeOperation::Pin: return Operation::Pin;
    case NativeOperation::Unpin: return Operation::Unpin;
    }
    return Operation::Rollback;
}

}  // namespace

// The result fields are read from the engine after the run has returned, so they describe that
// run.
NativeRun NativeEngineChanges::outcome(bool go_on) const {
    const RunResult& result = m_engine.result();
    return {go_on, result.code, result.error, m_engine.reboot_required(), m_engine.passed_over_failures()};
}

NativeRun NativeEngineChanges::spool(NativeOperation operation) {
    return outcome(m_engine.spool(m_interpreter(), operation_of(operation)));
}

void NativeEngineChanges::commit() {
    m_engine.commit(m_interpreter().variables());
    // The product is installed now: a later cancel in this run no longer rolls back.
    m_engine.set_product_installed(true);
}

uint64_t NativeEngineChanges::committed_count() { return m_engine.committed_count(m_interpreter().variables()); }

NativeRun NativeEngineChanges::roll_back_to(uint64_t count) {
    return outcome(m_engine.roll_back_to(m_interpreter(), static_cast<size_t>(count)));
}

// Also reports passed-over failures when the worst thread result since the last commit is below 1,
// meaning a failure (0) or an escaped error (-1).
bool NativeEngineChanges::passed_over_failures() { return m_engine.passed_over_failures() || m_engine.worst_result() < 1; }

bool NativeEngineChanges::journal_exists() { return m_engine.is_installed(m_interpreter().variables()); }

void NativeEngineChanges::load_journal() { m_kept = m_engine.load_journal(m_interpreter().variables()).elements; }

void NativeEngineChanges::save_journal() { m_engine.save_journal(m_interpreter().variables(), m_kept); }

}  // namespace kv::changes::native
