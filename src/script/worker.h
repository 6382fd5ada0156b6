// Long statements hand their work to one worker thread while the main thread waits for it,
// keeps the windows alive, shows the reported progress and watches for a cancel. The worker
// talks to the main thread only through the variable store (progress, heartbeat) and its stop
// request; a worker that outlives its cancel by the watchdog's time is abandoned, never killed.
#pragma once

#include "script/variable_manager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace kv::script {

class Interpreter;

// The worker's side: progress reports into the store and the cooperative stop request. It
// outlives an abandoned wait, so it must not reach the store once the main thread let go.
class WorkerControl {
public:
    WorkerControl(TVariableManager& store, std::function<uint64_t()> clock)
        : m_store(store), m_clock(std::move(clock)) {}

    bool stop_requested() const { return m_stop.load(); }
    void request_stop() { m_stop = true; }

    // The progress report: heartbeat tick, then range and position (unless `position` is -1),
    // then the caption (unless it is "$IGNORE$"); "$ZELK$" repeats the values last reported.
    // Each store operation takes the store's lock on its own.
    void report(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t position);

    // The main thread stopped waiting: later reports go nowhere.
    void detach();

private:
    TVariableManager& m_store;
    std::function<uint64_t()> m_clock;
    std::atomic<bool> m_stop = false;
    std::mutex m_lock;  // held by a report, so that detach waits for one in progress
    bool m_detached = false;
};

enum class WorkerEnd {
    Finished,   // the work returned
    Abandoned,  // it outlived its cancel by the watchdog's time and runs on unwatched
};

// Whether the cancel epilogue tells the user "Setup cancelled" (work that itself answers a
// cancel, such as a rollback, stays quiet).
enum class CancelNotice { Shown, Quiet };

// Runs `work` on a worker thread of the host and waits for it on the main thread. While
// "ZELK_IsCancelled" is true the worker is asked to stop; the watchdog gives it the
// interpreter's worker time-out (at least a second) from the first cancel seen. Afterwards the
// cancel epilogue runs under `cancel_label` (it may end the script after this statement).
WorkerEnd run_worker(Interpreter& interpreter, std::u16string_view cancel_label,
                     std::function<void(WorkerControl&)> work, CancelNotice notice = CancelNotice::Shown);

// Milliseconds the main thread waits per pass before it looks at the cancel state again.
inline constexpr uint32_t k_worker_wait_pass_ms = 100;

}  // namespace kv::script
