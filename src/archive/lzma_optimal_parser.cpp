/*
 * Picks how to code the coming bytes as a cheapest-path search over byte positions, with coding
 * prices as path costs. parse_optimal visits positions in order. At each one, settle fixes the
 * state and repeat distances left by the cheapest step found into it, and relax offers every
 * literal, repeat and match step leaving it, which offer keeps only where cheaper. A repeat or
 * match of nice length cuts the search short. take_path then queues the chosen steps front to
 * back.
 */
#include <algorithm>
#include <limits>

#include "archive/lzma_encoder_core.h"

namespace kv::archive {

namespace {

// Positions one parse may span; the path found is coded whole.
constexpr uint32_t k_window_positions = 1 << 11;
constexpr uint32_t k_infinite_price = std::numeric_limits<uint32_t>::max();

// Example: a match from state 4 gives 7, from state 8 gives 10, and a literal after state 7 gives
// 4.
uint32_t state_after(uint32_t state, uint32_t len, bool rep)
{
    if (len == 1 && !rep)
        return state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
    if (len == 1)
        return state < 7 ? 9 : 11;
    if (rep)
        return state < 7 ? 8 : 11;
    return state < 7 ? 7 : 10;
}

}  // namespace

// Works out the state and repeat distances a settled node leaves, resolving
// distances to repeat slots the way emit() will.
void LzmaEncoderCore::settle(uint32_t cur)
{
    LzmaParseNode& node = m_nodes[cur];
    const LzmaParseNode& from = m_nodes[node.prev];
    node.reps = from.reps;
    // Only reps[0] can code a one-byte repeat, so any other one-byte step counts as a literal and
    // leaves the repeat distances as they were.
    if (node.dist == k_literal || (node.len == 1 && node.dist != from.reps[0])) {
        node.state = state_after(from.state, 1, false);
        return;
    }
    auto rep = std::find(from.reps.begin(), from.reps.end(), node.dist);
    bool is_rep = rep != from.reps.end();
    node.state = state_after(from.state, node.len, is_rep);
    if (is_rep) {
        // Example: reps {a, b, c, d} with dist c shifts slots 0 and 1 down to give {a, a, b, d},
        // and the next line makes it {c, a, b, d}.
        std::copy_backward(node.reps.begin(), node.reps.begin() + (rep - from.reps.begin()),
                           node.reps.begin() + (rep - from.reps.begin()) + 1);
        node.reps[0] = node.dist;
    } else {
        // A new distance goes to the front and the oldest one drops out.
        node.reps = {node.dist, from.reps[0], from.reps[1], from.reps[2]};
    }
}

void LzmaEncoderCore::offer(uint32_t to, uint32_t price, uint32_t from, uint32_t len, uint32_t dist, uint32_t& end)
{
    // Nodes past end hold prices from earlier parses, so they are set to infinite as end grows and
    // the first offer to each one always wins.
    while (end < to)
        m_nodes[++end].price = k_infinite_price;
    LzmaParseNode& node = m_nodes[to];
    // On equal prices the earlier offer stays.
    if (price < node.price) {
        node.price = price;
        node.prev = from;
        node.len = len;
        node.dist = dist;
    }
}

// Offers every step that starts at node cur: a literal, a one-byte repeat,
// repeats of each slot and the matches found, at every length.
void LzmaEncoderCore::relax(uint32_t cur, uint32_t limit, const Match* matches, uint32_t count, uint32_t& end)
{
    const LzmaParseNode& node = m_nodes[cur];
    uint64_t pos = m_pos + cur;
    const uint8_t* cursor = emit_cursor() + cur;
    uint32_t pos_state = static_cast<uint32_t>(pos) & m_pos_mask;
    uint32_t base = node.price;
    uint32_t state = node.state;
    std::array<uint32_t, 4> reps = node.reps;
    offer(cur + 1, base + literal_price(state, pos, cursor, reps[0]), cur, 1, k_literal, end);
    // The repeated byte lies reps[0] + 1 bytes back, so that distance must not reach before
    // position pos.
    if (reps[0] < pos && cursor[0] == cursor[-static_cast<ptrdiff_t>(reps[0]) - 1])
        offer(cur + 1, base + short_rep_price(state, pos_state), cur, 1, reps[0], end);
    if (limit < k_match_len_min)
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t len = rep_length(cursor, reps[i], pos, limit);
        if (len < k_match_len_min)
            continue;
        uint32_t prefix = base + rep_price(i, state, pos_state);
        for (uint32_t l = k_match_len_min; l <= len; ++l)
            offer(cur + l, prefix + m_prices.rep_len[pos_state][l - k_match_len_min], cur, l, reps[i], end);
    }
    uint32_t match_base = base + match_flags_price(state, pos_state);
    uint32_t len = k_match_len_min;
    // len carries on across matches, so each length is priced once, with the first match that
    // reaches it. Example: matches {3, d0} and {6, d1} price lengths 2 and 3 with d0, and 4 to 6
    // with d1.
    for (uint32_t m = 0; m < count; ++m) {
        for (; len <= matches[m].len; ++len) {
            uint32_t price = match_base + m_prices.match_len[pos_state][len - k_match_len_min] +
                             dist_price(matches[m].dist, len);
            offer(cur + len, price, cur, len, matches[m].dist, end);
        }
    }
}

void LzmaEncoderCore::take_path(uint32_t end)
{
    // Steps queued before this call stay ahead; only the steps added here are reversed into order.
    size_t first = m_queue.size();
    for (uint32_t cur = end; cur != 0; cur = m_nodes[cur].prev)
        push(m_nodes[cur].len, m_nodes[cur].dist);
    std::reverse(m_queue.begin() + static_cast<ptrdiff_t>(first), m_queue.end());
}

// Finds the cheapest path through the coming bytes by prices, position by
// position, until no step reaches past the current one or a match of the
// nice length makes looking further pointless.
void LzmaEncoderCore::parse_optimal(uint32_t avail)
{
    update_prices();
    // Steps leaving the last node the loop relaxes can reach k_match_len_max positions past it.
    m_nodes.resize(k_window_positions + k_match_len_max + 1);
    uint32_t count = find_matches(m_matches.data());
    uint32_t limit = std::min(avail, k_match_len_max);
    if (limit < k_match_len_min) {
        push(1, k_literal);
        return;
    }
    const uint8_t* cursor = emit_cursor();
    uint32_t nice = m_tuning.nice_len;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t len = rep_length(cursor, m_reps[i], m_pos, limit);
        // A repeat this long is taken at once; skip covers the rest of its bytes.
        if (len >= nice) {
            push(len, m_reps[i]);
            skip(len - 1);
            return;
        }
    }
    if (count != 0 && m_matches[count - 1].len >= nice) {
        push(m_matches[count - 1].len, m_matches[count - 1].dist);
        skip(m_matches[count - 1].len - 1);
        return;
    }
    // The start node costs nothing and carries the coder's current state and repeat distances.
    m_nodes[0] = {0, 0, 0, k_literal, m_state, m_reps};
    uint32_t end = 0;
    relax(0, limit, m_matches.data(), count, end);
    uint32_t cur = 1;
    // Every offer into node cur comes from a node below it, and those have all been relaxed, so
    // its price is final when settled. Each relax offers a literal to the next node, so every node
    // up to end has a predecessor.
    for (; cur < end && cur < k_window_positions; ++cur) {
        settle(cur);
        uint32_t here = std::min(avail - cur, k_match_len_max);
        count = find_matches(m_matches.data());
        if (count != 0 && m_matches[count - 1].len >= nice) {
            take_path(cur);
            push(m_matches[count - 1].len, m_matches[count - 1].dist);
            skip(m_matches[count - 1].len - 1);
            return;
        }
        relax(cur, here, m_matches.data(), count, end);
    }
    // The path ends either at end or at the window limit.
    take_path(cur);
}

}  // namespace kv::archive
