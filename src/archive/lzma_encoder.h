#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kv::archive {

enum class LzmaEndMarker { No, Yes };

struct LzmaEncoderOptions {
    int level = 5;                  // 0 (fastest) to 9 (smallest)
    uint32_t dictionary_size = 0;   // 0: taken from the level
    int lc = 3, lp = 0, pb = 2;     // literal context, literal position and position bits
    // 7z records the unpacked size, so its streams need no end marker;
    // a stream of unknown length (.lzma files) does.
    LzmaEndMarker end_marker = LzmaEndMarker::No;
};

// Dictionary size a level uses when the options leave it 0.
uint32_t lzma_level_dictionary_size(int level);

// Encodes input as one raw LZMA stream and fills the 5 property bytes
// (lc/lp/pb byte, then the dictionary size little-endian) that 7z stores
// as the coder's properties. Throws std::invalid_argument for options out
// of range (level 0-9, lc 0-8, lp 0-4, pb 0-4).
std::vector<uint8_t> lzma_encode(std::span<const uint8_t> input, const LzmaEncoderOptions& options,
                                 uint8_t properties[5]);

}  // namespace kv::archive
