#include <gtest/gtest.h>

#include <algorithm>

#include "archive/encoder/fixtures.h"
#include "archive/lzma_match_finder.h"

namespace kv::archive {
namespace {

uint32_t longest_match(const std::vector<uint8_t>& data, size_t pos, uint32_t dictionary_size, uint32_t max_len)
{
    uint32_t best = 0;
    size_t farthest = std::min<size_t>(pos, dictionary_size);
    for (size_t distance = 1; distance <= farthest; ++distance) {
        uint32_t len = 0;
        while (len < max_len && data[pos - distance + len] == data[pos + len])
            ++len;
        best = std::max(best, len);
    }
    return best;
}

struct FinderCase {
    const char* name;
    MatchFinderKind kind;
    uint32_t dictionary_size;
    uint32_t position_limit;  // low values move stored positions down during the walk
    uint64_t expected_size;   // announced input size, 0 for none
    uint32_t reach;           // how far back the longest match is looked for
};

// Walks the whole input as the encoder does (append, then search all but a
// look-ahead) and checks every reported match against the data, and on
// sampled positions that the longest match is the longest there is.
void check_walk(const FinderCase& c, const std::vector<uint8_t>& data)
{
    constexpr uint32_t nice = 64;
    MatchFinder finder({c.kind, c.dictionary_size, 1u << 16, nice, c.expected_size, c.position_limit});
    std::vector<Match> matches(k_match_len_max);
    size_t fed = 0, pos = 0;
    while (pos < data.size()) {
        if (fed < data.size())
            fed += finder.append(std::span(data).subspan(fed, std::min<size_t>(65536, data.size() - fed)));
        size_t keep = fed < data.size() ? k_match_len_max : 0;
        for (; fed - pos > keep; ++pos) {
            uint32_t max_len = std::min<uint32_t>(k_match_len_max, static_cast<uint32_t>(data.size() - pos));
            ASSERT_EQ(*finder.current(), data[pos]) << c.name << " at " << pos;
            uint32_t count = finder.find_matches(matches.data(), max_len);
            for (uint32_t i = 0; i < count; ++i) {
                const Match& m = matches[i];
                ASSERT_LT(m.dist, std::min<size_t>(pos, c.dictionary_size)) << c.name << " at " << pos;
                ASSERT_TRUE(std::equal(data.begin() + pos, data.begin() + pos + m.len, data.begin() + pos - m.dist - 1))
                    << c.name << " at " << pos << ": match of " << m.len << " at distance " << m.dist + 1;
                if (i != 0) {
                    ASSERT_GT(m.len, matches[i - 1].len) << c.name << " at " << pos;
                }
            }
            if (pos % 97 != 0 || max_len < 4)
                continue;
            uint32_t expected = longest_match(data, pos, c.reach, max_len);
            uint32_t found = count ? matches[count - 1].len : 0;
            if (expected >= 4) {
                ASSERT_EQ(std::min(found, nice), std::min(expected, nice)) << c.name << " at " << pos;
            }
        }
    }
}

TEST(MatchFinder, reports_true_matches_and_the_longest_within_reach)
{
    using test::concat;
    // Text with repeats near and far, random stretches, a run; 2.4 MB makes
    // the window slide at least once.
    std::vector<uint8_t> data = concat({test::word_text(900000, 7), test::random_bytes(300000, 8),
                                        test::run(5000, 'x'), test::word_text(1200000, 7)});
    constexpr FinderCase cases[] = {
        {"tree", MatchFinderKind::BinaryTree, 1u << 10, 0xF0000000u, 0, 1u << 10},
        {"chain", MatchFinderKind::HashChain, 1u << 10, 0xF0000000u, 0, 1u << 10},
        {"tree, positions lowered", MatchFinderKind::BinaryTree, 1u << 10, 1u << 20, 0, 1u << 10},
        {"chain, positions lowered", MatchFinderKind::HashChain, 1u << 10, 1u << 20, 0, 1u << 10},
        // Tables sized for 1000 bytes, then 2.4 MB arrive.
        {"tree, more input than announced", MatchFinderKind::BinaryTree, 1u << 16, 0xF0000000u, 1000, 1000},
    };
    for (const auto& c : cases)
        check_walk(c, data);
}

TEST(MatchFinder, never_reports_beyond_max_len_or_the_input)
{
    std::vector<uint8_t> data = test::run(1000, 'a');
    MatchFinder finder({MatchFinderKind::BinaryTree, 1u << 16, 32, 32, data.size()});
    ASSERT_EQ(finder.append(data), data.size());
    std::vector<Match> matches(k_match_len_max);
    for (size_t pos = 0; pos < data.size(); ++pos) {
        uint32_t max_len = pos % 3 == 0 ? 5 : k_match_len_max;
        uint32_t count = finder.find_matches(matches.data(), max_len);
        uint32_t limit = std::min<uint32_t>(max_len, static_cast<uint32_t>(data.size() - pos));
        if (pos > 0 && limit >= 4) {
            ASSERT_GT(count, 0u) << pos;
        }
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_LE(matches[i].len, limit) << pos;
    }
}

}  // namespace
}  // namespace kv::archive
