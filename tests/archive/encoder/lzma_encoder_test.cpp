/*
 * Checks the LZMA encoder by encoding fixture data under varied settings and decoding the stream
 * again, always with this project's decoder and, where python3 with lzma runs, with liblzma as an
 * independent check. It also checks the five property bytes the encoder fills in and that
 * out-of-range options are refused. dictionary_in reads the dictionary size back out of those
 * bytes, so the liblzma decoder is set up exactly as the encoder announced.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "archive/encoder/fixtures.h"
#include "archive/encoder/oracles.h"
#include "archive/lzma_encoder.h"

namespace kv::archive {
namespace {

// Bytes 1 to 4 hold the dictionary size little-endian; for example {p, 0x00, 0x00, 0x10, 0x00}
// gives 0x00100000, which is 1 MiB.
uint32_t dictionary_in(const uint8_t properties[5])
{
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more is
    // shifted as unsigned rather than as a promoted int.
    return properties[1] | (properties[2] << 8) | (properties[3] << 16) | (uint32_t{properties[4]} << 24);
}

TEST(LzmaEncoder, round_trips_with_each_literal_and_position_setting)
{
    std::vector<uint8_t> data = test::concat({test::mixed(50000), test::host_binary()});
    struct Case {
        int lc, lp, pb;
    };
    // Only {8, 0, 0} has lc + lp above 4, so it is the one case checked by this project's decoder
    // alone.
    constexpr Case cases[] = {{3, 0, 2}, {0, 2, 0}, {4, 0, 4}, {1, 3, 1}, {0, 4, 4}, {8, 0, 0}};
    for (const auto& c : cases) {
        std::string what = "lc " + std::to_string(c.lc) + " lp " + std::to_string(c.lp) + " pb " + std::to_string(c.pb);
        uint8_t properties[5];
        std::vector<uint8_t> stream = lzma_encode(data, {.level = 5, .lc = c.lc, .lp = c.lp, .pb = c.pb}, properties);
        // Byte 0 packs the three settings as (pb * 5 + lp) * 9 + lc; for lc 3, lp 0, pb 2 that is
        // (10 + 0) * 9 + 3 = 93.
        EXPECT_EQ(properties[0], (c.pb * 5 + c.lp) * 9 + c.lc) << what;
        // The exact unpacked size is passed, so this decoder needs no end marker to stop.
        auto ours = test::project_decode_lzma(stream, properties, data.size());
        EXPECT_EQ(ours.error, "") << what;
        EXPECT_TRUE(ours.data == data) << what;
        if (!test::python_available() || c.lc + c.lp > 4)  // liblzma's limit, not the format's
            continue;
        auto theirs = test::python_decode_lzma(stream, {dictionary_in(properties), c.lc, c.lp, c.pb});
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(theirs->error, "") << what;
        // Without an end marker the decoder may run on into the flush bytes.
        ASSERT_GE(theirs->data.size(), data.size()) << what;
        // Only the first data.size() bytes are compared, since any bytes after them come from
        // decoding the flush bytes.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), theirs->data.begin())) << what;
    }
}

TEST(LzmaEncoder, end_marker_closes_the_stream_exactly)
{
    if (!test::python_available())
        GTEST_SKIP() << "python3 with lzma is not available";
    // Empty and one-byte inputs check that the marker alone, or nearly alone, still makes a stream
    // liblzma can close.
    const std::vector<uint8_t> inputs[] = {{}, {7}, test::word_text(100000, 5), test::random_bytes(5000, 6)};
    for (const auto& data : inputs) {
        uint8_t properties[5];
        std::vector<uint8_t> stream = lzma_encode(data, {.end_marker = LzmaEndMarker::Yes}, properties);
        auto decoded = test::python_decode_lzma(stream, {dictionary_in(properties)});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->error, "") << data.size();
        // reached_end is true only when the script's decoder reported end of stream, so the marker
        // must really be there, not just the data.
        EXPECT_TRUE(decoded->reached_end) << data.size();
        EXPECT_TRUE(decoded->data == data) << data.size();
    }
}

TEST(LzmaEncoder, properties_carry_the_dictionary_size)
{
    struct Case {
        int level;
        uint32_t requested;
        uint32_t stored;
    };
    // A requested size of 0 takes the level's default, and a request of 1 is raised to 4096.
    const Case cases[] = {
        {5, 0, lzma_level_dictionary_size(5)},
        {0, 0, lzma_level_dictionary_size(0)},
        {5, 100000, 100000},
        {5, 1, 4096},  // below the smallest useful dictionary
    };
    std::vector<uint8_t> data = test::word_text(1000, 1);
    for (const auto& c : cases) {
        uint8_t properties[5];
        lzma_encode(data, {.level = c.level, .dictionary_size = c.requested}, properties);
        EXPECT_EQ(dictionary_in(properties), c.stored) << c.level << " " << c.requested;
    }
    // A higher level must give a larger default dictionary.
    EXPECT_LT(lzma_level_dictionary_size(1), lzma_level_dictionary_size(9));
}

TEST(LzmaEncoder, rejects_options_out_of_range)
{
    struct Case {
        LzmaEncoderOptions options;
        const char* mentions;
    };
    // Each case sets one field just outside the values accepted in the first test (lc 8, lp 4, pb
    // 4), or level outside 0 to 9.
    const Case cases[] = {
        {{.level = -1}, "level"}, {{.level = 10}, "level"}, {{.lc = 9}, "lc"},
        {{.lp = 5}, "lp"},        {{.pb = 5}, "pb"},        {{.pb = -1}, "pb"},
    };
    std::vector<uint8_t> data{1, 2, 3};
    for (const auto& c : cases) {
        uint8_t properties[5];
        try {
            lzma_encode(data, c.options, properties);
            ADD_FAILURE() << "accepted options mentioning " << c.mentions;
        } catch (const std::invalid_argument& e) {
            // The message must name the option at fault, not merely reject the call.
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace kv::archive
