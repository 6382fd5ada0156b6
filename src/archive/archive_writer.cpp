/*
 * Writes a 7z archive in one pass: a zeroed placeholder for the signature header, then each
 * folder's packed bytes as they are added, then the header, and last the real signature header
 * written back at offset 0. New data go through pack, which chains BCJ x86, LZMA2 or copy, and AES
 * coders. Copied folders keep their packed bytes and coder records. finish lays out pack offsets
 * and encodes the header, packing it too when a password or level is set.
 */
#include "archive/archive_writer.h"

#include <cstring>

#include "archive/aes_coder.h"
#include "archive/archive_error.h"
#include "archive/bcj_x86.h"
#include "archive/crc32.h"
#include "archive/header_reader.h"
#include "archive/lzma2_encoder.h"
#include "base/files.h"

namespace kv::archive {
namespace {

void put_le(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Coders in decoding order: each coder's input is the next one's output.
Folder chain(const std::vector<std::pair<Coder, uint64_t>>& stages) {
    // Stage i's input is bound to stage i+1's output, and the last stage's input reads the packed
    // stream; e.g. BCJ, LZMA2, AES gives pairs (0,1) and (1,2) with packed input 2, leaving output
    // 0 as the result.
    Folder f;
    for (size_t i = 0; i < stages.size(); ++i) {
        f.coders.push_back(stages[i].first);
        f.unpack_sizes.push_back(stages[i].second);
        if (i + 1 < stages.size()) f.bind_pairs.push_back({uint32_t(i), uint32_t(i + 1)});
    }
    f.packed_streams.push_back(uint32_t(stages.size() - 1));
    return f;
}

}  // namespace

ArchiveWriter::ArchiveWriter(const std::u16string& path, const WriteOptions& options) : m_path(path), m_options(options) {
    m_file = open_file(path, "wb");
    if (!m_file) fail(ErrorCode::write_failed, "cannot create '" + path_text(path) + "': " + errno_text());
    // Zeros reserve room for the signature header, which finish() fills in once the header's place
    // and CRC are known.
    uint8_t placeholder[k_signature_header_size] = {};
    if (std::fwrite(placeholder, 1, sizeof placeholder, m_file) != sizeof placeholder)
        fail(ErrorCode::write_failed, "cannot write '" + path_text(path) + "'");
}

ArchiveWriter::~ArchiveWriter() {
    if (m_file) std::fclose(m_file);
    // An unfinished archive, including one whose finish() threw, is deleted.
    if (!m_finished) {
        (void)remove_path(m_path);
    }
}

void ArchiveWriter::write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        fail(ErrorCode::write_failed, "cannot write '" + path_text(m_path) + "': " + errno_text());
    m_written += bytes.size();
}

const crypto::AesKey& ArchiveWriter::key() {
    // Derived once from default properties with no salt and reused for every encrypted folder;
    // each folder still gets its own IV from new_aes_properties().
    if (!m_key) m_key = derive_aes_key(*m_options.password, AesProperties{});
    return *m_key;
}

ArchiveWriter::Packed ArchiveWriter::pack(std::vector<uint8_t> data, bool executable, bool compress) {
    std::vector<std::pair<Coder, uint64_t>> stages;
    const uint64_t size = data.size();
    Packed result;
    if (compress && m_options.level > 0) {
        if (executable) {
            // The x86 filter runs before LZMA2, so in decoding order it is the first coder, whose
            // output is the folder's result, and it keeps the full size.
            bcj_x86_encode(data);
            stages.push_back({Coder{method::bcj_x86, {}}, size});
        }
        Lzma2EncoderOptions lzma;
        lzma.level = m_options.level;
        Lzma2Encoder encoder(lzma, size);
        encoder.write(data, result.bytes);
        encoder.finish(result.bytes);
        stages.push_back({Coder{method::lzma2, {encoder.dictionary_property()}}, size});
    } else {
        result.bytes = std::move(data);
        stages.push_back({Coder{method::copy, {}}, size});
    }
    if (m_options.password) {
        AesProperties props = new_aes_properties();
        uint64_t plain = result.bytes.size();
        // CBC needs whole 16-byte blocks, so the bytes are zero-padded; e.g. 33 bytes become 48,
        // while the AES stage records 33 as its output size.
        result.bytes.resize((result.bytes.size() + 15) / 16 * 16, 0);
        crypto::aes256_cbc_encrypt(key(), props.iv, result.bytes);
        // A lone copy coder adds nothing once AES is present, so the folder becomes a single AES
        // coder.
        if (stages.size() == 1 && stages[0].first.method == method::copy) stages.clear();
        stages.push_back({Coder{method::aes, write_aes_properties(props)}, plain});
    }
    result.folder = chain(stages);
    return result;
}

void ArchiveWriter::add_folder_record(Folder folder, std::vector<uint64_t> pack_sizes, std::vector<Entry> entries) {
    // The folder's packed streams are the next entries of pack_sizes, because folders are recorded
    // in the order their bytes are written.
    folder.first_pack_stream = uint32_t(m_db.pack_sizes.size());
    folder.num_substreams = entries.size();
    folder.crc.reset();  // every entry carries its own CRC
    m_db.pack_sizes.insert(m_db.pack_sizes.end(), pack_sizes.begin(), pack_sizes.end());
    m_db.folders.push_back(std::move(folder));
    for (auto& e : entries) {
        e.has_stream = true;
        e.folder = uint32_t(m_db.folders.size() - 1);
        m_db.entries.push_back(std::move(e));
    }
}

void ArchiveWriter::add_block(std::vector<Entry> entries, std::vector<uint8_t> data, bool executable) {
    uint64_t offset = 0;
    for (auto& e : entries) {
        // CRCs are taken from the plain bytes, before pack() filters, compresses or encrypts them.
        e.crc = crc32(std::span(data).subspan(size_t(offset), size_t(e.size)));
        offset += e.size;
    }
    Packed packed = pack(std::move(data), executable, true);
    write(packed.bytes);
    add_folder_record(std::move(packed.folder), {packed.bytes.size()}, std::move(entries));
}

void ArchiveWriter::copy_folder(ArchiveInput& input, const Database& db, uint32_t index, std::vector<Entry> entries) {
    const Folder& folder = db.folders.at(index);
    std::vector<uint64_t> sizes;
    std::vector<uint8_t> buffer(1 << 20);
    for (size_t i = 0; i < folder.packed_streams.size(); ++i) {
        uint32_t stream = folder.first_pack_stream + uint32_t(i);
        uint64_t offset = k_signature_header_size + db.pack_offsets.at(stream), left = db.pack_sizes.at(stream);
        sizes.push_back(left);
        while (left > 0) {
            size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
            input.read_at(offset, std::span(buffer).first(n));
            write(std::span(buffer).first(n));
            offset += n;
            left -= n;
        }
    }
    add_folder_record(folder, std::move(sizes), std::move(entries));
}

void ArchiveWriter::add_empty(Entry entry) {
    entry.has_stream = false;
    entry.folder.reset();
    entry.size = 0;
    entry.crc.reset();
    m_empties.push_back(std::move(entry));
}

void ArchiveWriter::finish() {
    // Entries without data go after all entries with data, so the final entry order can differ
    // from the order of the add calls.
    for (auto& e : m_empties) m_db.entries.push_back(e);
    uint64_t offset = 0;
    m_db.pack_offsets.clear();
    // A running sum, because packed streams were written back to back after the placeholder; e.g.
    // sizes 10 and 7 give offsets 0 and 10.
    for (uint64_t s : m_db.pack_sizes) {
        m_db.pack_offsets.push_back(offset);
        offset += s;
    }
    std::vector<uint8_t> header;
    if (!m_db.entries.empty()) header = encode_header(m_db);  // an empty archive has no header at all
    if (!header.empty() && (m_options.password || m_options.level > 0)) {
        // The header itself is packed like data (compressed, and encrypted with a password).
        uint32_t header_crc = crc32(header);
        uint64_t header_size = header.size();
        Packed packed = pack(std::move(header), false, true);
        Database locator;
        locator.pack_pos = m_written;
        locator.pack_sizes.push_back(packed.bytes.size());
        packed.folder.crc = header_crc;
        // The reader takes the header size from output 0 and checks the decoded header against
        // this CRC.
        packed.folder.unpack_sizes.at(0) = header_size;
        locator.folders.push_back(std::move(packed.folder));
        write(packed.bytes);
        header = encode_header_locator(locator);
    }
    uint64_t header_offset = m_written;
    write(header);
    uint8_t start[k_signature_header_size] = {};
    std::memcpy(start, k_signature, 6);
    start[7] = 4;
    // After the 6-byte signature, a start CRC at offset 8 covers bytes 12 to 31, which hold the
    // header's offset, size and CRC at 12, 20 and 28.
    put_le(start + 12, header_offset, 8);
    put_le(start + 20, header.size(), 8);
    put_le(start + 28, crc32(header), 4);
    put_le(start + 8, crc32(std::span<const uint8_t>(start + 12, 20)), 4);
    if (!seek_file(m_file, 0) || std::fwrite(start, 1, sizeof start, m_file) != sizeof start ||
        std::fflush(m_file) != 0)
        fail(ErrorCode::write_failed, "cannot write '" + path_text(m_path) + "'");
    // fclose can report a delayed write error, so its result is checked; m_file is cleared first
    // so that the destructor does not close it again.
    bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed) fail(ErrorCode::write_failed, "cannot write '" + path_text(m_path) + "'");
    m_finished = true;
}

}  // namespace kv::archive
