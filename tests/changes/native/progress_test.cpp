/*
 * Tests the native progress counter. `saturating_add` clamps at the largest int64 instead of
 * wrapping. `NativeProgress` writes its position to NATIVE_PROGRESS and the ZELK_th* display
 * variables. Pausing freezes both position and text. Going backward shows the maximum minus the
 * position. `backup`/`restore` undo increments made in between, and `increment` returns false once
 * the worker control is asked to stop.
 */
#include "changes/native/native_progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::changes::native {
namespace {

constexpr int64_t k_max = std::numeric_limits<int64_t>::max();

// The addend is unsigned, so even the largest uint64 added to 1 yields k_max rather than an
// overflow.
TEST(NativeProgress, sums_saturate_near_the_top_of_64_bits) {
    struct Case {
        int64_t a;
        uint64_t b;
        int64_t sum;
    };
    const Case cases[] = {
        {0, 512, 512},
        {k_max - 10, 10, k_max},
        {k_max - 10, 11, k_max},
        {1, std::numeric_limits<uint64_t>::max(), k_max},
        {4'000'000'000, 4'000'000'000, 8'000'000'000},
    };
    for (const auto& c : cases) EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << "+" << c.b;
}

TEST(NativeProgress, reports_position_and_keeps_counting_from_a_bad_value) {
    script::TVariableManager store;
    uint64_t tick = 0;
    // Each call of the clock callback returns the next tick.
    script::WorkerControl control(store, [&] { return ++tick; });
    NativeProgress progress(store, &control);
    progress.set_maximum(10'000);
    // A value that is not a number counts as 0, so the 512-byte increment leaves 512.
    store.add(u"NATIVE_PROGRESS", u"not a number");
    EXPECT_TRUE(progress.increment(u"C:\\a", 512));
    EXPECT_EQ(store.get(u"NATIVE_PROGRESS"), u"512");
    EXPECT_EQ(store.get(u"ZELK_thProgress"), u"512");
    EXPECT_EQ(store.get(u"ZELK_thMax"), u"10000");
    EXPECT_EQ(store.get(u"ZELK_thProgressText"), u"C:\\a");
    progress.set_paused(true);
    // While paused, neither the position nor the displayed text moves.
    progress.increment(u"$IGNORE$", 1000);
    EXPECT_EQ(store.get(u"NATIVE_PROGRESS"), u"512");
    EXPECT_EQ(store.get(u"ZELK_thProgressText"), u"C:\\a");
    progress.set_paused(false);
    progress.set_direction(NativeProgress::Direction::Backward);
    // The position rises from 512 to 1000. Going backward, ZELK_thProgress shows 10000 − 1000 =
    // 9000, while NATIVE_PROGRESS keeps the raw 1000.
    progress.increment(u"undo", 488);
    EXPECT_EQ(store.get(u"ZELK_thProgress"), u"9000");
    // A failed copy's bytes are taken back.
    progress.backup();
    progress.increment(u"$IGNORE$", 5000);
    progress.restore();
    EXPECT_EQ(store.get(u"NATIVE_PROGRESS"), u"1000");
    control.request_stop();
    // After the stop request, even a zero-byte increment reports false.
    EXPECT_FALSE(progress.increment(u"x", 0));
}

}  // namespace
}  // namespace kv::changes::native
