// What the task bar button shows of a worker's progress: its state and values as the script's
// variables ask for them.
#pragma once

#include "script/variables.h"

#include <cstdint>

namespace kv::wizard {

enum class TaskbarState { Normal, Indeterminate, Error, Paused };

struct TaskbarProgress {
    TaskbarState state = TaskbarState::Normal;
    uint64_t completed = 0, total = 100;
    bool operator==(const TaskbarProgress&) const = default;
};

// "PROGRESSMODE" MARQUEE: indeterminate, ERROR: error, PAUSE: paused, else normal; the values
// are the percentage of 100, or "CUSTOM_TASKBAR_PROGRESS_PERCENT" of
// "CUSTOM_TASKBAR_PROGRESS_MAX" when "CUSTOM_TASKBAR_PROGRESS_ENABLED" is true (kept as the
// percentage when they are not numbers).
TaskbarProgress taskbar_progress(const script::Variables& variables, int percent);

}  // namespace kv::wizard
