// The outcome of "Apply Changes": its result codes and texts, and what a run's end makes of
// them for the process exit code.
#pragma once

#include "changes/native_changes.h"

#include <optional>
#include <string_view>

namespace kv::changes {

enum class ApplyResult { Error = -1, Cancel = 0, Complete = 1, Reboot = 2 };

std::u16string_view result_text(ApplyResult result);

// The native engine's answer as "Apply Changes" reports it: a stopped run counts as
// cancelled; a run that went on past failed records is an error, not complete; a complete run
// that left work for the next restart asks for one.
ApplyResult native_result(const NativeRun& run);

// Exit codes of a run that did not end as its script meant it to: those Windows Installer
// uses, which deployment tools already read.
inline constexpr int k_exit_install_failed = 1603;    // the last "Apply Changes" failed
inline constexpr int k_exit_install_cancelled = 1602;  // cancelled, or aborted and rolled back
inline constexpr int k_exit_restart_needed = 3010;     // complete, but a file in use waits for a restart

// How a run ended, as the exit code needs to know it.
struct RunOutcome {
    int script_exit_code = 0;
    bool script_set_exit_code = false;  // "Terminate with Exit Code" ran
    bool aborted = false;               // ended through a cancel with "ABORTONERROR"
    std::optional<ApplyResult> last_apply;  // the last "Apply Changes" of the run
};

// A silent caller must never read a rolled-back or failed installation as success, nor miss
// that a replaced file waits for a restart: unless the script chose its exit code, such a run
// ends with one of the codes above.
int run_exit_code(const RunOutcome& outcome);

}  // namespace kv::changes
