#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::archive::test {

struct Decoded {
    std::vector<uint8_t> data;
    bool reached_end;  // an end marker (LZMA) or end byte (LZMA2) was seen
    std::string error; // empty unless the decoder rejected the stream
};

struct LzmaParams {
    uint32_t dictionary_size;
    int lc = 3, lp = 0, pb = 2;
};

// Python's lzma module (liblzma), an implementation independent of ours.
// Empty when python3 with lzma cannot be run here (as under Wine).
bool python_available();
std::optional<Decoded> python_decode_lzma2(const std::vector<uint8_t>& stream, uint32_t dictionary_size);
std::optional<Decoded> python_decode_lzma(const std::vector<uint8_t>& stream, const LzmaParams& params);

// This project's decoders, which also run under Wine. The unpacked size is known, as in 7z.
Decoded project_decode_lzma2(const std::vector<uint8_t>& stream, uint8_t property, uint64_t unpacked_size);
Decoded project_decode_lzma(const std::vector<uint8_t>& stream, const uint8_t properties[5], uint64_t unpacked_size);

}  // namespace kv::archive::test
