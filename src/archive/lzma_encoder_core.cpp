/*
 * Implements the LZMA symbol coder behind both the LZMA and LZMA2 framing. lzma_tuning turns a
 * level row plus caller overrides into parameters, and the constructor sizes the match finder,
 * literal probabilities and match buffers from them. encode() alternates between refilling the
 * decision queue through parse() and emitting queued decisions. Each emit codes a literal, repeat
 * or match bit by bit against adaptive probabilities and advances the state machine, the repeat
 * distances and the position. The match and repeat coders bump the price-refresh counters that the
 * price code consumes.
 */
#include "archive/lzma_encoder_core.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace kv::archive {

namespace {

// A symbol never takes more range coder bytes than this.
constexpr uint64_t k_symbol_bytes_max = 32;

// One row per level 0-9, indexed directly by level; depth and nice_len go to the match finder, and
// parse also picks the finder kind.
struct LevelRow {
    uint32_t dictionary_size;
    uint32_t depth;
    uint32_t nice_len;
    LzmaParse parse;
};

// Fast levels search hash chains and take the longest match with one byte
// of look-ahead; the others search binary trees and price their choices.
constexpr LevelRow k_levels[] = {
    {1u << 18, 4, 16, LzmaParse::Fast},
    {1u << 20, 8, 32, LzmaParse::Fast},
    {1u << 21, 16, 32, LzmaParse::Fast},
    {1u << 22, 8, 32, LzmaParse::Optimal},
    {1u << 23, 16, 32, LzmaParse::Optimal},
    {1u << 24, 24, 32, LzmaParse::Optimal},
    {1u << 24, 32, 64, LzmaParse::Optimal},
    {1u << 25, 48, 64, LzmaParse::Optimal},
    {1u << 26, 64, 128, LzmaParse::Optimal},
    {1u << 26, 128, 273, LzmaParse::Optimal},
};

// Bounds are inclusive; a bad lc of 9 gives the message "LZMA lc 9 is outside 0-8".
void check_range(const char* name, int value, int low, int high)
{
    if (value < low || value > high)
        throw std::invalid_argument(std::string("LZMA ") + name + " " + std::to_string(value) + " is outside " +
                                    std::to_string(low) + "-" + std::to_string(high));
}

template <size_t N>
void init_probabilities(uint16_t (&probs)[N])
{
    std::fill(std::begin(probs), std::end(probs), k_probability_init);
}

template <size_t M, size_t N>
void init_probabilities(uint16_t (&probs)[M][N])
{
    for (auto& row : probs)
        init_probabilities(row);
}

void init_length(LzmaLengthProbabilities& len)
{
    len.choice = len.choice2 = k_probability_init;
    init_probabilities(len.low);
    init_probabilities(len.mid);
    init_probabilities(len.high);
}

// Codes symbol most significant bit first down a binary tree whose node index starts at 1, so
// probs[0] is never used. For 3 bits and symbol 5 (101) it uses probs[1], probs[3] and probs[6].
void encode_tree(RangeEncoder& rc, uint16_t* probs, uint32_t bits, uint32_t symbol)
{
    uint32_t m = 1;
    while (bits-- != 0) {
        uint32_t bit = (symbol >> bits) & 1;
        rc.encode_bit(probs[m], bit);
        m = (m << 1) | bit;
    }
}

// Same tree walk as encode_tree but least significant bit first. For 3 bits and symbol 6 (110) it
// codes 0, 1, 1 with probs[1], probs[2] and probs[5].
void encode_tree_reverse(RangeEncoder& rc, uint16_t* probs, uint32_t bits, uint32_t symbol)
{
    uint32_t m = 1;
    while (bits-- != 0) {
        uint32_t bit = symbol & 1;
        symbol >>= 1;
        rc.encode_bit(probs[m], bit);
        m = (m << 1) | bit;
    }
}

// Every literal transition lands in 0-6 and every match or repeat transition lands in 7-11, so a
// state of 7 or more means the previous symbol was not a literal. For example, a literal after
// state 11 gives 5.
uint32_t next_state_literal(uint32_t state) { return state < 4 ? 0 : state < 10 ? state - 3 : state - 6; }
uint32_t next_state_match(uint32_t state) { return state < 7 ? 7 : 10; }
uint32_t next_state_rep(uint32_t state) { return state < 7 ? 8 : 11; }
uint32_t next_state_short_rep(uint32_t state) { return state < 7 ? 9 : 11; }

}  // namespace

// Distances below 4 are their own slot; otherwise the slot is twice the top bit's index plus the
// bit below it. Dist 13 (1101) has top 3 and next bit 1, giving slot 7.
uint32_t lzma_dist_slot(uint32_t dist)
{
    if (dist < 4)
        return dist;
    uint32_t top = static_cast<uint32_t>(std::bit_width(dist)) - 1;
    return (top << 1) | ((dist >> (top - 1)) & 1);
}

LzmaTuning lzma_tuning(int level, uint32_t dictionary_size, int lc, int lp, int pb)
{
    check_range("level", level, 0, 9);
    check_range("lc", lc, 0, 8);
    check_range("lp", lp, 0, 4);
    check_range("pb", pb, 0, 4);
    const LevelRow& row = k_levels[level];
    // A dictionary size of 0 means the level's own size.
    uint32_t dict = dictionary_size != 0 ? dictionary_size : row.dictionary_size;
    // Below 4 KiB nothing is saved; above 1.5 GiB LZMA2 cannot describe it.
    dict = std::clamp<uint32_t>(dict, 1u << 12, 3u << 29);
    MatchFinderKind finder = row.parse == LzmaParse::Fast ? MatchFinderKind::HashChain : MatchFinderKind::BinaryTree;
    return {dict, lc, lp, pb, row.depth, row.nice_len, row.parse, finder};
}

// The literal table holds 0x300 probabilities for each of 2^(lc+lp) contexts, so lc 3 with lp 0
// gives 6144. The match buffers get k_match_len_max entries each.
LzmaEncoderCore::LzmaEncoderCore(const LzmaTuning& tuning, uint64_t expected_size)
    : m_tuning(tuning),
      m_finder(MatchFinderConfig{tuning.finder, tuning.dictionary_size, tuning.depth, tuning.nice_len, expected_size}),
      m_literal(size_t{0x300} << (tuning.lc + tuning.lp)),
      m_pos_mask((1u << tuning.pb) - 1),
      m_literal_pos_mask((1u << tuning.lp) - 1),
      m_matches(k_match_len_max),
      m_next_matches(k_match_len_max)
{
    reset_state();
}

uint8_t LzmaEncoderCore::properties_byte() const
{
    // With lc 3, lp 0 and pb 2: (2*5 + 0)*9 + 3 = 93.
    return static_cast<uint8_t>((m_tuning.pb * 5 + m_tuning.lp) * 9 + m_tuning.lc);
}

void LzmaEncoderCore::reset_state()
{
    init_probabilities(m_probs.is_match);
    init_probabilities(m_probs.is_rep);
    init_probabilities(m_probs.is_rep_g0);
    init_probabilities(m_probs.is_rep_g1);
    init_probabilities(m_probs.is_rep_g2);
    init_probabilities(m_probs.is_rep0_long);
    init_probabilities(m_probs.dist_slot);
    init_probabilities(m_probs.dist_special);
    init_probabilities(m_probs.dist_align);
    init_length(m_probs.match_len);
    init_length(m_probs.rep_len);
    std::fill(m_literal.begin(), m_literal.end(), k_probability_init);
    m_state = 0;
    m_reps = {};
    // Zero due counts make the next update_prices rebuild both price tables.
    m_prices.len_updates_due = 0;
    m_prices.dist_updates_due = 0;
}

LzmaStop LzmaEncoderCore::encode(RangeEncoder& rc, const LzmaLimits& limits)
{
    for (;;) {
        if (m_queue_head == m_queue.size()) {
            m_queue.clear();
            m_queue_head = 0;
            // The keep_ahead bytes must stay uncoded, so a parse only starts when more than that
            // is waiting.
            if (uncoded() <= limits.keep_ahead)
                return LzmaStop::Input;
            if (m_pos == limits.unpacked_end)
                return LzmaStop::Limit;
            // The parser stays keep_ahead short of the input's end: the tree
            // search needs the bytes it compares to be final.
            m_parse_end = std::min(limits.unpacked_end, m_pos + uncoded() - limits.keep_ahead);
            // Capped at 2^30 so the length fits the parser's 32-bit argument.
            parse(static_cast<uint32_t>(std::min<uint64_t>(m_parse_end - m_pos, 1u << 30)));
        }
        const LzmaDecision& next = m_queue[m_queue_head];
        // The 32-byte reserve covers the worst-case symbol. The decision stays at the head of the
        // queue, so the next call resumes with it.
        if (rc.pending_size() + k_symbol_bytes_max > limits.packed_max || m_pos + next.len > limits.unpacked_end)
            return LzmaStop::Limit;
        emit(rc, next);
        ++m_queue_head;
    }
}

void LzmaEncoderCore::emit(RangeEncoder& rc, LzmaDecision decision)
{
    // Decisions carry distances, not repeat slots, so the slot is looked up against the current
    // m_reps. A one-byte decision can only be a short repeat of rep0; with any other distance it
    // is coded as a literal.
    if (decision.dist == k_literal || (decision.len == 1 && decision.dist != m_reps[0])) {
        encode_literal(rc);
    } else {
        auto rep = std::find(m_reps.begin(), m_reps.end(), decision.dist);
        if (rep != m_reps.end())
            encode_rep(rc, decision.len, static_cast<uint32_t>(rep - m_reps.begin()));
        else
            encode_match(rc, decision.len, decision.dist);
    }
    m_pos += decision.len;
    // The finder already passed these bytes during parsing, so its lead shrinks by the same
    // amount.
    m_ahead -= decision.len;
}

size_t LzmaEncoderCore::literal_offset(uint64_t pos, const uint8_t* cursor) const
{
    uint32_t prev_byte = pos == 0 ? 0 : cursor[-1];
    // The lp low bits of the position and the top lc bits of the previous byte select the context.
    // With lc 3, lp 0 and previous byte 0xE5, the context is 7 and the offset is 5376. At position
    // 0 the previous byte counts as 0.
    uint32_t context = ((static_cast<uint32_t>(pos) & m_literal_pos_mask) << m_tuning.lc) + (prev_byte >> (8 - m_tuning.lc));
    return size_t{0x300} * context;
}

void LzmaEncoderCore::encode_literal(RangeEncoder& rc)
{
    const uint8_t* cursor = emit_cursor();
    uint32_t pos_state = static_cast<uint32_t>(m_pos) & m_pos_mask;
    rc.encode_bit(m_probs.is_match[m_state][pos_state], 0);
    uint16_t* probs = m_literal.data() + literal_offset(m_pos, cursor);
    bool matched = m_state >= 7;
    // Distances are stored one less than the real gap, hence the extra -1. The byte at rep0 guides
    // the literal only right after a match or repeat.
    uint32_t match_byte = matched ? cursor[-static_cast<ptrdiff_t>(m_reps[0]) - 1] : 0;
    for_each_literal_bit(cursor[0], match_byte, matched,
                         [&](uint32_t index, uint32_t bit) { rc.encode_bit(probs[index], bit); });
    m_state = next_state_literal(m_state);
}

void LzmaEncoderCore::encode_length(RangeEncoder& rc, LzmaLengthProbabilities& probs, uint32_t len,
                                    uint32_t pos_state)
{
    // Lengths 2-9 use a low tree per pos_state, 10-17 a mid tree, and 18 and above the shared
    // 8-bit high tree. Length 20 becomes 18, codes choice 1 and choice2 1, then 2 in the high
    // tree.
    len -= k_match_len_min;
    if (len < 8) {
        rc.encode_bit(probs.choice, 0);
        encode_tree(rc, probs.low[pos_state], 3, len);
    } else if (len < 16) {
        rc.encode_bit(probs.choice, 1);
        rc.encode_bit(probs.choice2, 0);
        encode_tree(rc, probs.mid[pos_state], 3, len - 8);
    } else {
        rc.encode_bit(probs.choice, 1);
        rc.encode_bit(probs.choice2, 1);
        encode_tree(rc, probs.high, 8, len - 16);
    }
}

void LzmaEncoderCore::encode_match(RangeEncoder& rc, uint32_t len, uint32_t dist)
{
    uint32_t pos_state = static_cast<uint32_t>(m_pos) & m_pos_mask;
    rc.encode_bit(m_probs.is_match[m_state][pos_state], 1);
    rc.encode_bit(m_probs.is_rep[m_state], 0);
    encode_length(rc, m_probs.match_len, len, pos_state);
    // Lengths 2, 3 and 4 get their own distance-slot tree; 5 and longer share the fourth.
    uint32_t len_state = std::min(len - k_match_len_min, k_len_to_dist_states - 1);
    uint32_t slot = lzma_dist_slot(dist);
    encode_tree(rc, m_probs.dist_slot[len_state], 6, slot);
    if (slot >= 4) {
        uint32_t footer_bits = (slot >> 1) - 1;
        // Dist 13 is in slot 7, with 2 footer bits, base (2|1) << 2 = 12 and reduced value 1. Its
        // reverse tree starts at dist_special + 4.
        uint32_t base = (2 | (slot & 1)) << footer_bits;
        uint32_t reduced = dist - base;
        if (slot < k_end_dist_model_index) {
            encode_tree_reverse(rc, m_probs.dist_special + base - slot - 1, footer_bits, reduced);
        } else {
            // From slot 14 up, the footer's upper bits go out as direct bits without
            // probabilities, and the low 4 bits go through the align tree.
            rc.encode_direct_bits(reduced >> 4, footer_bits - 4);
            encode_tree_reverse(rc, m_probs.dist_align, 4, reduced & 15);
        }
    }
    // The new distance goes to the front and the oldest of the four is dropped.
    m_reps = {dist, m_reps[0], m_reps[1], m_reps[2]};
    m_state = next_state_match(m_state);
    ++m_prices.len_updates_due;
    ++m_prices.dist_updates_due;
}

void LzmaEncoderCore::encode_rep(RangeEncoder& rc, uint32_t len, uint32_t rep_index)
{
    uint32_t pos_state = static_cast<uint32_t>(m_pos) & m_pos_mask;
    rc.encode_bit(m_probs.is_match[m_state][pos_state], 1);
    rc.encode_bit(m_probs.is_rep[m_state], 1);
    if (rep_index == 0) {
        rc.encode_bit(m_probs.is_rep_g0[m_state], 0);
        // is_rep0_long 0 marks the one-byte short repeat, which carries no length.
        rc.encode_bit(m_probs.is_rep0_long[m_state][pos_state], len == 1 ? 0 : 1);
    } else {
        rc.encode_bit(m_probs.is_rep_g0[m_state], 1);
        if (rep_index == 1) {
            rc.encode_bit(m_probs.is_rep_g1[m_state], 0);
        } else {
            rc.encode_bit(m_probs.is_rep_g1[m_state], 1);
            rc.encode_bit(m_probs.is_rep_g2[m_state], rep_index - 2);
        }
        uint32_t dist = m_reps[rep_index];
        // Moves the chosen distance to the front and shifts the earlier ones down: {a,b,c,d} with
        // index 2 becomes {c,a,b,d}.
        std::copy_backward(m_reps.begin(), m_reps.begin() + rep_index, m_reps.begin() + rep_index + 1);
        m_reps[0] = dist;
    }
    if (len == 1) {
        m_state = next_state_short_rep(m_state);
    } else {
        encode_length(rc, m_probs.rep_len, len, pos_state);
        m_state = next_state_rep(m_state);
        ++m_prices.len_updates_due;
    }
}

// The end marker is a match of length 2 at the largest distance.
void LzmaEncoderCore::encode_end_marker(RangeEncoder& rc)
{
    // Uses the match flags, length 2 and slot 63 with all footer bits set, which gives distance
    // 0xFFFFFFFF. It does not update state, reps or position, so it can only close the stream.
    uint32_t pos_state = static_cast<uint32_t>(m_pos) & m_pos_mask;
    rc.encode_bit(m_probs.is_match[m_state][pos_state], 1);
    rc.encode_bit(m_probs.is_rep[m_state], 0);
    encode_length(rc, m_probs.match_len, k_match_len_min, pos_state);
    encode_tree(rc, m_probs.dist_slot[0], 6, k_dist_slots - 1);
    rc.encode_direct_bits((1u << 26) - 1, 26);
    encode_tree_reverse(rc, m_probs.dist_align, 4, 15);
}

}  // namespace kv::archive
