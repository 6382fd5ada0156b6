/*
 * Opens a 7z archive by reading the fixed signature header, checking the header block it points
 * at, and unwrapping encoded headers (compressed or encrypted) until a plain database remains. The
 * constructor then indexes each folder's entries, which read_folder uses to hand entries to a sink
 * while it decodes the folder's single unpacked stream. Packed streams are InputSlice views of the
 * input, made after range checks. Errors inside encrypted folders are reported as a wrong
 * password.
 */
#include "archive/archive_reader.h"

#include "archive/archive_error.h"
#include "archive/crc32.h"
#include "archive/header_reader.h"
#include "base/text.h"

namespace kv::archive {
namespace {

// The number of encoded-header layers unwrapped before the header counts as damaged.
constexpr int k_max_header_nesting = 4;
constexpr size_t k_chunk = 1 << 20;

}  // namespace

void rethrow_for_encrypted(const ArchiveError& e, bool encrypted) {
    // Only damaged and checksum errors are remapped; others, such as a missing password, pass
    // through unchanged.
    if (encrypted && (e.code() == ErrorCode::damaged || e.code() == ErrorCode::checksum_mismatch))
        fail(ErrorCode::wrong_password, "wrong password (or the encrypted data are damaged)");
    throw e;
}

ArchiveReader::ArchiveReader(std::unique_ptr<ArchiveInput> input, PasswordProvider password, DecodeLimits limits)
    : m_input(std::move(input)), m_keys(std::move(password)), m_limits(limits) {
    std::vector<uint8_t> start(k_signature_header_size);
    if (m_input->size() < start.size()) fail(ErrorCode::not_an_archive, "not a 7z archive (too short)");
    m_input->read_at(0, start);
    SignatureHeader sig = parse_signature_header(start);
    uint64_t body = m_input->size() - k_signature_header_size;
    // Compared against the body size without adding, so large offsets cannot overflow; a header
    // past the end of a .001 file points to a split archive.
    if (sig.next_header_offset > body || sig.next_header_size > body - sig.next_header_offset) {
        if (m_input->named_as_first_volume())
            fail(ErrorCode::unsupported, "multi-volume archives are not supported: join the volumes into one file first");
        fail(ErrorCode::damaged, "the archive is truncated (its header lies past the end)");
    }
    // A zero-size next header leaves the database and the folder index empty.
    if (sig.next_header_size == 0) return;  // an empty archive
    std::vector<uint8_t> header(size_t(sig.next_header_size));
    m_input->read_at(k_signature_header_size + sig.next_header_offset, header);
    if (crc32(header) != sig.next_header_crc) fail(ErrorCode::damaged, "the archive header is damaged (CRC mismatch)");

    bool encrypted = false;
    // Each pass either yields the plain database or decodes the first folder's stream into the
    // next header bytes; encoded blocks at nesting 0 to 3 are decoded, and a fifth fails.
    for (int nesting = 0;; ++nesting) {
        HeaderBlock block = parse_header_block(header);
        if (!block.encoded) {
            m_db = std::move(block.database);
            break;
        }
        if (nesting == k_max_header_nesting) fail(ErrorCode::damaged, "the archive header is nested too deeply");
        encrypted |= !block.database.folders.empty() && block.database.folders[0].is_encrypted();
        header = decode_header_stream(block.database);
    }
    m_db.header_encrypted = encrypted;
    m_folder_entries.resize(m_db.folders.size());
    // Entries are appended in index order, and read_folder takes this order as the order of their
    // bytes in the folder's unpacked stream.
    for (size_t i = 0; i < m_db.entries.size(); ++i)
        if (m_db.entries[i].folder) m_folder_entries[*m_db.entries[i].folder].push_back(i);
}

std::vector<std::unique_ptr<ByteSource>> ArchiveReader::packed_streams(const Database& db, const Folder& folder) {
    std::vector<std::unique_ptr<ByteSource>> packed;
    for (size_t i = 0; i < folder.packed_streams.size(); ++i) {
        size_t index = size_t(folder.first_pack_stream) + i;
        // Pack offsets count from the end of the signature header, so its size is added.
        uint64_t offset = k_signature_header_size + db.pack_offsets.at(index), size = db.pack_sizes.at(index);
        if (offset > m_input->size() || size > m_input->size() - offset)
            fail(ErrorCode::damaged, "the archive is truncated (packed data lie past the end)");
        packed.push_back(std::make_unique<InputSlice>(*m_input, offset, size));
    }
    return packed;
}

std::vector<uint8_t> ArchiveReader::decode_header_stream(const Database& db) {
    if (db.folders.empty()) fail(ErrorCode::damaged, "the encoded header has no data");
    const Folder& folder = db.folders[0];
    try {
        auto source = open_folder(folder, packed_streams(db, folder), m_keys, m_limits);
        uint64_t size = folder.unpack_size();
        // Checked before reading, so the header buffer never grows past max_buffered.
        if (size > m_limits.max_buffered) fail(ErrorCode::damaged, "the archive header claims an impossible size");
        std::vector<uint8_t> header = read_all(*source, size);
        if (header.size() != size) fail(ErrorCode::damaged, "the encoded header is truncated");
        if (folder.crc && crc32(header) != *folder.crc)
            fail(ErrorCode::checksum_mismatch, "the archive header is damaged (CRC mismatch)");
        return header;
    } catch (const ArchiveError& e) {
        rethrow_for_encrypted(e, folder.is_encrypted());
    }
}

uint64_t ArchiveReader::total_size() const {
    uint64_t total = 0;
    for (auto& e : m_db.entries) total += e.size;
    return total;
}

void ArchiveReader::read_folder(uint32_t index, EntrySink& sink, const std::function<bool(uint64_t)>& on_bytes) {
    const Folder& folder = m_db.folders.at(index);
    try {
        auto source = open_folder(folder, packed_streams(m_db, folder), m_keys, m_limits);
        std::vector<uint8_t> buffer(k_chunk);
        uint32_t folder_crc = 0;
        // Entries are read one after another from the single stream; an unwanted entry's bytes are
        // still read and checksummed to reach the next one.
        for (size_t entry : m_folder_entries[index]) {
            const Entry& e = m_db.entries[entry];
            bool wanted = sink.wants(entry);
            if (wanted) sink.begin(entry);
            uint32_t crc = 0;
            for (uint64_t left = e.size; left > 0;) {
                size_t want = size_t(std::min<uint64_t>(left, buffer.size()));
                size_t got = source->read(std::span(buffer).first(want));
                // A zero read means the source ran out before the entry's declared size.
                if (got == 0) fail(ErrorCode::damaged, "the archive's data end too early");
                auto piece = std::span<const uint8_t>(buffer).first(got);
                crc = crc32_update(crc, piece);
                if (folder.crc) folder_crc = crc32_update(folder_crc, piece);
                if (wanted) sink.data(entry, piece);
                left -= got;
                if (on_bytes && !on_bytes(got)) fail(ErrorCode::cancelled, "cancelled");
            }
            // The CRC is checked only after all of the entry's bytes, so verified() follows only a
            // match, and a mismatch aborts the rest of the folder.
            if (e.crc && crc != *e.crc)
                fail(ErrorCode::checksum_mismatch, "CRC mismatch in '" + to_utf8(e.name) + "'");
            if (wanted) sink.verified(entry);
        }
        // The folder CRC is compared only for folders of more than one entry, where it covers all
        // their bytes together.
        if (folder.crc && m_folder_entries[index].size() > 1 && folder_crc != *folder.crc)
            fail(ErrorCode::checksum_mismatch, "CRC mismatch in a solid block");
    } catch (const ArchiveError& e) {
        // Cancellation is rethrown as it is, so it is never reported as a wrong password.
        if (e.code() == ErrorCode::cancelled) throw;
        rethrow_for_encrypted(e, folder.is_encrypted());
    }
}

}  // namespace kv::archive
