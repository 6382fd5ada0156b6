/*
 * Computes CRC-32 with slicing-by-8 tables built at compile time, taking eight bytes per step and
 * single bytes for the rest.
 */
#include "archive/crc32.h"

#include <array>

namespace kv::archive {
namespace {

constexpr uint32_t k_polynomial = 0xEDB88320u;

// Eight tables for slicing-by-8: table[k][b] is the CRC of byte b followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> make_tables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int i = 0; i < 8; ++i) c = (c >> 1) ^ ((c & 1) ? k_polynomial : 0);
        t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b)
        for (size_t k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr auto k_tables = make_tables();

}  // namespace

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> data) {
    // Inverting on entry and on exit lets a finished CRC be passed back in to continue, starting
    // from 0.
    uint32_t c = ~crc;
    const uint8_t* p = data.data();
    size_t n = data.size();
    while (n >= 8) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        // The first byte of a block is seven bytes from its end, so it takes table 7, and the last
        // byte takes table 0.
        c = k_tables[7][lo & 0xFF] ^ k_tables[6][(lo >> 8) & 0xFF] ^ k_tables[5][(lo >> 16) & 0xFF] ^
            k_tables[4][lo >> 24] ^ k_tables[3][hi & 0xFF] ^ k_tables[2][(hi >> 8) & 0xFF] ^
            k_tables[1][(hi >> 16) & 0xFF] ^ k_tables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = (c >> 8) ^ k_tables[0][(c ^ *p++) & 0xFF];
    return ~c;
}

}  // namespace kv::archive
