/*
 * Keeps the progress count as decimal text in the NATIVE_PROGRESS variable and parses it again on
 * every read. The count therefore lives only in the variable store, and anything that rewrites
 * that variable changes the reported position.
 */
#include "changes/native/native_progress.h"

#include "base/numbers.h"

#include <limits>

namespace kv::changes::native {

namespace {

constexpr int64_t k_largest = std::numeric_limits<int64_t>::max();

}  // namespace

// A negative a needs no check, because adding any b up to the int64 maximum cannot overflow. For
// example, a = max - 5 and b = 10 gives max.
int64_t saturating_add(int64_t a, uint64_t b) {
    if (b > uint64_t(k_largest)) return k_largest;
    if (a > 0 && int64_t(b) > k_largest - a) return k_largest;
    return a + int64_t(b);
}

int64_t NativeProgress::done() const { return parse_decimal_int64(m_store.get(u"NATIVE_PROGRESS")).value_or(0); }

void NativeProgress::set_done(int64_t value) { m_store.add(u"NATIVE_PROGRESS", to_text(value)); }

bool NativeProgress::increment(std::u16string_view caption, uint64_t weight) {
    if (m_paused) weight = 0;
    // A value that is no number restarts the count at this increment.
    auto current = parse_decimal_int64(m_store.get(u"NATIVE_PROGRESS"));
    int64_t total = current ? saturating_add(*current, weight) : saturating_add(0, weight);
    m_store.add(u"NATIVE_PROGRESS", to_text(total));
    if (m_control) {
        // Backward reports maximum minus total, so a rollback moves the bar from full towards
        // empty.
        int64_t position = m_direction == Direction::Forward ? total : m_maximum - total;
        m_control->report(caption, 1, m_maximum, position);
    }
    return !stop_requested();
}

// Copies the text as it stands, so restore puts back even a value that is not a number.
void NativeProgress::backup() { m_store.add(u"NATIVE_PROGRESS_BACKUP", m_store.get(u"NATIVE_PROGRESS")); }

void NativeProgress::restore() { m_store.add(u"NATIVE_PROGRESS", m_store.get(u"NATIVE_PROGRESS_BACKUP")); }

}  // namespace kv::changes::native
