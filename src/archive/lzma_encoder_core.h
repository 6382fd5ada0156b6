#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "archive/lzma_match_finder.h"
#include "archive/lzma_range_encoder.h"

namespace kv::archive {

enum class LzmaParse { Fast, Optimal };

// Everything a level decides, with the caller's overrides applied.
struct LzmaTuning {
    uint32_t dictionary_size;
    int lc, lp, pb;
    uint32_t depth;
    uint32_t nice_len;
    LzmaParse parse;
    MatchFinderKind finder;
};

// The distance slot LZMA codes before a distance's low bits.
uint32_t lzma_dist_slot(uint32_t dist);

// Calls visit(index, bit) for each bit of a literal, index being the
// probability it uses. After a match the literal is coded against the byte at
// the last distance until the first bit that differs from it.
template <typename Visit>
void for_each_literal_bit(uint32_t symbol, uint32_t match_byte, bool matched, Visit visit)
{
    uint32_t offset = matched ? 0x100 : 0;
    uint32_t m = 1;
    for (int i = 7; i >= 0; --i) {
        uint32_t bit = (symbol >> i) & 1;
        match_byte <<= 1;
        uint32_t match_bit = match_byte & offset;
        visit(offset + match_bit + m, bit);
        m = (m << 1) | bit;
        offset &= bit ? match_bit : ~match_bit;
    }
}

// Throws std::invalid_argument for a level outside 0-9 or lc/lp/pb out of range.
LzmaTuning lzma_tuning(int level, uint32_t dictionary_size, int lc, int lp, int pb);

// When encode() has to stop.
struct LzmaLimits {
    uint32_t keep_ahead;   // leave this many input bytes uncoded (more input follows);
                           // more than k_match_len_max unless the input is complete
    uint64_t unpacked_end; // stream position no symbol may cross
    uint64_t packed_max;   // range coder bytes, flush included
};

enum class LzmaStop { Input, Limit };

// One parser decision. A literal has len 1 and dist k_literal; len 1 with a
// distance is a one-byte repeat of that distance; otherwise a match. Matches
// keep their distance rather than a repeat slot, so they stay valid when the
// state is reset between LZMA2 chunks.
struct LzmaDecision {
    uint32_t len;
    uint32_t dist;
};
constexpr uint32_t k_literal = 0xFFFFFFFF;

constexpr uint32_t k_states = 12;
constexpr uint32_t k_pos_states_max = 16;
constexpr uint32_t k_len_symbols = k_match_len_max - k_match_len_min + 1;
constexpr uint32_t k_len_to_dist_states = 4;
constexpr uint32_t k_dist_slots = 64;
constexpr uint32_t k_end_dist_model_index = 14;
constexpr uint32_t k_full_distances = 128;
constexpr uint32_t k_align_size = 16;

struct LzmaLengthProbabilities {
    uint16_t choice;
    uint16_t choice2;
    uint16_t low[k_pos_states_max][8];
    uint16_t mid[k_pos_states_max][8];
    uint16_t high[256];
};

struct LzmaProbabilities {
    uint16_t is_match[k_states][k_pos_states_max];
    uint16_t is_rep[k_states];
    uint16_t is_rep_g0[k_states];
    uint16_t is_rep_g1[k_states];
    uint16_t is_rep_g2[k_states];
    uint16_t is_rep0_long[k_states][k_pos_states_max];
    uint16_t dist_slot[k_len_to_dist_states][k_dist_slots];
    uint16_t dist_special[k_full_distances - k_end_dist_model_index];
    uint16_t dist_align[k_align_size];
    LzmaLengthProbabilities match_len;
    LzmaLengthProbabilities rep_len;
};

// Prices in 1/16 bit, cached from the probabilities and refreshed now and then.
struct LzmaPrices {
    uint32_t match_len[k_pos_states_max][k_len_symbols];
    uint32_t rep_len[k_pos_states_max][k_len_symbols];
    uint32_t dist_slot[k_len_to_dist_states][k_dist_slots];
    uint32_t dist_full[k_len_to_dist_states][k_full_distances];
    uint32_t align[k_align_size];
    uint32_t len_updates_due = 0;
    uint32_t dist_updates_due = 0;
};

// A position in the optimal parser's window: the cheapest known way to get
// there and, once settled, the coder state it leaves.
struct LzmaParseNode {
    uint32_t price;
    uint32_t prev;
    uint32_t len;
    uint32_t dist;
    uint32_t state;
    std::array<uint32_t, 4> reps;
};

// The LZMA symbol coder with its parsers. It codes from its own match
// finder's window into a range encoder; LZMA and LZMA2 framing live outside.
class LzmaEncoderCore {
public:
    LzmaEncoderCore(const LzmaTuning& tuning, uint64_t expected_size);

    MatchFinder& window() { return m_finder; }
    const LzmaTuning& tuning() const { return m_tuning; }
    uint64_t position() const { return m_pos; }
    // Input in the window not yet coded.
    uint64_t uncoded() const { return uint64_t{m_finder.available()} + m_ahead; }
    // The lc/lp/pb byte of the properties.
    uint8_t properties_byte() const;
    // The next byte to code; the window still holds k_history_slack bytes before it.
    const uint8_t* emit_cursor() const { return m_finder.current() - m_ahead; }

    // Probabilities, state and repeat distances back to their start values.
    void reset_state();
    // Codes symbols until the input or the limits stop it, and says which.
    LzmaStop encode(RangeEncoder& rc, const LzmaLimits& limits);
    void encode_end_marker(RangeEncoder& rc);

private:
    // Symbol coding (lzma_encoder_core.cpp).
    void emit(RangeEncoder& rc, LzmaDecision decision);
    void encode_literal(RangeEncoder& rc);
    void encode_match(RangeEncoder& rc, uint32_t len, uint32_t dist);
    void encode_rep(RangeEncoder& rc, uint32_t len, uint32_t rep_index);
    void encode_length(RangeEncoder& rc, LzmaLengthProbabilities& probs, uint32_t len, uint32_t pos_state);
    // Where the probabilities of the literal at cursor (stream position pos) start in m_literal.
    size_t literal_offset(uint64_t pos, const uint8_t* cursor) const;

    // Prices (lzma_encoder_prices.cpp).
    void update_prices();
    uint32_t literal_price(uint32_t state, uint64_t pos, const uint8_t* cursor, uint32_t rep0) const;
    uint32_t rep_price(uint32_t rep_index, uint32_t state, uint32_t pos_state) const;
    uint32_t short_rep_price(uint32_t state, uint32_t pos_state) const;
    uint32_t match_flags_price(uint32_t state, uint32_t pos_state) const;
    uint32_t dist_price(uint32_t dist, uint32_t len) const;

    // Parsers (lzma_fast_parser.cpp, lzma_optimal_parser.cpp).
    void parse(uint32_t avail);
    void parse_fast(uint32_t avail);
    void parse_optimal(uint32_t avail);
    void settle(uint32_t cur);
    void relax(uint32_t cur, uint32_t limit, const Match* matches, uint32_t count, uint32_t& end);
    void offer(uint32_t to, uint32_t price, uint32_t from, uint32_t len, uint32_t dist, uint32_t& end);
    void take_path(uint32_t end);
    uint32_t find_matches(Match* out);
    void skip(uint32_t count);
    uint32_t rep_length(const uint8_t* cursor, uint32_t rep, uint64_t pos, uint32_t limit) const;
    void push(uint32_t len, uint32_t dist) { m_queue.push_back({len, dist}); }

    LzmaTuning m_tuning;
    MatchFinder m_finder;
    LzmaProbabilities m_probs;
    std::vector<uint16_t> m_literal;
    LzmaPrices m_prices;
    uint32_t m_pos_mask;
    uint32_t m_literal_pos_mask;
    uint32_t m_state = 0;
    std::array<uint32_t, 4> m_reps{};
    uint64_t m_pos = 0;       // stream position of the next byte to code
    uint32_t m_ahead = 0;     // how far the match finder is ahead of m_pos (queued and looked-at bytes)
    uint64_t m_parse_end = 0; // no decision of the current parse may cross this position
    std::vector<LzmaDecision> m_queue;
    size_t m_queue_head = 0;
    // The fast parser looks one byte ahead and keeps what it found there.
    std::vector<Match> m_matches;
    std::vector<Match> m_next_matches;
    uint32_t m_cached_count = 0;
    bool m_cached = false;
    std::vector<LzmaParseNode> m_nodes;
};

}  // namespace kv::archive
