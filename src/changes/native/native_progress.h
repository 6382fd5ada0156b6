// The native engine's progress: a 64-bit running total of weights in "NATIVE_PROGRESS" against
// a maximum, reported through the worker's progress report. Weights come from journals and
// file sizes, so the arithmetic saturates instead of wrapping.
#pragma once

#include "script/variable_manager.h"
#include "script/worker.h"

#include <cstdint>
#include <string_view>

namespace kv::changes::native {

// a + b, held at the largest 64-bit value.
int64_t saturating_add(int64_t a, uint64_t b);

class NativeProgress {
public:
    enum class Direction { Forward, Backward };  // a rollback runs the bar back

    // `control` may be null (no worker: nothing is reported, nothing stops).
    NativeProgress(script::TVariableManager& store, script::WorkerControl* control) : m_store(store), m_control(control) {}

    void set_maximum(int64_t maximum) { m_maximum = maximum; }
    int64_t maximum() const { return m_maximum; }
    void set_direction(Direction direction) { m_direction = direction; }
    // While paused (a nested record runs) increments count as 0.
    void set_paused(bool paused) { m_paused = paused; }
    bool paused() const { return m_paused; }

    // Adds `weight` to "NATIVE_PROGRESS" and reports `caption` ("$IGNORE$" keeps the shown
    // one). False when the worker was asked to stop.
    bool increment(std::u16string_view caption, uint64_t weight);
    // "NATIVE_PROGRESS" as a number (0 when it is none).
    int64_t done() const;
    void set_done(int64_t value);
    // Around a file copy whose byte progress is counted: a failed attempt is taken back.
    void backup();
    void restore();
    bool stop_requested() const { return m_control && m_control->stop_requested(); }

private:
    script::TVariableManager& m_store;
    script::WorkerControl* m_control;
    int64_t m_maximum = 0;
    Direction m_direction = Direction::Forward;
    bool m_paused = false;
};

}  // namespace kv::changes::native
