// What a 7z archive's headers describe: packed streams, folders (coder graphs) and entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::archive {

// Method identifiers as stored in coder records.
namespace method {
inline const std::vector<uint8_t> copy{0x00};
inline const std::vector<uint8_t> lzma{0x03, 0x01, 0x01};
inline const std::vector<uint8_t> lzma2{0x21};
inline const std::vector<uint8_t> bcj_x86{0x03, 0x03, 0x01, 0x03};
inline const std::vector<uint8_t> bcj2{0x03, 0x03, 0x01, 0x1B};
inline const std::vector<uint8_t> aes{0x06, 0xF1, 0x07, 0x01};
}  // namespace method

struct Coder {
    std::vector<uint8_t> method;
    std::vector<uint8_t> properties;
    uint32_t num_in = 1;   // packed side
    uint32_t num_out = 1;  // unpacked side
};

// The coder input `in_index` is fed by the coder output `out_index`.
struct BindPair {
    uint32_t in_index = 0;
    uint32_t out_index = 0;
};

// A folder: a graph of coders that turns some packed streams into one unpacked stream, which
// holds the data of one or more entries back to back (a solid block when more than one).
struct Folder {
    std::vector<Coder> coders;
    std::vector<BindPair> bind_pairs;
    std::vector<uint32_t> packed_streams;  // coder inputs fed by packed streams, in order
    std::vector<uint64_t> unpack_sizes;    // one per coder output
    std::optional<uint32_t> crc;           // of the unpacked stream
    uint32_t first_pack_stream = 0;
    uint64_t num_substreams = 1;

    uint32_t total_in() const;
    uint32_t total_out() const;
    std::optional<uint32_t> main_out() const;  // the output no bind pair consumes
    uint64_t unpack_size() const;
    bool is_encrypted() const;
};

struct Entry {
    std::u16string name;
    bool has_stream = false;
    bool is_directory = false;
    bool is_anti = false;
    uint64_t size = 0;
    std::optional<uint32_t> crc;
    std::optional<uint32_t> attributes;
    std::optional<uint64_t> mtime, ctime, atime;  // Windows file times (100 ns since 1601, UTC)
    std::optional<uint32_t> folder;               // for entries with data
    uint64_t offset_in_folder = 0;
};

struct Database {
    uint64_t pack_pos = 0;  // where packed streams start, after the signature header
    std::vector<uint64_t> pack_sizes;
    std::vector<uint64_t> pack_offsets;  // from the end of the signature header
    std::vector<Folder> folders;
    std::vector<Entry> entries;
    bool header_encrypted = false;
};

constexpr uint32_t k_attribute_directory = 0x10;

}  // namespace kv::archive
