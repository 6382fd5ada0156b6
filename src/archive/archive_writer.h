// Writes a 7z archive: packed streams first, then the header, then the signature header
// that points at it. Nothing counts until finish(); an unfinished file is removed.
#pragma once

#include <string>

#include <cstdio>
#include <optional>

#include "archive/archive_database.h"
#include "archive/archive_input.h"
#include "archive/crypto.h"
#include "archive/writer_operations.h"

namespace kv::archive {

class ArchiveWriter {
public:
    ArchiveWriter(const std::u16string& path, const WriteOptions& options);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // One solid block of new data: the entries' bytes back to back in `data`.
    void add_block(std::vector<Entry> entries, std::vector<uint8_t> data, bool executable);
    // A folder of another archive, copied packed as it is, with the entries kept from it.
    void copy_folder(ArchiveInput& input, const Database& db, uint32_t folder, std::vector<Entry> entries);
    // A folder or an empty file.
    void add_empty(Entry entry);
    void finish();

private:
    struct Packed {
        Folder folder;
        std::vector<uint8_t> bytes;
    };
    Packed pack(std::vector<uint8_t> data, bool executable, bool compress);
    void write(std::span<const uint8_t> bytes);
    void add_folder_record(Folder folder, std::vector<uint64_t> pack_sizes, std::vector<Entry> entries);
    const crypto::AesKey& key();

    std::u16string m_path;
    WriteOptions m_options;
    std::FILE* m_file = nullptr;
    uint64_t m_written = 0;  // bytes after the signature header
    Database m_db;
    std::vector<Entry> m_empties;
    std::optional<crypto::AesKey> m_key;
    bool m_finished = false;
};

// The header grammar for a database whose streams start right after the signature header.
std::vector<uint8_t> encode_header(const Database& db);
// The small header that points at an encoded (compressed or encrypted) header stream.
std::vector<uint8_t> encode_header_locator(const Database& db);
void write_number(std::vector<uint8_t>& out, uint64_t value);

}  // namespace kv::archive
