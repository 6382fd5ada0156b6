// CRC-32 (IEEE 802.3, reflected, as used by 7z and zip).
#pragma once

#include <cstdint>
#include <span>

namespace kv::archive {

// Continues a CRC over more bytes: crc32_update(crc32_update(0, a), b) == crc32 of a then b.
uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> data);
inline uint32_t crc32(std::span<const uint8_t> data) { return crc32_update(0, data); }

}  // namespace kv::archive
