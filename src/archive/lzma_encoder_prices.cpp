/*
 * Prices LZMA symbols for the parsers, in 1/16 bit, by summing table approximations of -log2 of
 * each coded bit's probability along the same trees the coder walks. update_prices rebuilds the
 * cached length and distance tables only when reset has zeroed the counters or enough lengths or
 * matches have been coded since the last rebuild. Literal, repeat-flag and match-flag prices are
 * computed from the live probabilities on each call. State, position and rep0 are arguments, so a
 * parser can price hypothetical states.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "archive/lzma_encoder_core.h"

namespace kv::archive {

namespace {

constexpr uint32_t k_price_shift = 4;  // prices count 1/16 bits
constexpr uint32_t k_price_table_shift = 4;
// One entry per 16 probability steps.
constexpr uint32_t k_price_table_size = k_probability_one >> k_price_table_shift;
constexpr uint32_t k_len_price_interval = 64;   // length symbols coded between refreshes
constexpr uint32_t k_dist_price_interval = 128;  // matches coded between refreshes

// -log2(p) for p sampled every 16/2048, in 1/16 bits.
const std::array<uint32_t, k_price_table_size>& price_table()
{
    static const auto table = [] {
        std::array<uint32_t, k_price_table_size> t{};
        for (uint32_t i = 0; i < t.size(); ++i) {
            // Samples the middle of each bucket, so p is never 0: entry 0 uses p = 8/2048, costing
            // 8 bits, or 128.
            double p = (i * 16.0 + 8.0) / k_probability_one;
            t[i] = static_cast<uint32_t>(std::lround(-std::log2(p) * (1 << k_price_shift)));
        }
        return t;
    }();
    return table;
}

uint32_t bit_price(uint16_t probability, uint32_t bit)
{
    // The stored probability is the chance of a 0 bit, so a 1 bit is priced by its complement. A
    // probability of 1024 lands in entry 64 and costs 16, about one bit.
    uint32_t p = bit ? k_probability_one - probability : probability;
    return price_table()[p >> k_price_table_shift];
}

uint32_t tree_price(const uint16_t* probs, uint32_t bits, uint32_t symbol)
{
    uint32_t price = 0;
    uint32_t m = 1;
    while (bits-- != 0) {
        uint32_t bit = (symbol >> bits) & 1;
        price += bit_price(probs[m], bit);
        m = (m << 1) | bit;
    }
    return price;
}

uint32_t tree_reverse_price(const uint16_t* probs, uint32_t bits, uint32_t symbol)
{
    uint32_t price = 0;
    uint32_t m = 1;
    while (bits-- != 0) {
        uint32_t bit = symbol & 1;
        symbol >>= 1;
        price += bit_price(probs[m], bit);
        m = (m << 1) | bit;
    }
    return price;
}

// Fills only the first 2^pb rows; prices[pos_state][i] is the cost of length i + 2.
void fill_length_prices(const LzmaLengthProbabilities& probs, uint32_t pos_states,
                        uint32_t (&prices)[k_pos_states_max][k_len_symbols])
{
    uint32_t choice0 = bit_price(probs.choice, 0);
    uint32_t choice1 = bit_price(probs.choice, 1);
    uint32_t mid = choice1 + bit_price(probs.choice2, 0);
    uint32_t high = choice1 + bit_price(probs.choice2, 1);
    for (uint32_t pos_state = 0; pos_state < pos_states; ++pos_state) {
        uint32_t* row = prices[pos_state];
        for (uint32_t i = 0; i < 8; ++i)
            row[i] = choice0 + tree_price(probs.low[pos_state], 3, i);
        for (uint32_t i = 0; i < 8; ++i)
            row[8 + i] = mid + tree_price(probs.mid[pos_state], 3, i);
        for (uint32_t i = 16; i < k_len_symbols; ++i)
            row[i] = high + tree_price(probs.high, 8, i - 16);
    }
}

}  // namespace

void LzmaEncoderCore::update_prices()
{
    // Counter 0 means never built or just reset. Setting it to 1 restarts the count, so the table
    // is rebuilt after 63 more coded lengths.
    if (m_prices.len_updates_due == 0 || m_prices.len_updates_due >= k_len_price_interval) {
        uint32_t pos_states = 1u << m_tuning.pb;
        fill_length_prices(m_probs.match_len, pos_states, m_prices.match_len);
        fill_length_prices(m_probs.rep_len, pos_states, m_prices.rep_len);
        m_prices.len_updates_due = 1;
    }
    // Same rule for distances, after 127 more coded matches.
    if (m_prices.dist_updates_due != 0 && m_prices.dist_updates_due < k_dist_price_interval)
        return;
    m_prices.dist_updates_due = 1;
    for (uint32_t i = 0; i < k_align_size; ++i)
        m_prices.align[i] = tree_reverse_price(m_probs.dist_align, 4, i);
    for (uint32_t len_state = 0; len_state < k_len_to_dist_states; ++len_state) {
        uint32_t* slots = m_prices.dist_slot[len_state];
        for (uint32_t slot = 0; slot < k_dist_slots; ++slot) {
            slots[slot] = tree_price(m_probs.dist_slot[len_state], 6, slot);
            if (slot >= k_end_dist_model_index)
                slots[slot] += ((slot >> 1) - 1 - 4) << k_price_shift;
        }
        uint32_t* full = m_prices.dist_full[len_state];
        // Distances below 128 are priced in full, slot plus footer tree, so dist_price needs no
        // further work for them.
        for (uint32_t dist = 0; dist < k_full_distances; ++dist) {
            uint32_t slot = lzma_dist_slot(dist);
            full[dist] = slots[slot];
            if (slot >= 4) {
                uint32_t footer_bits = (slot >> 1) - 1;
                uint32_t base = (2 | (slot & 1)) << footer_bits;
                full[dist] += tree_reverse_price(m_probs.dist_special + base - slot - 1, footer_bits, dist - base);
            }
        }
    }
}

uint32_t LzmaEncoderCore::literal_price(uint32_t state, uint64_t pos, const uint8_t* cursor, uint32_t rep0) const
{
    uint32_t pos_state = static_cast<uint32_t>(pos) & m_pos_mask;
    uint32_t price = bit_price(m_probs.is_match[state][pos_state], 0);
    const uint16_t* probs = m_literal.data() + literal_offset(pos, cursor);
    bool matched = state >= 7;
    uint32_t match_byte = matched ? cursor[-static_cast<ptrdiff_t>(rep0) - 1] : 0;
    for_each_literal_bit(cursor[0], match_byte, matched,
                         [&](uint32_t index, uint32_t bit) { price += bit_price(probs[index], bit); });
    return price;
}

// Price of the flags that select repeat slot rep_index for a match of two or more bytes.
uint32_t LzmaEncoderCore::rep_price(uint32_t rep_index, uint32_t state, uint32_t pos_state) const
{
    // Length prices are added by the caller from the rep_len table.
    uint32_t price = bit_price(m_probs.is_match[state][pos_state], 1) + bit_price(m_probs.is_rep[state], 1);
    if (rep_index == 0)
        return price + bit_price(m_probs.is_rep_g0[state], 0) + bit_price(m_probs.is_rep0_long[state][pos_state], 1);
    price += bit_price(m_probs.is_rep_g0[state], 1);
    if (rep_index == 1)
        return price + bit_price(m_probs.is_rep_g1[state], 0);
    return price + bit_price(m_probs.is_rep_g1[state], 1) + bit_price(m_probs.is_rep_g2[state], rep_index - 2);
}

uint32_t LzmaEncoderCore::short_rep_price(uint32_t state, uint32_t pos_state) const
{
    return bit_price(m_probs.is_match[state][pos_state], 1) + bit_price(m_probs.is_rep[state], 1) +
           bit_price(m_probs.is_rep_g0[state], 0) + bit_price(m_probs.is_rep0_long[state][pos_state], 0);
}

uint32_t LzmaEncoderCore::match_flags_price(uint32_t state, uint32_t pos_state) const
{
    return bit_price(m_probs.is_match[state][pos_state], 1) + bit_price(m_probs.is_rep[state], 0);
}

// Price of a new match's distance; the is_match/is_rep flags and the length are priced apart.
uint32_t LzmaEncoderCore::dist_price(uint32_t dist, uint32_t len) const
{
    uint32_t len_state = std::min(len - k_match_len_min, k_len_to_dist_states - 1);
    if (dist < k_full_distances)
        return m_prices.dist_full[len_state][dist];
    // Large distances take the slot price (which already includes the direct bits) plus the align
    // price of the low 4 bits.
    return m_prices.dist_slot[len_state][lzma_dist_slot(dist)] + m_prices.align[dist & (k_align_size - 1)];
}

}  // namespace kv::archive
