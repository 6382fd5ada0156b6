/*
 * Runs a statement's work on a host worker thread while the main thread loops in passes of
 * k_worker_wait_pass_ms, redrawing the progress dialog from the variable store and watching
 * ZELK_IsCancelled. Both sides share a WorkerControl. The worker writes progress and a heartbeat
 * into the store through report. The main thread sets the stop flag and, once the watchdog
 * expires, detaches the control so that later reports are dropped. An exception from the work is
 * kept in a shared exception_ptr and thrown again only when the worker finished.
 */
#include "script/worker.h"

#include "base/numbers.h"
#include "base/text.h"
#include "script/interpreter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <optional>
#include <thread>

namespace kv::script {

namespace {

constexpr std::u16string_view k_same_as_last = u"$ZELK$";
constexpr std::u16string_view k_keep_caption = u"$IGNORE$";

// A plain thread: the portable host's worker, and what tests run natively.
class StdWorkerThread : public WorkerThread {
public:
    StdWorkerThread(Host& host, std::function<void()> work) : m_host(host), m_state(std::make_shared<State>()) {
        m_thread = std::thread([state = m_state, work = std::move(work)] {
            work();
            {
                std::lock_guard guard(state->lock);
                state->done = true;
            }
            state->ended.notify_all();
        });
    }
    ~StdWorkerThread() override {
        if (m_thread.joinable()) m_thread.join();
    }
    bool wait(uint32_t milliseconds) override {
        m_host.pump_messages();
        std::unique_lock lock(m_state->lock);
        // The predicate reads done under the lock, so an end signalled before this wait began is
        // still seen.
        return m_state->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_state->done; });
    }
    void abandon() override { m_thread.detach(); }

private:
    struct State {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    Host& m_host;
    std::shared_ptr<State> m_state;  // shared with the thread, which may outlive an abandoned wait
    std::thread m_thread;
};

// What the main thread last put on the shown dialog while a worker ran.
struct ShownProgress {
    std::u16string text;
    int percent = -1;
};

void show_worker_progress(Interpreter& interpreter, ShownProgress& shown) {
    Host& host = interpreter.host();
    if (!host.dialog_shown()) return;
    const Variables& vars = interpreter.variables();
    std::u16string text = vars.get(u"ZELK_thProgressText");
    int64_t minimum = parse_int64(vars.get(u"ZELK_thMin")).value_or(0);
    int64_t maximum = parse_int64(vars.get(u"ZELK_thMax")).value_or(100);
    int64_t position = parse_int64(vars.get(u"ZELK_thProgress")).value_or(0);
    int percent = 0;
    // Without a usable range the percent stays 0. Example: min 0, max 200 and position 50 give
    // 50*100/200 = 25, and a position beyond max clamps to 100.
    if (maximum > minimum)
        percent = int(std::clamp<int64_t>((position - minimum) * 100 / (maximum - minimum), 0, 100));
    // shown starts at percent -1, so the first pass always draws; later passes draw only when text
    // or percent changed.
    if (text == shown.text && percent == shown.percent) return;
    shown = {text, percent};
    host.show_progress(text, percent);
}

uint64_t watchdog_ms(const Interpreter& interpreter) {
    // A zero or negative time-out is raised to one second: 0 gives 1000 ms, and 30 gives 30000.
    return uint64_t(std::max(1, interpreter.worker_timeout_seconds())) * 1000;
}

}  // namespace

std::unique_ptr<WorkerThread> Host::start_worker(std::function<void()> work) {
    return std::make_unique<StdWorkerThread>(*this, std::move(work));
}

void WorkerControl::report(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t position) {
    std::lock_guard guard(m_lock);
    // Checked under the lock, so no store write starts after detach has returned.
    if (m_detached) return;
    m_store.add(u"ZELK_LastDelegateTick", to_text(int64_t(m_clock())));
    std::u16string caption(text);
    // For a repeat, the caption and numbers are read back from the store, and a missing number
    // reads as 0.
    if (text == k_same_as_last) {
        caption = m_store.get(u"ZELK_thProgressText");
        position = parse_int64(m_store.get(u"ZELK_thProgress")).value_or(0);
        maximum = parse_int64(m_store.get(u"ZELK_thMax")).value_or(0);
        minimum = parse_int64(m_store.get(u"ZELK_thMin")).value_or(0);
    }
    if (position != -1) {
        m_store.add(u"ZELK_thMax", to_text(maximum));
        m_store.add(u"ZELK_thMin", to_text(minimum));
        m_store.add(u"ZELK_thProgress", to_text(position));
    }
    if (caption != k_keep_caption) m_store.add(u"ZELK_thProgressText", caption);
}

void WorkerControl::detach() {
    std::lock_guard guard(m_lock);
    m_detached = true;
}

WorkerEnd run_worker(Interpreter& interpreter, std::u16string_view cancel_label,
                     std::function<void(WorkerControl&)> work, CancelNotice notice) {
    Host& host = interpreter.host();
    Variables& vars = interpreter.variables();
    auto control = std::make_shared<WorkerControl>(vars.store(), [&host] { return host.tick_count(); });
    // An exception of the work is carried over to the main thread, where it fails the statement.
    auto failure = std::make_shared<std::exception_ptr>();
    std::unique_ptr<WorkerThread> thread = host.start_worker([control, failure, work = std::move(work)] {
        try {
            work(*control);
        } catch (...) {
            *failure = std::current_exception();
        }
    });

    WorkerEnd end = WorkerEnd::Finished;
    ShownProgress shown;
    std::optional<uint64_t> deadline;
    while (!thread->wait(k_worker_wait_pass_ms)) {
        show_worker_progress(interpreter, shown);
        if (!is_true(vars.get(u"ZELK_IsCancelled"))) continue;
        vars.store().add(u"ZELK_LastActiveTick", vars.get(u"ZELK_LastDelegateTick"));
        control->request_stop();
        uint64_t now = host.tick_count();
        // The deadline is set on the first pass that sees the cancel and is never moved, so a
        // cancel that is cleared and then set again keeps the old deadline.
        if (!deadline) {
            deadline = now + watchdog_ms(interpreter);
        } else if (now >= *deadline) {
            // Detach comes before abandon: the abandoned thread may still report and must no
            // longer touch the store.
            control->detach();
            thread->abandon();
            end = WorkerEnd::Abandoned;
            break;
        }
    }
    // Joins a finished thread; an abandoned one was detached, so this does not block.
    thread.reset();
    // An abandoned worker's exception is never thrown again; its pointer stays with the thread's
    // lambda.
    if (end == WorkerEnd::Finished && *failure) std::rethrow_exception(*failure);
    interpreter.after_worker(cancel_label, notice == CancelNotice::Shown);
    return end;
}

}  // namespace kv::script
