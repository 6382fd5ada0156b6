/*
 * Checks two progress readings. script::progress_percent turns a position in a 64-bit
 * minimum–maximum range into a whole percentage clamped to 0–100. taskbar_progress picks the task
 * bar's state from PROGRESSMODE, and takes its value either from the worker's percentage passed in
 * or from the CUSTOM_TASKBAR_PROGRESS_* variables. Each task bar case fills a fresh variable store
 * before asking.
 */
#include "wizard/progress.h"

#include "script/worker.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::wizard {
namespace {

TEST(Progress, percent_of_a_64_bit_range) {
    // 6 << 30 is 6,442,450,944, beyond a 32-bit range; half of it gives 50 and one less than it
    // gives 99, so the percentage is rounded down.
    constexpr int64_t six_gigabytes = int64_t(6) << 30, most = std::numeric_limits<int64_t>::max();
    struct Case { int64_t minimum, maximum, position; int percent; };
    const Case cases[] = {
        {0, 100, 42, 42},
        {0, six_gigabytes, six_gigabytes / 2, 50},   // above the 32-bit limit of a progress bar
        {0, six_gigabytes, six_gigabytes - 1, 99},   // not complete until it is
        {-most, most, 0, 50},                        // the widest range does not overflow
        {0, most, most - 1, 99},
        {50, 150, 100, 50},
        {0, 100, 250, 100},  {0, 100, -5, 0},        // outside the range: clamped
        {100, 100, 100, 0},  {100, 0, 50, 0},        // empty and reversed ranges
    };
    for (auto const& c : cases) EXPECT_EQ(script::progress_percent(c.minimum, c.maximum, c.position), c.percent) << c.position;
}

TEST(Progress, task_bar_follows_the_mode_and_the_custom_values) {
    struct Case {
        const char* what;
        std::u16string mode, enabled, percent, maximum;
        TaskbarProgress expected;
    };
    const Case cases[] = {
        {"worker's percentage", u"", u"", u"", u"", {TaskbarState::Normal, 40, 100}},
        {"marquee", u"marquee", u"", u"", u"", {TaskbarState::Indeterminate, 40, 100}},
        {"error", u"ERROR", u"", u"", u"", {TaskbarState::Error, 40, 100}},
        {"paused", u"PAUSE", u"", u"", u"", {TaskbarState::Paused, 40, 100}},
        {"custom values", u"", u"true", u"30", u"100", {TaskbarState::Normal, 30, 100}},
        {"custom of another maximum", u"", u"TRUE", u"3", u"4", {TaskbarState::Normal, 3, 4}},
        {"custom switched off", u"", u"FALSE", u"30", u"100", {TaskbarState::Normal, 40, 100}},
        {"custom that is no number", u"", u"TRUE", u"lots", u"100", {TaskbarState::Normal, 40, 100}},
    };
    for (auto const& c : cases) {
        // A new store for each case, so no variable set by an earlier case leaks into a later one.
        script::TVariableManager store;
        script::Variables vars(store);
        vars.set(u"PROGRESSMODE", c.mode, u"test");
        vars.set(u"CUSTOM_TASKBAR_PROGRESS_ENABLED", c.enabled, u"test");
        vars.set(u"CUSTOM_TASKBAR_PROGRESS_PERCENT", c.percent, u"test");
        vars.set(u"CUSTOM_TASKBAR_PROGRESS_MAX", c.maximum, u"test");
        // 40 is the worker's percentage, used with a maximum of 100 whenever the custom values are
        // off or unreadable; "true" and "TRUE" both switch the custom values on.
        EXPECT_EQ(taskbar_progress(vars, 40), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kv::wizard
