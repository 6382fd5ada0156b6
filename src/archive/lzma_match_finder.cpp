#include "archive/lzma_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kv::archive {

namespace {

constexpr uint32_t k_hash3_bits = 16;
constexpr uint32_t k_golden = 0x9E3779B1u;
// The window holds the dictionary plus at least this much new input, so a
// slide (a memmove of the dictionary) happens at most once per such block.
constexpr uint32_t k_slide_block_min = 1 << 20;

uint32_t read_u32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint32_t hash2(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }

uint32_t hash3(const uint8_t* p)
{
    uint32_t value = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    return (value * k_golden) >> (32 - k_hash3_bits);
}

uint64_t read_u64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit)
{
    uint32_t len = start;
    if constexpr (std::endian::native == std::endian::little) {
        for (; len + 8 <= limit; len += 8) {
            uint64_t diff = read_u64(a + len) ^ read_u64(b + len);
            if (diff != 0)
                return len + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
        }
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

}  // namespace

MatchFinder::MatchFinder(const MatchFinderConfig& config) : m_config(config)
{
    uint64_t reach = m_config.dictionary_size;
    if (m_config.expected_size != 0)
        reach = std::min<uint64_t>(reach, m_config.expected_size);
    reach = std::max<uint64_t>(reach, 4);
    uint32_t hash4_bits = std::clamp<uint32_t>(std::bit_width(reach - 1) - 1, 12, 24);
    m_hash4_shift = 32 - hash4_bits;
    m_hash2.assign(size_t{1} << 16, 0);
    m_hash3.assign(size_t{1} << k_hash3_bits, 0);
    m_hash4.assign(size_t{1} << hash4_bits, 0);
    m_cycle = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_config.dictionary_size} + 1, reach + 1));
    m_chain.assign(m_config.kind == MatchFinderKind::BinaryTree ? size_t{2} * m_cycle : m_cycle, 0);
}

uint32_t MatchFinder::window_capacity() const
{
    uint64_t slide_block = std::max(m_config.dictionary_size / 2, k_slide_block_min);
    uint64_t capacity = uint64_t{m_config.dictionary_size} + k_history_slack + slide_block + k_match_len_max;
    if (m_config.expected_size != 0)
        capacity = std::min(capacity, m_config.expected_size);
    return static_cast<uint32_t>(std::max<uint64_t>(capacity, 1));
}

size_t MatchFinder::append(std::span<const uint8_t> data)
{
    if (data.empty())
        return 0;
    // More input than announced: grow the window as if none was announced.
    if (m_config.expected_size != 0 && m_end - 1 + uint64_t{data.size()} > m_config.expected_size)
        m_config.expected_size = 0;
    size_t used = m_end - m_window_start;
    uint32_t capacity = window_capacity();
    uint32_t history = m_config.dictionary_size + k_history_slack;
    if (capacity - used < data.size() && m_pos - m_window_start > history) {
        uint32_t keep_from = m_pos - history;
        uint32_t shift = keep_from - m_window_start;
        std::memmove(m_window.data(), m_window.data() + shift, used - shift);
        m_window_start = keep_from;
        used -= shift;
    }
    size_t take = std::min<size_t>(capacity - used, data.size());
    if (uint64_t{m_end} + take >= m_config.position_limit)
        lower_positions();
    m_window.resize(used + take);
    std::memcpy(m_window.data() + used, data.data(), take);
    m_end += static_cast<uint32_t>(take);
    return take;
}

// Moves every position down by a multiple of the chain length, so chain
// slots stay where they are; positions that fall off were out of reach.
void MatchFinder::lower_positions()
{
    uint32_t by = (m_window_start - 1) / m_cycle * m_cycle;
    if (by == 0)
        return;
    auto lower = [by](std::vector<uint32_t>& table) {
        for (uint32_t& p : table)
            p = p > by ? p - by : 0;
    };
    lower(m_hash2);
    lower(m_hash3);
    lower(m_hash4);
    lower(m_chain);
    m_window_start -= by;
    m_pos -= by;
    m_end -= by;
}

MatchFinder::Heads MatchFinder::update_heads()
{
    const uint8_t* cur = current();
    uint32_t& slot2 = m_hash2[hash2(cur)];
    uint32_t& slot3 = m_hash3[hash3(cur)];
    uint32_t& slot4 = m_hash4[(read_u32(cur) * k_golden) >> m_hash4_shift];
    Heads heads{slot2, slot3, slot4};
    slot2 = slot3 = slot4 = m_pos;
    // The next position's bucket is a cache miss away; ask for it now so the
    // search of this position hides the wait.
#if defined(__GNUC__)
    if (available() >= 5)
        __builtin_prefetch(&m_hash4[(read_u32(cur + 1) * k_golden) >> m_hash4_shift], 1);
#endif
    return heads;
}

// A position is in reach while its chain slot still holds its own links.
bool MatchFinder::in_reach(uint32_t candidate) const
{
    return candidate != 0 && m_pos - candidate < m_cycle;
}

uint32_t MatchFinder::search_chain(uint32_t candidate, Match* out, uint32_t count, uint32_t max_len)
{
    m_chain[m_pos % m_cycle] = candidate;
    if (out == nullptr)
        return 0;
    const uint8_t* cur = current();
    uint32_t best = count ? out[count - 1].len : 1;
    for (uint32_t depth = m_config.depth; depth != 0 && best < max_len && best < m_config.nice_len; --depth) {
        if (!in_reach(candidate))
            break;
        const uint8_t* p = cur - (m_pos - candidate);
        if (p[best] == cur[best] && p[0] == cur[0]) {
            uint32_t len = common_length(p, cur, 0, max_len);
            if (len > best) {
                best = len;
                out[count++] = {len, m_pos - candidate - 1};
            }
        }
        uint32_t next = m_chain[candidate % m_cycle];
        if (next >= candidate)
            break;
        candidate = next;
    }
    return count;
}

// Inserts the current position as the root of its hash bucket's tree,
// splitting the old tree into the strings below and above it on the way
// down. A string equal to the current one over the whole limit is dropped
// from the tree: the new position replaces it.
uint32_t MatchFinder::search_tree(uint32_t candidate, Match* out, uint32_t count, uint32_t max_len)
{
    const uint8_t* cur = current();
    uint32_t limit = std::min(m_config.nice_len, available());
    uint32_t* below = &m_chain[2 * (m_pos % m_cycle)];
    uint32_t* above = below + 1;
    uint32_t len_below = 0, len_above = 0;
    uint32_t best = count ? out[count - 1].len : 1;
    for (uint32_t depth = m_config.depth;; --depth) {
        if (depth == 0 || !in_reach(candidate)) {
            *below = *above = 0;
            break;
        }
        uint32_t* pair = &m_chain[2 * (candidate % m_cycle)];
        const uint8_t* p = cur - (m_pos - candidate);
        uint32_t len = common_length(p, cur, std::min(len_below, len_above), limit);
        if (out != nullptr && std::min(len, max_len) > best) {
            best = std::min(len, max_len);
            out[count++] = {best, m_pos - candidate - 1};
        }
        if (len == limit) {
            *below = pair[0];
            *above = pair[1];
            break;
        }
        if (p[len] < cur[len]) {
            *below = candidate;
            below = &pair[1];
            candidate = *below;
            len_below = len;
        } else {
            *above = candidate;
            above = &pair[0];
            candidate = *above;
            len_above = len;
        }
    }
    return count;
}

uint32_t MatchFinder::find_matches(Match* out, uint32_t max_len)
{
    max_len = std::min(max_len, available());
    if (available() < 4 || max_len < k_match_len_min) {
        skip(1);
        return 0;
    }
    Heads heads = update_heads();
    const uint8_t* cur = current();
    uint32_t count = 0;
    uint32_t best = 1;
    for (uint32_t candidate : {heads.head2, heads.head3}) {
        if (!in_reach(candidate) || best >= max_len)
            continue;
        const uint8_t* p = cur - (m_pos - candidate);
        uint32_t len = common_length(p, cur, 0, max_len);
        if (len > best) {
            best = len;
            out[count++] = {len, m_pos - candidate - 1};
        }
    }
    if (m_config.kind == MatchFinderKind::BinaryTree)
        count = search_tree(heads.head4, out, count, max_len);
    else
        count = search_chain(heads.head4, out, count, max_len);
    // The search stops at the nice length; the longest match may go on.
    if (count != 0 && out[count - 1].len == m_config.nice_len && max_len > m_config.nice_len) {
        Match& longest = out[count - 1];
        longest.len = common_length(cur - longest.dist - 1, cur, longest.len, max_len);
    }
    ++m_pos;
    return count;
}

void MatchFinder::skip(uint32_t count)
{
    while (count-- != 0) {
        if (available() >= 4) {
            Heads heads = update_heads();
            if (m_config.kind == MatchFinderKind::BinaryTree)
                search_tree(heads.head4, nullptr, 0, 0);
            else
                search_chain(heads.head4, nullptr, 0, 0);
        }
        ++m_pos;
    }
}

}  // namespace kv::archive
