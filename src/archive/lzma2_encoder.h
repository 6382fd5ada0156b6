#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kv::archive {

struct Lzma2EncoderOptions {
    int level = 5;                  // 0 (fastest) to 9 (smallest)
    uint32_t dictionary_size = 0;   // 0: taken from the level
};

// The one-byte LZMA2 coder property 7z stores: the smallest encodable
// dictionary size not below dictionary_size (2 or 3 times a power of two).
uint8_t lzma2_dictionary_property(uint32_t dictionary_size);
// The property byte of the stream lzma2_encode() writes with these options.
uint8_t lzma2_dictionary_property(const Lzma2EncoderOptions& options);

// Encodes input as one raw LZMA2 stream: chunks of at most 2 MiB unpacked and
// 64 KiB packed, uncompressed chunks where LZMA does not pay, and the end byte.
// Throws std::invalid_argument for a level outside 0-9.
std::vector<uint8_t> lzma2_encode(std::span<const uint8_t> input, const Lzma2EncoderOptions& options);

// Streaming form for inputs that should not be held in memory whole: feed
// blocks with write(), then finish(). Each call appends finished chunks to
// out. Memory follows the dictionary, not the input: about 12 times the
// dictionary size at levels 3-9 (192 MB at level 5), 20-30 MB at levels 0-2.
class Lzma2Encoder {
public:
    // expected_size, when the total input is known, keeps the tables no
    // larger than the input needs; more input than that is still accepted,
    // but matches then reach back no further than expected_size.
    explicit Lzma2Encoder(const Lzma2EncoderOptions& options, uint64_t expected_size = 0);
    ~Lzma2Encoder();
    Lzma2Encoder(const Lzma2Encoder&) = delete;
    Lzma2Encoder& operator=(const Lzma2Encoder&) = delete;

    // The property byte of the stream this encoder writes.
    uint8_t dictionary_property() const;

    void write(std::span<const uint8_t> block, std::vector<uint8_t>& out);
    // Writes the remaining chunks and the end byte; the encoder is spent afterwards.
    void finish(std::vector<uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace kv::archive
