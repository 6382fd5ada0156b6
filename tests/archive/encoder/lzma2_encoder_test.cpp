/*
 * Tests the LZMA2 encoder by decoding its output with the project's own decoder and, when python3
 * with lzma is found, with liblzma through Python. A fixed set of inputs reaches stored chunks,
 * LZMA chunks and switches between them. chunks_of parses the raw chunk headers so tests can check
 * the format's size limits and reset rules directly. Other tests cover levels, dictionary reach,
 * the announced dictionary property, streaming in uneven writes, and misuse of a finished encoder.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "archive/encoder/fixtures.h"
#include "archive/encoder/oracles.h"
#include "archive/lzma2_encoder.h"
#include "archive/lzma_encoder.h"

namespace kv::archive {
namespace {

struct Input {
    const char* name;
    std::vector<uint8_t> data;
};

// Inputs that reach every kind of chunk: empty, tiny, a run longer than the
// 2 MiB unpacked limit, random data (stored chunks), text longer than 2 MiB,
// a real executable, and mixtures switching between stored and LZMA chunks.
const std::vector<Input>& inputs()
{
    // Built once on first use and shared; the 5 MiB run exceeds the 2 MiB chunk limit, and
    // "executable" is empty when the host file is missing.
    static const std::vector<Input> all = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"run of 5 MiB", test::run(5u << 20, 'a')},
        {"random 300 KB", test::random_bytes(300000, 11)},
        {"text 2.5 MB", test::word_text(2500000, 12)},
        {"executable", test::host_binary()},
        {"mixed", test::mixed(200000)},
        {"random then text", test::concat({test::random_bytes(70000, 13), test::word_text(70000, 14)})},
    };
    return all;
}

uint32_t dictionary_of(const Lzma2EncoderOptions& options)
{
    // A dictionary_size of 0 means the level's default size.
    return options.dictionary_size ? options.dictionary_size : lzma_level_dictionary_size(options.level);
}

void expect_python_round_trip(const std::vector<uint8_t>& data, const Lzma2EncoderOptions& options,
                              const std::vector<uint8_t>& stream, const std::string& what)
{
    // liblzma is given the dictionary size in bytes; the project decoder below takes the one-byte
    // property instead.
    auto decoded = test::python_decode_lzma2(stream, dictionary_of(options));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->error, "") << what;
    // Decoding every byte is not enough; the stream must also reach its end.
    EXPECT_TRUE(decoded->reached_end) << what;
    EXPECT_TRUE(decoded->data == data) << what << ": decoded " << decoded->data.size() << " of " << data.size();
}

void expect_project_round_trip(const std::vector<uint8_t>& data, const Lzma2EncoderOptions& options,
                               const std::vector<uint8_t>& stream, const std::string& what)
{
    auto decoded = test::project_decode_lzma2(stream, lzma2_dictionary_property(options), data.size());
    EXPECT_EQ(decoded.error, "") << what;
    EXPECT_TRUE(decoded.data == data) << what << ": decoded " << decoded.data.size() << " of " << data.size();
}

TEST(Lzma2Encoder, round_trips_through_liblzma)
{
    if (!test::python_available())
        GTEST_SKIP() << "python3 with lzma is not available";
    for (const auto& input : inputs())
        expect_python_round_trip(input.data, {}, lzma2_encode(input.data, {}), input.name);
}

TEST(Lzma2Encoder, round_trips_through_our_decoder)
{
    for (const auto& input : inputs())
        expect_project_round_trip(input.data, {}, lzma2_encode(input.data, {}), input.name);
}

TEST(Lzma2Encoder, every_level_round_trips_and_higher_levels_do_not_lose)
{
    std::vector<uint8_t> data = test::concat({test::mixed(60000), test::host_binary()});
    // Set when level 1 runs; levels run in order 0 to 9, so it is set before level 5 compares
    // against it.
    size_t level1_size = 0;
    for (int level = 0; level <= 9; ++level) {
        Lzma2EncoderOptions options{.level = level};
        std::vector<uint8_t> stream = lzma2_encode(data, options);
        std::string what = "level " + std::to_string(level);
        expect_project_round_trip(data, options, stream, what);
        if (test::python_available())
            expect_python_round_trip(data, options, stream, what);
        if (level == 1)
            level1_size = stream.size();
        // Only levels 5 and up must beat level 1; lower levels need only round-trip.
        if (level >= 5) {
            EXPECT_LT(stream.size(), level1_size) << what;
        }
    }
}

// Sizes are the decoded values, already one more than the stored fields.
struct Chunk {
    uint8_t control;
    uint32_t unpacked;
    uint32_t packed;  // stored chunks: the same as unpacked
};

// Splits a stream into its chunks; fails the test on a malformed header.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& stream)
{
    std::vector<Chunk> chunks;
    size_t i = 0;
    // Stops at the 0x00 end marker or at the end of the buffer.
    while (i < stream.size() && stream[i] != 0) {
        uint8_t control = stream[i];
        // Controls 1 and 2 are stored chunks: a 16-bit big-endian size minus one follows, then the
        // raw bytes.
        if (control == 1 || control == 2) {
            uint32_t size = ((stream[i + 1] << 8) | stream[i + 2]) + 1;
            chunks.push_back({control, size, size});
            i += 3 + size;
            continue;
        }
        // Controls 3 to 0x7F are invalid; the failure is recorded and parsing stops rather than
        // misread the rest.
        EXPECT_GE(control, 0x80) << "bad control byte at " << i;
        if (control < 0x80)
            return chunks;
        // The control's low 5 bits are the top of the unpacked size: control 0x9F with FF FF gives
        // ((0x1F << 16) | 0xFFFF) + 1 = 2 MiB, the largest chunk.
        uint32_t unpacked = (((control & 0x1F) << 16) | (stream[i + 1] << 8) | stream[i + 2]) + 1;
        uint32_t packed = ((stream[i + 3] << 8) | stream[i + 4]) + 1;
        chunks.push_back({control, unpacked, packed});
        // Controls from 0xC0 up carry one properties byte before the packed data.
        i += 5 + (control >= 0xC0 ? 1 : 0) + packed;
    }
    // Fails if the end byte is missing or anything follows it.
    EXPECT_EQ(i + 1, stream.size()) << "the end byte must close the stream";
    return chunks;
}

TEST(Lzma2Encoder, chunks_keep_to_the_format_limits)
{
    for (const auto& input : inputs()) {
        std::vector<Chunk> chunks = chunks_of(lzma2_encode(input.data, {}));
        uint64_t total = 0;
        bool after_stored = false;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const Chunk& c = chunks[i];
            bool stored = c.control < 0x80;
            // Only the first chunk may reset the dictionary, stored control 1 or LZMA 0xE0 and up;
            // later ones must be 2 or 0x80 to 0xDF.
            if (i == 0) {
                EXPECT_TRUE(c.control == 1 || c.control >= 0xE0) << input.name << ": first chunk resets the dictionary";
            } else {
                EXPECT_TRUE(c.control == 2 || (c.control >= 0x80 && c.control < 0xE0)) << input.name << " chunk " << i;
            }
            // Stored chunks hold at most 64 KiB, LZMA chunks at most 2 MiB unpacked, and any
            // packed part at most 64 KiB.
            EXPECT_LE(c.unpacked, stored ? 1u << 16 : 1u << 21) << input.name << " chunk " << i;
            EXPECT_LE(c.packed, 1u << 16) << input.name << " chunk " << i;
            // An LZMA chunk following a stored one must reset at least the state (0xA0 and up).
            if (!stored && after_stored) {
                EXPECT_GE(c.control, 0xA0) << input.name << " chunk " << i << " must reset the state";
            }
            after_stored = stored;
            total += c.unpacked;
        }
        // Unpacked sizes must add up to the input; the empty input has no chunks and sums to 0.
        EXPECT_EQ(total, input.data.size()) << input.name;
    }
}

TEST(Lzma2Encoder, picks_stored_chunks_for_random_data_and_lzma_for_runs)
{
    for (const Chunk& c : chunks_of(lzma2_encode(test::random_bytes(300000, 21), {})))
        EXPECT_LT(c.control, 0x80);
    // 5 MiB of zeros splits at the 2 MiB limit into 2 + 2 + 1 MiB, all LZMA chunks.
    std::vector<Chunk> run_chunks = chunks_of(lzma2_encode(test::run(5u << 20, 0), {}));
    EXPECT_EQ(run_chunks.size(), 3u);  // 2 + 2 + 1 MiB
    for (const Chunk& c : run_chunks)
        EXPECT_GE(c.control, 0x80);
}

TEST(Lzma2Encoder, keeps_distances_within_a_small_dictionary)
{
    // A random block repeated at a distance of 20000: only a dictionary that
    // reaches that far can use the repeats, and a 4 KiB one must not.
    std::vector<uint8_t> block = test::random_bytes(20000, 31);
    std::vector<uint8_t> data = test::concat({block, block, block, block});
    Lzma2EncoderOptions small{.level = 5, .dictionary_size = 4096};
    Lzma2EncoderOptions large{.level = 5, .dictionary_size = 1u << 16};
    std::vector<uint8_t> small_stream = lzma2_encode(data, small);
    std::vector<uint8_t> large_stream = lzma2_encode(data, large);
    // 20000 back is out of the small dictionary's reach, so output stays above 72000 of the 80000
    // bytes; the large one must get below 26666 by matching the repeats.
    EXPECT_GT(small_stream.size(), data.size() * 9 / 10);
    EXPECT_LT(large_stream.size(), data.size() / 3);
    expect_project_round_trip(data, small, small_stream, "4 KiB dictionary");
    if (test::python_available())
        expect_python_round_trip(data, small, small_stream, "4 KiB dictionary");
}

// A known input size caps the dictionary the stream announces, so neither side allocates
// for a level's dictionary that a small input cannot use.
TEST(Lzma2Encoder, known_small_input_announces_a_small_dictionary)
{
    std::vector<uint8_t> data = test::word_text(12000, 43);
    for (int level : {1, 5, 9}) {
        Lzma2EncoderOptions options{.level = level};
        Lzma2Encoder encoder(options, data.size());
        // With 12000 bytes known the property follows the data size, not the level: 12000 rounds
        // up to 12288, property 3.
        EXPECT_EQ(encoder.dictionary_property(), lzma2_dictionary_property(uint32_t(data.size()))) << level;
        std::vector<uint8_t> stream;
        encoder.write(data, stream);
        encoder.finish(stream);
        auto decoded = test::project_decode_lzma2(stream, encoder.dictionary_property(), data.size());
        EXPECT_TRUE(decoded.data == data) << level << ": " << decoded.error;
    }
}

TEST(Lzma2Encoder, streaming_in_uneven_blocks_round_trips)
{
    // 64 KiB of dictionary and 3.3 MB of input: the window slides several times.
    std::vector<uint8_t> data = test::concat({test::mixed(400000), test::host_binary(), test::word_text(1700000, 41)});
    Lzma2EncoderOptions options{.level = 4, .dictionary_size = 1u << 16};
    Lzma2Encoder encoder(options);
    // Without a known size, the property comes from the options alone.
    EXPECT_EQ(encoder.dictionary_property(), lzma2_dictionary_property(options));
    std::vector<uint8_t> stream;
    constexpr size_t block_sizes[] = {1, 7, 4093, 100000, 1u << 20};
    size_t fed = 0;
    for (size_t i = 0; fed < data.size(); ++i) {
        // Write sizes cycle 1, 7, 4093, 100000 and 1 MiB; the min clips the last write to what is
        // left.
        size_t n = std::min(block_sizes[i % std::size(block_sizes)], data.size() - fed);
        encoder.write(std::span(data).subspan(fed, n), stream);
        fed += n;
    }
    encoder.finish(stream);
    expect_project_round_trip(data, options, stream, "streamed");
    if (test::python_available())
        expect_python_round_trip(data, options, stream, "streamed");
}

TEST(Lzma2Encoder, dictionary_property_rounds_up_to_an_encodable_size)
{
    struct Case {
        uint32_t size;
        uint8_t property;
    };
    // Property p stands for (2 | (p & 1)) << (p / 2 + 11) bytes, and a size rounds up to the next
    // such value: 4097 goes to 6144 (1), 6145 to 8192 (2); 0xFFFFFFFF, beyond 3 GiB, maps to 40,
    // the top value.
    constexpr Case cases[] = {
        {0, 0},           {4096, 0},        {4097, 1},           {6144, 1},  {6145, 2},
        {1u << 20, 16},   {(1u << 20) + 1, 17}, {3u << 20, 19}, {3u << 30, 39}, {0xFFFFFFFF, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lzma2_dictionary_property(c.size), c.property) << c.size;
}

TEST(Lzma2Encoder, rejects_bad_levels_and_misuse)
{
    std::vector<uint8_t> data{1, 2, 3};
    // Levels outside 0 to 9 are rejected with invalid_argument.
    for (int level : {-1, 10})
        EXPECT_THROW(lzma2_encode(data, {.level = level}), std::invalid_argument) << level;
    Lzma2Encoder encoder({});
    std::vector<uint8_t> out;
    // An encoder that got no data writes only the 0x00 end marker; any write or finish after
    // finish is a logic_error.
    encoder.finish(out);
    EXPECT_EQ(out, std::vector<uint8_t>{0x00});
    EXPECT_THROW(encoder.write(data, out), std::logic_error);
    EXPECT_THROW(encoder.finish(out), std::logic_error);
}

}  // namespace
}  // namespace kv::archive
