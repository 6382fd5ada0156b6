// The worker protocol: progress reports into the store, the wait with its cancel and watchdog,
// and failures of the work reaching the interpreter.
#include "script/worker.h"

#include "base/errors.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace kv::script {
namespace {

using testing::RecordingHost;
using testing::ScriptFixture;

// Polls `done` for at most ten seconds, so that a fault fails the test instead of hanging it.
bool wait_until(const std::function<bool()>& done) {
    // The deadline is fixed once from the monotonic clock, so the ten seconds hold however long
    // each call to done takes and whatever the wall clock does.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each case reports once into a freshly seeded store and checks all four progress values and the
// tick; a kept value reads back as the seed, e.g. position -1 leaves 0, 100 and 10 although 200
// was passed, while the caption "copying" is still written.
TEST(WorkerReport, writes_range_position_and_caption_unless_told_to_keep_them) {
    struct Case {
        const char* what;
        std::u16string_view text;
        int64_t minimum, maximum, position;
        std::u16string_view caption, shown_min, shown_max, shown_position;
    };
    // The store starts as a previous report left it: "before", 0 to 100 at 10.
    const Case cases[] = {
        {"plain report", u"copying", 0, 200, 50, u"copying", u"0", u"200", u"50"},
        {"position -1 keeps the bar", u"copying", 0, 200, -1, u"copying", u"0", u"100", u"10"},
        {"$IGNORE$ keeps the caption", u"$IGNORE$", 0, 100, 70, u"before", u"0", u"100", u"70"},
        {"$ZELK$ repeats the last report", u"$ZELK$", 5, 6, 7, u"before", u"0", u"100", u"10"},
        {"64-bit range", u"big", 0, 6000000000, 5000000000, u"big", u"0", u"6000000000", u"5000000000"},
    };
    for (auto const& c : cases) {
        TVariableManager store;
        store.add(u"ZELK_thProgressText", u"before");
        store.add(u"ZELK_thMin", u"0");
        store.add(u"ZELK_thMax", u"100");
        store.add(u"ZELK_thProgress", u"10");
        // The tick source is stubbed to 777, and every case expects that number in
        // ZELK_LastDelegateTick, even the one that keeps all progress values.
        WorkerControl control(store, [] { return uint64_t(777); });
        control.report(c.text, c.minimum, c.maximum, c.position);
        EXPECT_EQ(store.get(u"ZELK_thProgressText"), c.caption) << c.what;
        EXPECT_EQ(store.get(u"ZELK_thMin"), c.shown_min) << c.what;
        EXPECT_EQ(store.get(u"ZELK_thMax"), c.shown_max) << c.what;
        EXPECT_EQ(store.get(u"ZELK_thProgress"), c.shown_position) << c.what;
        EXPECT_EQ(store.get(u"ZELK_LastDelegateTick"), u"777") << c.what;
    }
}

// The store starts empty, so both contains() checks failing show that detach stops the caption and
// the tick alike, not just the bar.
TEST(WorkerReport, nothing_reaches_the_store_after_detach) {
    TVariableManager store;
    WorkerControl control(store, [] { return uint64_t(1); });
    control.detach();
    control.report(u"late", 0, 100, 50);
    EXPECT_FALSE(store.contains(u"ZELK_thProgressText"));
    EXPECT_FALSE(store.contains(u"ZELK_LastDelegateTick"));
}

// A host whose user presses Cancel at the first message pump of a wait, and whose clock runs a
// second per reading, so that a watchdog fires within a few passes.
class CancellingHost : public RecordingHost {
public:
    // The store is held by reference and must outlive the host; WorkerRun declares its store
    // before its host, and members are built in declaration order and destroyed in reverse.
    explicit CancellingHost(TVariableManager& store) : m_store(store) {}
    void pump_messages() override {
        RecordingHost::pump_messages();
        if (cancel_at_pump) m_store.add(u"ZELK_IsCancelled", u"TRUE");
    }
    // The += on the atomic is one step that yields the new value, so readings run 1000, 2000, 3000
    // and never repeat even when two threads read at once.
    uint64_t tick_count() override { return m_clock += 1000; }
    bool dialog_shown() override { return with_dialog; }
    void show_progress(std::u16string_view text, int position) override {
        // Only this exact caption with position 42 counts: the dialog test reports 84 within 0 to
        // 200, so seeing 42 means the shown position was scaled to a percentage.
        if (text == u"setup.exe, 42% complete" && position == 42) progress_seen = true;
    }
    bool cancel_at_pump = false;
    bool with_dialog = false;
    // Atomic because show_progress sets it on the interpreter's thread while the worker polls it
    // through wait_until.
    std::atomic<bool> progress_seen = false;

private:
    TVariableManager& m_store;
    std::atomic<uint64_t> m_clock = 0;
};

// Runs "Long Work" (the handler under test) between two assignments.
struct WorkerRun {
    explicit WorkerRun(std::function<void(StatementContext&)> handler, std::vector<std::u16string> before = {})
        : vars(store), host(store) {
        ScriptFixture f;
        // before holds name, value pairs in turn; the i + 1 < size test skips a trailing unpaired
        // name, so {"A", "1", "B"} sets only A.
        for (size_t i = 0; i + 1 < before.size(); i += 2) f.add(u"Set Variable", {before[i], before[i + 1]});
        f.add(u"Long Work");
        f.add(u"Set Variable", {u"AFTER", u"ran"});
        // The fixture is serialised and read back into the payload the interpreter runs, so the
        // name "Long Work" must match the one registered below.
        payload = f.round_trip();
        handlers.add(u"Long Work", std::move(handler));
    }
    RunResult run() {
        Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
        return interpreter.run();
    }
    Payload payload;
    TVariableManager store;
    Variables vars;
    CancellingHost host;
    StatementHandlers handlers;
};

TEST(RunWorker, cancel_asks_the_worker_to_stop_and_notes_it_when_the_script_goes_on) {
    std::atomic<bool> saw_stop = false;
    WorkerEnd end{};
    WorkerRun run([&](StatementContext& s) {
        end = run_worker(s.interpreter(), u"Cancel at Long-Work Time", [&](WorkerControl& control) {
            // The worker records whether the stop request came within ten seconds instead of
            // failing on its own thread, and the test checks the flag after the run.
            saw_stop = wait_until([&] { return control.stop_requested(); });
        });
    }, {u"ABORTONERROR", u"FALSE"});
    run.host.cancel_at_pump = true;
    RunResult result = run.run();
    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_EQ(end, WorkerEnd::Finished);
    EXPECT_TRUE(saw_stop);
    EXPECT_EQ(run.store.get(u"ABORTEDONERROR"), u"TRUE");
    EXPECT_EQ(run.store.get(u"AFTER"), u"ran");
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_EQ(run.host.errors[0].text, u"Setup cancelled");
}

TEST(RunWorker, cancel_with_abort_on_error_ends_the_script_after_the_statement) {
    WorkerRun run([&](StatementContext& s) {
        run_worker(s.interpreter(), u"Cancel at Long-Work Time", [](WorkerControl& control) {
            EXPECT_TRUE(wait_until([&] { return control.stop_requested(); }));
        });
        // Reached because run_worker returns normally after a cancel; with ABORTONERROR unset the
        // script ends only once this statement completes, so STATEMENT_FINISHED is set but AFTER
        // is not.
        s.set_result(u"STATEMENT_FINISHED", u"yes");
    });
    run.host.cancel_at_pump = true;
    run.run();
    EXPECT_EQ(run.store.get(u"STATEMENT_FINISHED"), u"yes");
    EXPECT_FALSE(run.store.contains(u"AFTER"));
    EXPECT_EQ(run.store.get(u"ABORTEDONERROR"), u"FALSE");
}

TEST(RunWorker, watchdog_abandons_a_worker_that_ignores_the_cancel) {
    std::atomic<bool> release = false;
    // Held through a shared_ptr copy so the flag stays alive for the abandoned worker thread
    // however long it outlives the statement.
    auto worker_done = std::make_shared<std::atomic<bool>>(false);
    WorkerEnd end{};
    // With ZELK_TIMEOUT at 2 and a clock gaining 1000 per reading, a few passes of the wait exceed
    // the limit, and the worker, which ignores the stop request until released, is abandoned.
    WorkerRun run([&](StatementContext& s) {
        end = run_worker(s.interpreter(), u"Cancel at Long-Work Time", [&release, worker_done](WorkerControl& control) {
            EXPECT_TRUE(wait_until([&] { return release.load(); }));
            control.report(u"too late", 0, 100, 99);  // the main thread has let go: goes nowhere
            *worker_done = true;
        });
    }, {u"ZELK_TIMEOUT", u"2", u"ABORTONERROR", u"FALSE"});
    run.host.cancel_at_pump = true;
    RunResult result = run.run();
    EXPECT_EQ(end, WorkerEnd::Abandoned);
    EXPECT_EQ(result.end, RunEnd::Finished);
    EXPECT_EQ(run.store.get(u"AFTER"), u"ran");
    EXPECT_EQ(run.store.get(u"ABORTEDONERROR"), u"TRUE");
    release = true;
    // Waiting for the worker before the test returns keeps release, which it holds by reference,
    // and the store alive while it still runs.
    ASSERT_TRUE(wait_until([&] { return worker_done->load(); }));
    EXPECT_NE(run.store.get(u"ZELK_thProgressText"), u"too late");
}

TEST(RunWorker, failure_of_the_work_fails_the_statement) {
    WorkerRun run([](StatementContext& s) {
        // The exception is thrown on the worker thread; the test expects it back on the
        // interpreter's side as a runtime error whose report contains the message.
        run_worker(s.interpreter(), u"Cancel at Long-Work Time", [](WorkerControl&) { throw ScriptError("disk on fire"); });
    });
    RunResult result = run.run();
    EXPECT_EQ(result.end, RunEnd::RuntimeError);
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_NE(to_utf8(run.host.errors[0].text).find("disk on fire"), std::string::npos);
}

TEST(RunWorker, shown_dialog_follows_the_reported_progress) {
    WorkerRun run([](StatementContext& s) {
        auto& host = static_cast<CancellingHost&>(s.host());
        run_worker(s.interpreter(), u"Cancel at Long-Work Time", [&host](WorkerControl& control) {
            control.report(u"setup.exe, 42% complete", 0, 200, 84);
            // The main thread shows it between its waits; the worker ends once it did.
            EXPECT_TRUE(wait_until([&] { return host.progress_seen.load(); }));
        });
    });
    // With a dialog shown, the wait hands the reported caption and position to show_progress,
    // which flags the expected 42.
    run.host.with_dialog = true;
    EXPECT_EQ(run.run().end, RunEnd::Finished);
    EXPECT_TRUE(run.host.progress_seen);
}

}  // namespace
}  // namespace kv::script
