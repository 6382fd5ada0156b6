#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv::archive {

constexpr uint32_t k_match_len_min = 2;
constexpr uint32_t k_match_len_max = 273;
// Bytes the window keeps beyond the dictionary behind the current position:
// the encoder codes its decisions a little behind the finder, and LZMA2 may
// store a whole chunk's input uncompressed after coding it.
constexpr uint32_t k_history_slack = 1 << 17;

struct Match {
    uint32_t len;
    uint32_t dist;  // distance - 1, as LZMA codes it
};

// A hash chain is cheap to update and suits shallow searches; a binary tree
// costs as much to skip a byte as to search it, but finds the longest
// matches with far fewer steps.
enum class MatchFinderKind { HashChain, BinaryTree };

struct MatchFinderConfig {
    MatchFinderKind kind = MatchFinderKind::BinaryTree;
    uint32_t dictionary_size = 1 << 20;
    uint32_t depth = 32;       // chain links or tree nodes visited per position
    uint32_t nice_len = 32;    // a match this long ends the search
    uint64_t expected_size = 0;  // 0: unknown (streaming)
    // Stored positions are 32-bit; when the running position reaches this
    // value every stored position is moved down. Tests lower it.
    uint32_t position_limit = 0xF0000000u;
};

// Match finder over a sliding window. It owns the window: the
// caller appends input, then walks it position by position with
// find_matches() or skip(), staying nice_len short of the end of what was
// appended until the input is complete (the tree orders strings by their
// first nice_len bytes, so those must be there). The window keeps dictionary_size plus
// k_history_slack bytes behind the current position.
class MatchFinder {
public:
    explicit MatchFinder(const MatchFinderConfig& config);

    // Takes as much of data as fits and returns how many bytes it took.
    size_t append(std::span<const uint8_t> data);

    uint32_t available() const { return static_cast<uint32_t>(m_end - m_pos); }
    const uint8_t* current() const { return m_window.data() + (m_pos - m_window_start); }
    uint32_t dictionary_size() const { return m_config.dictionary_size; }
    uint32_t nice_len() const { return m_config.nice_len; }

    // Fills out with the matches at the current position, each longer than
    // the one before, none longer than max_len or the input; then moves on
    // by one byte.
    // out must hold k_match_len_max entries. Returns how many were found.
    uint32_t find_matches(Match* out, uint32_t max_len);
    void skip(uint32_t count);

private:
    struct Heads {
        uint32_t head2, head3, head4;
    };

    uint32_t window_capacity() const;
    void lower_positions();
    Heads update_heads();
    bool in_reach(uint32_t candidate) const;
    uint32_t search_chain(uint32_t candidate, Match* out, uint32_t count, uint32_t max_len);
    uint32_t search_tree(uint32_t candidate, Match* out, uint32_t count, uint32_t max_len);

    MatchFinderConfig m_config;
    uint32_t m_cycle;  // chain slots: one more than the reach, so no live link is overwritten
    uint32_t m_hash4_shift;
    std::vector<uint8_t> m_window;
    std::vector<uint32_t> m_hash2;
    std::vector<uint32_t> m_hash3;
    std::vector<uint32_t> m_hash4;
    std::vector<uint32_t> m_chain;  // a link per position, or two for the tree
    // Positions count from 1 so that a stored 0 means "empty".
    uint32_t m_window_start = 1;  // position of m_window[0]
    uint32_t m_pos = 1;
    uint32_t m_end = 1;           // one past the last byte appended
};

}  // namespace kv::archive
