// The native change engine: records run now or wait in the deferred queue, each run happens on
// a worker thread while the main thread waits, and every change is journaled before it is made.
//
// What "Apply Changes" uses (all on the main thread, between statements):
//   run_queue()              executes the deferred queue ("DELAYEDINSTALL"); result() tells how it went
//   commit()                 makes the run's journal elements durable and drops their rollback backups
//   committed_count()        the element count to remember before a run
//   roll_back_to(count)      undoes every element after `count`, restoring what they replaced,
//                            and cuts the journal back to `count`
//   uninstall()              walks the whole journal ("UNINSTALL")
//   element_count()          elements in the journal at its base
//   is_installed()           the native installation test
//   load_journal()/save_journal()  the journal as data, to keep it across the removal of its folder
//   worst_result()           the worst thread result since the last commit (1, 0 or -1)
#pragma once

#include "changes/native/change_record.h"
#include "changes/native/journal.h"
#include "changes/native/native_system.h"
#include "changes/native/native_text.h"
#include "changes/native/shortcut_extras.h"
#include "script/interpreter.h"
#include "script/worker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::changes::native {

struct NativeEngineSetup {
    NativeSystem& system;
    NativePrompts& prompts;
    // The native log prefix: cache root + revision code + "\" + product code.
    std::function<std::u16string(const script::Variables&)> log_prefix;
    // The installed product's registered revision folder ends in this setup's revision code.
    std::function<bool()> registered_here = [] { return false; };
    // The setup acquires its media as web media blocks.
    std::function<bool()> web_media = [] { return false; };
    // The installed product's pin list (its cached ".lnk" lines).
    std::function<std::vector<std::u16string>()> installed_pins = [] { return std::vector<std::u16string>{}; };
    // The texts of the selected language.
    std::function<NativeText()> text = [] { return NativeText{}; };
    // "/p=": the media folder the command line names, or empty.
    std::u16string media_path = {};
};

// The outcome of the last worker run.
struct RunResult {
    int code = 1;  // 1 success, 0 failure, -1 an error escaped
    std::u16string error;
};

class NativeEngine {
public:
    explicit NativeEngine(NativeEngineSetup setup);
    ~NativeEngine();

    // SpoolNativeOperation for a record: queued when `defer`, else executed now. False when
    // the script must stop (cancelled with "ABORTONERROR" true).
    bool spool(script::Interpreter& interpreter, ChangeRecord record, bool defer);
    // SpoolNativeOperation for "UNINSTALL", "ROLLBACK", "DELAYEDINSTALL", "PIN", "UNPIN".
    bool spool(script::Interpreter& interpreter, Operation operation);

    // AcquireNativeSource: the installation data is reachable (found at "/p=", or asked for in
    // a maintenance run). False when the user cancelled; "LASTERROR" then says why.
    bool acquire_source(script::Interpreter& interpreter);

    // The journal base for the variables as they stand ("NATIVE_LOGGING" or the log prefix).
    std::u16string journal_base(const script::Variables& variables);
    // "NATIVE_LOGGING" is given a new value: a journal there (its four files found, or created
    // when none exists) becomes the base. False when the value cannot hold a journal.
    bool follow_logging_variable(const std::u16string& value);

    // ---- for "Apply Changes" ----
    bool run_queue(script::Interpreter& interpreter) { return spool(interpreter, Operation::DelayedInstall); }
    bool uninstall(script::Interpreter& interpreter) { return spool(interpreter, Operation::Uninstall); }
    bool roll_back_to(script::Interpreter& interpreter, size_t count);
    Status commit(const script::Variables& variables);
    size_t committed_count(const script::Variables& variables);
    std::optional<size_t> element_count(const script::Variables& variables);
    bool is_installed(const script::Variables& variables);
    JournalRead load_journal(const script::Variables& variables);
    Status save_journal(const script::Variables& variables, const std::vector<JournalElement>& elements);
    const RunResult& result() const { return m_result; }
    int worst_result() const { return m_worst; }
    // A failure since the last commit was passed over without an answer (a silent run).
    bool passed_over_failures() const { return m_passed_over; }
    bool reboot_required() const { return m_reboot_required; }
    // Once an "Apply Changes" installed the product, a cancelled statement no longer rolls back.
    void set_product_installed(bool installed) { m_product_installed = installed; }
    bool product_installed() const { return m_product_installed; }

    // The deferred queue.
    const std::vector<ChangeRecord>& queue() const { return m_queue; }
    uint64_t queue_weight() const { return m_queue_weight; }
    void clear_queue();

    ShortcutExtras& shortcut_extras() { return m_extras; }
    NativeSystem& system() { return m.system; }

private:
    struct Work;
    bool run_now(script::Interpreter& interpreter, Work work);
    void execute(script::Interpreter& interpreter, Work& work, script::WorkerControl* control);
    uint64_t weight_of(const ChangeRecord& record);

    NativeEngineSetup m;
    Journal m_journal;
    std::vector<ChangeRecord> m_queue;
    uint64_t m_queue_weight = 0;
    RunResult m_result;
    int m_worst = 1;
    bool m_passed_over = false;
    bool m_reboot_required = false;
    bool m_product_installed = false;
    std::optional<size_t> m_rollback_floor;  // roll_back_to's count for the next rollback
    // Set while a worker runs, also one the main thread gave up waiting for: the engine takes
    // no new work until it has ended.
    std::shared_ptr<std::atomic<bool>> m_worker_busy = std::make_shared<std::atomic<bool>>(false);
    ShortcutExtras m_extras;
};

}  // namespace kv::changes::native
