/*
 * Rebuilds x86 code from four streams: main bytes are copied out, and after each E8, E9 or 0F 8x
 * opcode a range-coded flag from stream 3 says whether a big-endian target follows in stream 1
 * (E8) or stream 2 (the others). Converted targets become relative operands queued in m_pending,
 * so a read can end mid-operand and resume there.
 */
#include "archive/bcj2_decoder.h"

#include "archive/archive_error.h"

namespace kv::archive {

bool Bcj2Source::Input::next(uint8_t& b) {
    if (pos == end) {
        end = source->read(buffer);
        pos = 0;
        if (end == 0) return false;
    }
    b = buffer[pos++];
    return true;
}

uint8_t Bcj2Source::byte_from(Input& input) {
    uint8_t b;
    if (!input.next(b)) fail(ErrorCode::damaged, "BCJ2 data are truncated");
    return b;
}

Bcj2Source::Bcj2Source(std::array<std::unique_ptr<ByteSource>, 4> inputs, uint64_t unpack_size)
    : m_left(unpack_size) {
    for (size_t i = 0; i < 4; ++i) {
        m_in[i].source = std::move(inputs[i]);
        m_in[i].buffer.resize(i == 0 ? 1 << 16 : 1 << 12);
    }
    for (auto& p : m_probs) p = 1 << 10;
    // Primes the range decoder with five flag-stream bytes; the first is shifted out of the 32-bit
    // code.
    for (int i = 0; i < 5; ++i) m_code = (m_code << 8) | byte_from(m_in[3]);
}

unsigned Bcj2Source::decode_flag(uint16_t& prob) {
    if (m_range < (1u << 24)) {
        m_range <<= 8;
        m_code = (m_code << 8) | byte_from(m_in[3]);
    }
    uint32_t bound = (m_range >> 11) * prob;
    if (m_code < bound) {
        m_range = bound;
        // Moves prob 1/32 of the way toward 2048: 1024 becomes 1056 here, or 992 after a 1 flag.
        prob = uint16_t(prob + (((1u << 11) - prob) >> 5));
        return 0;
    }
    m_range -= bound;
    m_code -= bound;
    prob = uint16_t(prob - (prob >> 5));
    return 1;
}

size_t Bcj2Source::read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size() && m_left > 0) {
        if (m_pending_pos < m_pending_count) {
            out[done++] = m_pending[m_pending_pos++];
            --m_left;
            ++m_out_pos;
            continue;
        }
        uint8_t b = byte_from(m_in[0]);
        out[done++] = b;
        --m_left;
        ++m_out_pos;
        bool jump = b == 0xE8 || b == 0xE9 || (m_prev == 0x0F && (b & 0xF0) == 0x80);
        // An opcode in the last output byte has no operand, so no flag is decoded for it.
        if (!jump || m_left == 0) {
            m_prev = b;
            continue;
        }
        // E8 has one probability per preceding byte; E9 and the conditional jumps have one each.
        uint16_t& prob = b == 0xE8 ? m_probs[m_prev] : (b == 0xE9 ? m_probs[256] : m_probs[257]);
        if (decode_flag(prob) == 0) {
            m_prev = b;
            continue;
        }
        Input& targets = b == 0xE8 ? m_in[1] : m_in[2];
        uint32_t target = 0;
        for (int i = 0; i < 4; ++i) target = (target << 8) | byte_from(targets);
        // An opcode at offset 99 leaves m_out_pos at 100, so target 4096 gives 4096 - 104 = 3992.
        uint32_t relative = target - (m_out_pos + 4);
        for (int i = 0; i < 4; ++i) m_pending[i] = uint8_t(relative >> (8 * i));
        m_pending_count = 4;
        m_pending_pos = 0;
        // The operand's top byte becomes the previous byte for the next 0F 8x check.
        m_prev = uint8_t(relative >> 24);
    }
    return done;
}

}  // namespace kv::archive
