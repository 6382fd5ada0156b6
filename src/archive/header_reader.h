// Parsing of 7z headers: the signature header and the (possibly encoded) archive header.
#pragma once

#include <cstdint>
#include <span>

#include "archive/archive_database.h"

namespace kv::archive {

constexpr uint8_t k_signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr size_t k_signature_header_size = 32;

struct SignatureHeader {
    uint64_t next_header_offset = 0;  // from the end of the signature header
    uint64_t next_header_size = 0;
    uint32_t next_header_crc = 0;
};

// Checks the signature and the start-header CRC.
SignatureHeader parse_signature_header(std::span<const uint8_t> bytes);

// Property identifiers of the header grammar.
namespace property {
enum : uint8_t {
    end = 0x00, header = 0x01, archive_properties = 0x02, additional_streams = 0x03, main_streams = 0x04,
    files_info = 0x05, pack_info = 0x06, unpack_info = 0x07, substreams_info = 0x08, size = 0x09, crc = 0x0A,
    folder = 0x0B, coders_unpack_size = 0x0C, num_unpack_stream = 0x0D, empty_stream = 0x0E, empty_file = 0x0F,
    anti = 0x10, name = 0x11, ctime = 0x12, atime = 0x13, mtime = 0x14, attributes = 0x15, comment = 0x16,
    encoded_header = 0x17, start_pos = 0x18, dummy = 0x19,
};
}

// One parsed header block. When `encoded`, `database` holds only the streams that carry the
// real header, which the caller decodes and parses again.
struct HeaderBlock {
    bool encoded = false;
    Database database;
};

HeaderBlock parse_header_block(std::span<const uint8_t> bytes);

}  // namespace kv::archive
