/*
 * Derives an "Apply Changes" result from the native engine's run, gives each result its text, and
 * turns a run's end into the process exit code; an exit code the script set itself always wins.
 */
#include "changes/apply_result.h"

namespace kv::changes {

std::u16string_view result_text(ApplyResult result) {
    switch (result) {
    case ApplyResult::Error: return u"ERROR";
    case ApplyResult::Cancel: return u"CANCEL";
    case ApplyResult::Complete: return u"COMPLETE";
    case ApplyResult::Reboot: return u"REBOOT";
    }
    return u"ERROR";
}

ApplyResult native_result(const NativeRun& run) {
    // A stopped run reads as cancelled before its result is looked at, so even a negative result
    // then gives Cancel.
    if (!run.go_on) return ApplyResult::Cancel;
    if (run.result < 0) return ApplyResult::Error;
    if (run.result == 0) return ApplyResult::Cancel;
    if (run.failures_passed_over) return ApplyResult::Error;
    return run.reboot_required ? ApplyResult::Reboot : ApplyResult::Complete;
}

int run_exit_code(const RunOutcome& outcome) {
    if (outcome.script_set_exit_code) return outcome.script_exit_code;
    if (outcome.aborted) return k_exit_install_cancelled;
    if (outcome.last_apply == ApplyResult::Error) return k_exit_install_failed;
    if (outcome.last_apply == ApplyResult::Cancel) return k_exit_install_cancelled;
    // A reboot result gives the restart code only while the script's exit code is still 0; a
    // nonzero script code is returned as it stands.
    if (outcome.last_apply == ApplyResult::Reboot && outcome.script_exit_code == 0) return k_exit_restart_needed;
    return outcome.script_exit_code;
}

}  // namespace kv::changes
