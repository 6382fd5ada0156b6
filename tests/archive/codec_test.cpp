/*
 * Checks the codec layer: CRC-32, the LZMA and LZMA2 decoders, the x86 BCJ filter and the AES-256
 * coder with its key derivation and properties. Each decoder is a ByteSource built on another
 * source, so the tests wrap packed bytes in a SpanSource, BufferSource or TrickleSource and pull
 * the output through drain with a chosen read size. Varying both the read size and how many packed
 * bytes arrive per read checks that results never depend on where a read splits the stream.
 * Failures are expected as ArchiveError.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "archive/aes_coder.h"
#include "archive/archive_error.h"
#include "archive/bcj_x86.h"
#include "archive/crc32.h"
#include "archive/lzma2_encoder.h"
#include "archive/lzma_decoder.h"
#include "archive/lzma_encoder.h"

namespace kv::archive {
namespace {

// Views the string's characters as bytes without copying, so the span is valid only while s is.
std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Reads until a read returns 0, at most `piece` bytes each time, and returns everything read in
// order.
std::vector<uint8_t> drain(ByteSource& source, size_t piece) {
    std::vector<uint8_t> out, buffer(piece);
    while (size_t n = source.read(buffer)) out.insert(out.end(), buffer.begin(), buffer.begin() + long(n));
    return out;
}

// Hands out its bytes at most `piece` at a time, as a slow pipe or file would.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(std::span<const uint8_t> data, size_t piece) : m_data(data), m_piece(piece) {}
    // Caps each read at m_piece bytes, so a decoder asking for 64 KiB with a piece of 63 gets 63
    // and must ask again.
    size_t read(std::span<uint8_t> out) override { return m_data.read(out.first(std::min(out.size(), m_piece))); }

private:
    SpanSource m_data;
    size_t m_piece;
};

// The same seed always gives the same text; the four letters a to d give both short repeats and
// literals.
std::string random_text(size_t size, unsigned start) {
    std::mt19937 random(start);
    std::string text;
    while (text.size() < size) text += char('a' + random() % 4);  // short matches and literals
    return text;
}

TEST(Crc32, KnownValuesAndPieces) {
    EXPECT_EQ(crc32(bytes_of("")), 0u);
    // 0xCBF43926 is the standard CRC-32 check value for "123456789"; the empty input gives 0.
    EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes_of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    std::string text(1000, 'x');
    // Since 7 is odd, i * 7 modulo 256 takes every byte value once in each run of 256 bytes.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
    uint32_t whole = crc32(bytes_of(text));
    // crc32_update must continue a prefix's CRC over the rest to give the whole's; cut 0 starts
    // from the empty CRC and cut 999 feeds one byte.
    for (size_t cut : {0, 1, 7, 8, 9, 500, 999})
        EXPECT_EQ(crc32_update(crc32(bytes_of(text).first(cut)), bytes_of(text).subspan(cut)), whole) << cut;
}

// Stored LZMA2 chunks are written by hand, so these pin down the chunk grammar independently
// of any encoder.
TEST(Lzma2Decoder, ChunkGrammar) {
    // A hand-built stream, the unpacked size the decoder is told, and the text it must yield.
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint64_t size;
        std::string expected;  // empty: must fail
    };
    // First case traced: control 0x01 is a stored chunk with dictionary reset, the next two bytes
    // hold size minus one (0x0002 gives 3), then "abc", then the 0x00 end marker. Each later case
    // breaks one rule: a first chunk without reset, a reserved control, a 6-byte chunk with 2
    // bytes present, a stream ending after 1 of 2 promised bytes, and an LZMA chunk whose control
    // sets no properties when none were set before.
    const std::vector<Case> cases = {
        {"one stored chunk", {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00}, 3, "abc"},
        {"stored chunks continue", {0x01, 0x00, 0x01, 'a', 'b', 0x02, 0x00, 0x00, 'c', 0x00}, 3, "abc"},
        {"no dictionary reset first", {0x02, 0x00, 0x00, 'a', 0x00}, 1, ""},
        {"reserved chunk type", {0x05, 0x00}, 1, ""},
        {"truncated chunk", {0x01, 0x00, 0x05, 'a', 'b'}, 6, ""},
        {"ends before the size", {0x01, 0x00, 0x00, 'a', 0x00}, 2, ""},
        {"LZMA chunk without properties", {0x80, 0x00, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0, 0x00}, 1, ""},
    };
    for (const auto& c : cases) {
        // Property 0 announces the smallest dictionary, 4096 bytes per the property table tested
        // in the encoder tests; each run builds a fresh source.
        uint8_t prop = 0;
        auto run = [&] {
            Lzma2Source source(std::make_unique<SpanSource>(c.stream), std::span(&prop, 1), c.size, 1 << 20);
            // Two-byte reads deliver a chunk over several reads, e.g. "abc" arrives as "ab" then
            // "c".
            auto out = drain(source, 2);
            return std::string(out.begin(), out.end());
        };
        // An empty expected string marks a case that must throw.
        if (c.expected.empty())
            EXPECT_THROW(run(), ArchiveError) << c.what;
        else
            EXPECT_EQ(run(), c.expected) << c.what;
    }
}

TEST(Lzma2Decoder, DecodesEncoderOutputInAnyPieceSize) {
    std::mt19937 random(7);
    std::string input;
    // 300000 random letters then a 100000-byte 'z' run, whose long matches must survive being read
    // one byte at a time.
    for (int i = 0; i < 300000; ++i) input += char('a' + random() % 4);  // long matches and literals
    input += std::string(100000, 'z');
    Lzma2EncoderOptions options;
    options.level = 3;
    Lzma2Encoder encoder(options);
    std::vector<uint8_t> packed;
    encoder.write(bytes_of(input), packed);
    encoder.finish(packed);
    // The decoder must be told the same one-byte dictionary property the encoder announced.
    uint8_t prop = encoder.dictionary_property();
    // 4093 is just under 4096, so reads do not fall on power-of-two boundaries; 1 MiB is more than
    // the 400000-byte output and takes it in one read.
    for (size_t piece : {1, 4093, 1 << 20}) {
        Lzma2Source source(std::make_unique<SpanSource>(packed), std::span(&prop, 1), input.size(), 1 << 24);
        auto out = drain(source, piece);
        EXPECT_TRUE(std::string(out.begin(), out.end()) == input) << piece;
    }
}

// The packed streams are larger than the decoders' input windows, so they are read in several
// refills, and the trickle puts refill points inside symbols.
TEST(LzmaDecoder, StreamsPackedInputOfAnyArrivalSize) {
    std::string input = random_text(400000, 11);
    uint8_t props[5];
    auto lzma = lzma_encode(bytes_of(input), LzmaEncoderOptions{}, props);
    auto lzma2 = lzma2_encode(bytes_of(input), Lzma2EncoderOptions{});
    uint8_t lzma2_prop = lzma2_dictionary_property(Lzma2EncoderOptions{});
    // Stops early if the packed LZMA stream is not above 64 KiB, the size this test relies on to
    // force several input refills.
    ASSERT_GT(lzma.size(), size_t(1) << 16);
    // Arrival 1 hands over one packed byte per read, 63 splits reads at odd points, 100000 gives
    // large pieces; output is drained in 4093-byte reads each time.
    for (size_t arrival : {1, 63, 100000}) {
        LzmaSource one(std::make_unique<TrickleSource>(lzma, arrival), props, input.size(), 1 << 24);
        auto out = drain(one, 4093);
        EXPECT_TRUE(std::string(out.begin(), out.end()) == input) << "LZMA, arrival " << arrival;
        Lzma2Source two(std::make_unique<TrickleSource>(lzma2, arrival), std::span(&lzma2_prop, 1), input.size(), 1 << 24);
        out = drain(two, 4093);
        EXPECT_TRUE(std::string(out.begin(), out.end()) == input) << "LZMA2, arrival " << arrival;
    }
}

TEST(LzmaDecoder, TruncatedPackedStreamFails) {
    std::string input = random_text(200000, 5);
    uint8_t props[5];
    auto lzma = lzma_encode(bytes_of(input), LzmaEncoderOptions{}, props);
    auto lzma2 = lzma2_encode(bytes_of(input), Lzma2EncoderOptions{});
    uint8_t lzma2_prop = lzma2_dictionary_property(Lzma2EncoderOptions{});
    // Keeps 6 bytes, half, and all but 8 bytes; with the unpacked size known, the decoder must
    // throw rather than return short output.
    for (size_t keep : {size_t(6), lzma.size() / 2, lzma.size() - 8}) {
        auto cut = std::span<const uint8_t>(lzma).first(keep);
        LzmaSource source(std::make_unique<SpanSource>(cut), props, input.size(), 1 << 24);
        EXPECT_THROW(drain(source, 1 << 16), ArchiveError) << "LZMA, kept " << keep;
    }
    // Keeping all but 2 LZMA2 bytes drops the end marker and the last packed byte, so the decoder
    // must notice loss at the very tail.
    for (size_t keep : {size_t(1), lzma2.size() / 2, lzma2.size() - 2}) {
        auto cut = std::span<const uint8_t>(lzma2).first(keep);
        Lzma2Source source(std::make_unique<SpanSource>(cut), std::span(&lzma2_prop, 1), input.size(), 1 << 24);
        EXPECT_THROW(drain(source, 1 << 16), ArchiveError) << "LZMA2, kept " << keep;
    }
}

TEST(LzmaDecoder, RefusesBadProperties) {
    const uint8_t data[] = {0, 0, 0, 0, 0, 0};
    // 225 is one past the largest valid lc/lp/pb byte (9 * 5 * 5 - 1 = 224), and the second set
    // holds only 3 of the 5 property bytes.
    const std::vector<std::vector<uint8_t>> bad = {{225, 0, 0, 1, 0}, {0x5D, 0, 0}};
    for (auto& props : bad) EXPECT_THROW(LzmaSource(std::make_unique<SpanSource>(data), props, 1, 1 << 20), ArchiveError);
    // The range coder's first byte must be zero, so a stream starting with 1 is refused even with
    // valid properties.
    const uint8_t not_zero_first[] = {1, 0, 0, 0, 0};
    const uint8_t props[] = {0x5D, 0, 0, 1, 0};
    EXPECT_THROW(LzmaSource(std::make_unique<SpanSource>(not_zero_first), props, 1, 1 << 20), ArchiveError);
}

TEST(BcjX86, ConvertsCallsAndRoundTripsAcrossReadSizes) {
    // A CALL at offset 0 with relative target 0 points at offset 5.
    std::vector<uint8_t> call = {0xE8, 0, 0, 0, 0, 0x90, 0x90, 0x90, 0x90};
    // Encoding works in place: the relative 0 becomes the absolute target 0 + 5 = 5, little-endian
    // in the next four bytes.
    bcj_x86_encode(call);
    EXPECT_EQ(call, (std::vector<uint8_t>{0xE8, 5, 0, 0, 0, 0x90, 0x90, 0x90, 0x90}));

    std::mt19937 random(3);
    std::vector<uint8_t> code(200000);
    for (auto& b : code) {
        // Weighted bytes (20% E8, 10% E9, 20% 00, 10% FF, the rest random) give the filter many
        // candidate instructions; EXPECT_NE confirms it changed something.
        uint32_t r = random() % 10;
        b = r < 2 ? 0xE8 : r < 3 ? 0xE9 : r < 5 ? 0x00 : r < 6 ? 0xFF : uint8_t(random());
    }
    auto filtered = code;
    bcj_x86_encode(filtered);
    EXPECT_NE(filtered, code);
    // Reads of 1 and 5 bytes split 5-byte instructions across reads, and the source must still
    // restore the original exactly.
    for (size_t piece : {1, 5, 4096}) {
        BcjX86Source source(std::make_unique<BufferSource>(filtered));
        EXPECT_EQ(drain(source, piece), code) << piece;
    }
}

TEST(AesCoder, KeyDerivationMatchesIndependentComputation) {
    struct Case {
        std::u16string password;
        std::vector<uint8_t> salt;
        unsigned cycles;
        const char* sha256_hex;  // computed with Python's hashlib
    };
    const Case cases[] = {
        {u"p\u00e4ssword", {1, 2, 3}, 6, "795902b0e53d5c904d116f713c4eb5105fe1b281e77caef5cc47f851a568e2f6"},
        {u"Secret", {}, 19, "efde9775bf5f195bc39b210453328e508bce81892fd0a403cb55ddbed5613e90"},
    };
    for (auto& c : cases) {
        AesProperties props;
        props.salt = c.salt;
        props.cycles_power = c.cycles;
        auto key = derive_aes_key(c.password, props);
        std::string hex;
        // Lowercase hex of each key byte, high nibble first, to compare with the table's strings.
        for (uint8_t b : key) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        EXPECT_EQ(hex, c.sha256_hex);
    }
}

TEST(AesCoder, PropertiesRoundTripAndTruncation) {
    AesProperties props = new_aes_properties();
    props.salt = {9, 8, 7};
    auto bytes = write_aes_properties(props);
    AesProperties back = parse_aes_properties(bytes);
    EXPECT_EQ(back.cycles_power, props.cycles_power);
    EXPECT_EQ(back.salt, props.salt);
    EXPECT_EQ(back.iv, props.iv);
    // Dropping the last byte of a valid properties block must make parsing throw.
    bytes.pop_back();
    EXPECT_THROW(parse_aes_properties(bytes), ArchiveError);
    // This one-byte block parses without error, yet derive_aes_key throws for the cycles_power it
    // yields.
    const uint8_t costly[] = {0x3E};
    AesProperties expensive = parse_aes_properties(costly);
    EXPECT_THROW(derive_aes_key(u"x", expensive), ArchiveError);
}

TEST(AesCoder, EncryptThenDecrypt) {
    // Zero key and IV with one byte set in each; the 64 bytes are four whole AES blocks, encrypted
    // and decrypted in place.
    crypto::AesKey key{};
    key[0] = 1;
    crypto::AesBlock iv{};
    iv[15] = 2;
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    auto plain = data;
    crypto::aes256_cbc_encrypt(key, iv, data);
    EXPECT_NE(data, plain);
    crypto::aes256_cbc_decrypt(key, iv, data);
    EXPECT_EQ(data, plain);
}

// The stream is decrypted in buffers; each must continue the chain of the one before, and
// the padding of the last block is cut at the stream's size.
TEST(AesCoder, DecryptsAStreamInPieces) {
    crypto::AesKey key{};
    key[5] = 7;
    crypto::AesBlock iv{};
    iv[0] = 3;
    std::string text = random_text(200003, 2);
    std::vector<uint8_t> cipher(text.begin(), text.end());
    // 200003 bytes pad to (200003 + 15) / 16 * 16 = 200016, so the last block holds 13 padding
    // bytes that the source must cut at text.size().
    cipher.resize((cipher.size() + 15) / 16 * 16);
    crypto::aes256_cbc_encrypt(key, iv, cipher);
    // Arrival 5 splits 16-byte blocks across reads; 1 MiB delivers all 200016 bytes in one read.
    for (size_t arrival : {5, 1 << 20}) {
        AesDecryptSource source(std::make_unique<TrickleSource>(cipher, arrival), key, iv, text.size());
        auto out = drain(source, 1000);
        EXPECT_TRUE(std::string(out.begin(), out.end()) == text) << arrival;
    }
}

}  // namespace
}  // namespace kv::archive
