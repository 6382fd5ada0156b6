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

uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit)
{
    uint32_t len = start;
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
    m_chain.assign(m_cycle, 0);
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

void MatchFinder::insert(uint32_t& head4, uint32_t& head3, uint32_t& head2)
{
    const uint8_t* cur = current();
    uint32_t& slot2 = m_hash2[hash2(cur)];
    uint32_t& slot3 = m_hash3[hash3(cur)];
    uint32_t& slot4 = m_hash4[(read_u32(cur) * k_golden) >> m_hash4_shift];
    head2 = slot2;
    head3 = slot3;
    head4 = slot4;
    slot2 = slot3 = slot4 = m_pos;
    m_chain[m_pos % m_cycle] = head4;
}

void MatchFinder::advance() { ++m_pos; }

uint32_t MatchFinder::find_matches(Match* out, uint32_t max_len)
{
    if (available() < 4 || max_len < k_match_len_min) {
        if (available() >= 4) {
            uint32_t h4, h3, h2;
            insert(h4, h3, h2);
        }
        advance();
        return 0;
    }
    uint32_t head4, head3, head2;
    insert(head4, head3, head2);
    const uint8_t* cur = current();
    uint32_t count = 0;
    uint32_t best = 1;
    auto in_reach = [this](uint32_t candidate) {
        return candidate != 0 && m_pos - candidate <= m_config.dictionary_size;
    };
    auto consider = [&](uint32_t candidate) {
        const uint8_t* p = current() - (m_pos - candidate);
        if (p[best] != cur[best] || p[0] != cur[0])
            return;
        uint32_t len = common_length(p, cur, 0, max_len);
        if (len > best) {
            best = len;
            out[count++] = {len, m_pos - candidate - 1};
        }
    };
    if (in_reach(head2))
        consider(head2);
    if (best < max_len && head3 != head2 && in_reach(head3))
        consider(head3);
    uint32_t candidate = head4;
    for (uint32_t depth = m_config.depth; depth != 0 && best < max_len && best < m_config.nice_len; --depth) {
        if (!in_reach(candidate))
            break;
        consider(candidate);
        uint32_t next = m_chain[candidate % m_cycle];
        if (next >= candidate)
            break;
        candidate = next;
    }
    advance();
    return count;
}

void MatchFinder::skip(uint32_t count)
{
    while (count-- != 0) {
        if (available() >= 4) {
            uint32_t h4, h3, h2;
            insert(h4, h3, h2);
        }
        advance();
    }
}

}  // namespace kv::archive
