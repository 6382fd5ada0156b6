/*
 * Chooses the decisions the coder queues, dispatching to the fast or the optimal parser. The fast
 * parser reads the match finder through find_matches and skip, which raise m_ahead so the finder's
 * lead over the coding position covers exactly the bytes already decided or looked at. Each
 * parse_fast call queues exactly one decision. When it defers to a literal, it keeps the
 * look-ahead matches cached so the next call does not search that position again.
 */
#include <algorithm>

#include "archive/lzma_encoder_core.h"

namespace kv::archive {

namespace {

// True when big is so much farther than small that one byte of length is not worth it.
bool much_farther(uint32_t small_dist, uint32_t big_dist) { return (big_dist >> 7) > small_dist; }

}  // namespace

void LzmaEncoderCore::parse(uint32_t avail)
{
    if (m_tuning.parse == LzmaParse::Fast)
        parse_fast(avail);
    else
        parse_optimal(avail);
}

uint32_t LzmaEncoderCore::find_matches(Match* out)
{
    uint64_t finder_pos = m_pos + m_ahead;
    uint64_t room = m_parse_end > finder_pos ? m_parse_end - finder_pos : 0;
    // The cap on room keeps any match from crossing m_parse_end or running past the bytes the
    // finder holds.
    uint32_t max_len = static_cast<uint32_t>(std::min<uint64_t>({k_match_len_max, m_finder.available(), room}));
    ++m_ahead;
    return m_finder.find_matches(out, max_len);
}

void LzmaEncoderCore::skip(uint32_t count)
{
    m_finder.skip(count);
    m_ahead += count;
}

// Length of the repeat of distance rep at cursor (stream position pos), at most limit.
uint32_t LzmaEncoderCore::rep_length(const uint8_t* cursor, uint32_t rep, uint64_t pos, uint32_t limit) const
{
    // A repeat reaches back rep + 1 bytes, so it needs rep < pos; otherwise it would point before
    // the stream.
    if (rep >= pos)
        return 0;
    const uint8_t* from = cursor - rep - 1;
    uint32_t len = 0;
    while (len < limit && from[len] == cursor[len])
        ++len;
    return len;
}

// Greedy parsing with one byte of look-ahead: take the longest match unless
// the next byte starts a clearly better one.
void LzmaEncoderCore::parse_fast(uint32_t avail)
{
    const uint8_t* cursor = emit_cursor();
    // A cached count belongs to the look-ahead search done at this same position in the previous
    // call.
    uint32_t count = m_cached ? m_cached_count : find_matches(m_matches.data());
    m_cached = false;
    uint32_t limit = std::min(avail, k_match_len_max);
    // Under two bytes remain, too few for any match.
    if (limit < k_match_len_min) {
        push(1, k_literal);
        return;
    }
    uint32_t nice = m_tuning.nice_len;
    uint32_t rep_len = 0, rep_index = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t len = rep_length(cursor, m_reps[i], m_pos, limit);
        if (len > rep_len) {
            rep_len = len;
            rep_index = i;
        }
    }
    if (rep_len >= nice) {
        push(rep_len, m_reps[rep_index]);
        // find_matches already passed the first byte, so only the rest of the repeat is skipped.
        skip(rep_len - 1);
        return;
    }
    // The last entry is taken as the longest match.
    uint32_t main_len = count ? m_matches[count - 1].len : 0;
    uint32_t main_dist = count ? m_matches[count - 1].dist : 0;
    if (main_len >= nice) {
        push(main_len, main_dist);
        skip(main_len - 1);
        return;
    }
    // Drops the longest match while it is only one byte longer than the next one but much farther.
    while (count > 1 && main_len == m_matches[count - 2].len + 1 && much_farther(m_matches[count - 2].dist, main_dist)) {
        --count;
        main_len = m_matches[count - 1].len;
        main_dist = m_matches[count - 1].dist;
    }
    // A two-byte match at distance 128 or more is demoted so a literal or repeat wins.
    if (main_len == 2 && main_dist >= 0x80)
        main_len = 1;
    // A repeat wins when it is within 1 byte of the match, within 2 if the match distance is at
    // least 512, or within 3 if at least 32768. Repeat 4 against match 6 at distance 1000 takes
    // the repeat.
    if (rep_len >= 2 && (rep_len + 1 >= main_len || (rep_len + 2 >= main_len && main_dist >= (1u << 9)) ||
                         (rep_len + 3 >= main_len && main_dist >= (1u << 15)))) {
        push(rep_len, m_reps[rep_index]);
        skip(rep_len - 1);
        return;
    }
    if (main_len < 2 || limit <= 2) {
        push(1, k_literal);
        return;
    }
    // Look at the next byte before committing to the match.
    uint32_t next_count = find_matches(m_next_matches.data());
    bool defer = false;
    if (next_count != 0) {
        uint32_t next_len = m_next_matches[next_count - 1].len;
        uint32_t next_dist = m_next_matches[next_count - 1].dist;
        defer = (next_len >= main_len && next_dist < main_dist) ||
                (next_len == main_len + 1 && !much_farther(main_dist, next_dist)) || next_len > main_len + 1 ||
                (next_len + 1 >= main_len && main_len >= 3 && much_farther(next_dist, main_dist));
    }
    // A repeat at the next byte that covers at least main_len - 1 (minimum 2) also defers the
    // match.
    uint32_t rep_limit = std::max(main_len - 1, k_match_len_min);
    for (uint32_t i = 0; i < 4 && !defer; ++i)
        defer = rep_length(cursor + 1, m_reps[i], m_pos + 1, rep_limit) >= rep_limit;
    if (defer) {
        push(1, k_literal);
        // The swap keeps the look-ahead matches for the next call without copying them.
        std::swap(m_matches, m_next_matches);
        m_cached_count = next_count;
        m_cached = true;
        return;
    }
    push(main_len, main_dist);
    // Two positions were already searched (this one and the look-ahead), hence main_len - 2.
    skip(main_len - 2);
}

}  // namespace kv::archive
