#pragma once

#include <cstdint>
#include <vector>

namespace kv::archive {

// Adaptive binary probabilities of LZMA: 11-bit, moved by 1/32 per bit.
constexpr uint32_t k_probability_bits = 11;
constexpr uint16_t k_probability_one = 1 << k_probability_bits;
constexpr uint16_t k_probability_init = k_probability_one / 2;
constexpr uint32_t k_probability_move = 5;

// Carry-propagating range encoder. Bytes go to the vector given at start;
// the low byte is held back while a carry may still reach it.
class RangeEncoder {
public:
    void start(std::vector<uint8_t>& out)
    {
        m_out = &out;
        m_low = 0;
        m_range = 0xFFFFFFFF;
        m_cache = 0;
        m_cache_size = 1;
    }

    void encode_bit(uint16_t& probability, uint32_t bit)
    {
        uint32_t bound = (m_range >> k_probability_bits) * probability;
        if (bit == 0) {
            m_range = bound;
            probability += (k_probability_one - probability) >> k_probability_move;
        } else {
            m_low += bound;
            m_range -= bound;
            probability -= probability >> k_probability_move;
        }
        normalize();
    }

    void encode_direct_bits(uint32_t value, uint32_t count)
    {
        while (count-- != 0) {
            m_range >>= 1;
            if ((value >> count) & 1)
                m_low += m_range;
            normalize();
        }
    }

    void finish()
    {
        for (int i = 0; i < 5; ++i)
            shift_low();
    }

    // Bytes the stream would take if finished now.
    uint64_t pending_size() const { return m_out->size() + m_cache_size + 4; }

private:
    void normalize()
    {
        while (m_range < (1u << 24)) {
            m_range <<= 8;
            shift_low();
        }
    }

    void shift_low()
    {
        if (static_cast<uint32_t>(m_low) < 0xFF000000u || (m_low >> 32) != 0) {
            uint8_t carry = static_cast<uint8_t>(m_low >> 32);
            uint8_t held = m_cache;
            do {
                m_out->push_back(static_cast<uint8_t>(held + carry));
                held = 0xFF;
            } while (--m_cache_size != 0);
            m_cache = static_cast<uint8_t>(m_low >> 24);
        }
        ++m_cache_size;
        m_low = (m_low & 0x00FFFFFF) << 8;
    }

    std::vector<uint8_t>* m_out = nullptr;
    uint64_t m_low = 0;
    uint32_t m_range = 0xFFFFFFFF;
    uint8_t m_cache = 0;
    uint64_t m_cache_size = 1;
};

}  // namespace kv::archive
