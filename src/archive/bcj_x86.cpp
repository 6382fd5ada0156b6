/*
 * Turns the relative operands of E8/E9 instructions into absolute positions (encode) or back
 * (decode). A 3-bit history of recently skipped candidates, kept across calls together with the
 * stream position, decides which candidates are left alone. convert leaves up to 4 trailing bytes
 * unfinished; BcjX86Source keeps them at the front of its buffer, appends more input and converts
 * again, and releases them unchanged once the input ends.
 */
#include "archive/bcj_x86.h"

#include <algorithm>
#include <cstring>

namespace kv::archive {
namespace {

// Indexed by the 3-bit history of skipped candidates: whether a candidate after such a
// history may still be converted, and which operand byte decides it.
constexpr bool k_history_allows[8] = {true, true, true, false, true, false, false, false};
constexpr unsigned k_history_byte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

inline bool is_sign_byte(uint8_t b) { return b == 0x00 || b == 0xFF; }

}  // namespace

uint32_t BcjX86::convert_operand(uint32_t value, uint32_t position) const {
    uint32_t result;
    for (;;) {
        result = m_direction == BcjDirection::encode ? value + position : value - position;
        if (m_history == 0) break;
        unsigned shift = k_history_byte[m_history] * 8;
        // Repeats while the byte picked by the history is 00 or FF, inverting the low bits of the
        // result before converting again.
        if (!is_sign_byte(uint8_t(result >> (24 - shift)))) break;
        value = result ^ ((1u << (32 - shift)) - 1);
    }
    return result;
}

size_t BcjX86::convert(std::span<uint8_t> data) {
    if (data.size() < 5) return 0;
    uint8_t* p = data.data();
    size_t size = data.size(), i = 0;
    // The last candidate seen, as an offset that may lie before this buffer.
    int64_t last = -1;
    while (i + 4 < size) {
        // Matches both E8 and E9.
        if ((p[i] & 0xFE) != 0xE8) {
            ++i;
            continue;
        }
        int64_t gap = int64_t(i) - last;
        // Shifts the history past the bytes since the last candidate: a gap of 2 shifts once, and
        // a gap over 3 clears it.
        m_history = gap > 3 ? 0 : (m_history << (gap - 1)) & 7;
        last = int64_t(i);
        if (m_history != 0 &&
            (!k_history_allows[m_history] || is_sign_byte(p[i + 4 - k_history_byte[m_history]]))) {
            m_history = ((m_history << 1) & 7) | 1;
            ++i;
            continue;
        }
        // Only operands whose top byte is 00 or FF are converted.
        if (!is_sign_byte(p[i + 4])) {
            m_history = ((m_history << 1) & 7) | 1;
            ++i;
            continue;
        }
        uint32_t value = uint32_t(p[i + 1]) | uint32_t(p[i + 2]) << 8 | uint32_t(p[i + 3]) << 16 | uint32_t(p[i + 4]) << 24;
        uint32_t result = convert_operand(value, m_position + uint32_t(i) + 5);
        p[i + 1] = uint8_t(result);
        p[i + 2] = uint8_t(result >> 8);
        p[i + 3] = uint8_t(result >> 16);
        // Bit 24 of the result sets the top byte, so it stays 00 or FF.
        p[i + 4] = (result >> 24) & 1 ? 0xFF : 0x00;
        i += 5;
    }
    int64_t gap = int64_t(i) - last;
    // Applies the gap up to i now, because the next call starts again with last = -1.
    m_history = gap > 3 ? 0 : (m_history << (gap - 1)) & 7;
    m_position += uint32_t(i);
    return i;
}

void bcj_x86_encode(std::span<uint8_t> data) {
    BcjX86 filter(BcjDirection::encode);
    filter.convert(data);
}

BcjX86Source::BcjX86Source(std::unique_ptr<ByteSource> input) : m_input(std::move(input)), m_buffer(1 << 16) {}

size_t BcjX86Source::read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        if (m_begin < m_ready) {
            size_t n = std::min(out.size() - done, m_ready - m_begin);
            std::memcpy(out.data() + done, m_buffer.data() + m_begin, n);
            m_begin += n;
            done += n;
            continue;
        }
        if (m_input_ended) {
            if (m_ready == m_end) break;
            m_ready = m_end;  // the tail shorter than an instruction stays as it is
            continue;
        }
        // Only unconverted bytes remain past m_begin here; they move to the front before more
        // input is appended.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = m_ready = 0;
        size_t got = m_input->read(std::span(m_buffer).subspan(m_end));
        if (got == 0) m_input_ended = true;
        m_end += got;
        m_ready = m_filter.convert(std::span(m_buffer).first(m_end));
    }
    return done;
}

}  // namespace kv::archive
