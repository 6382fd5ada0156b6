// Reading a 7z archive: headers (plain, compressed or encrypted) and entry data, every
// entry's CRC checked before its data count as good.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "archive/archive_database.h"
#include "archive/archive_error.h"
#include "archive/archive_input.h"
#include "archive/folder_decoder.h"

namespace kv::archive {

// Receives the entries of a folder in order. Data come in pieces; verified() follows only
// when the entry's CRC matched. A failure in between leaves the entry unverified.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual bool wants(size_t entry) = 0;
    virtual void begin(size_t entry) = 0;
    virtual void data(size_t entry, std::span<const uint8_t> bytes) = 0;
    virtual void verified(size_t entry) = 0;
};

// Answers false to stop the work (ErrorCode::cancelled). Amounts are unpacked bytes.
using ProgressFunction = std::function<bool(const std::u16string& entry, uint64_t done, uint64_t total)>;

class ArchiveReader {
public:
    ArchiveReader(std::unique_ptr<ArchiveInput> input, PasswordProvider password, DecodeLimits limits = {});

    const Database& database() const { return m_db; }
    // The entries of a folder in their order inside it.
    const std::vector<size_t>& folder_entries(uint32_t folder) const { return m_folder_entries[folder]; }

    // Decodes one folder and hands its entries to the sink.
    void read_folder(uint32_t folder, EntrySink& sink, const std::function<bool(uint64_t)>& on_bytes = {});

    // Whole unpacked total of all entries (progress totals).
    uint64_t total_size() const;

private:
    std::vector<std::unique_ptr<ByteSource>> packed_streams(const Database& db, const Folder& folder);
    std::vector<uint8_t> decode_header_stream(const Database& db);

    std::unique_ptr<ArchiveInput> m_input;
    KeySource m_keys;
    DecodeLimits m_limits;
    Database m_db;
    std::vector<std::vector<size_t>> m_folder_entries;
};

// Reports a damaged stream of encrypted data as a probable wrong password.
[[noreturn]] void rethrow_for_encrypted(const ArchiveError& e, bool encrypted);

}  // namespace kv::archive
