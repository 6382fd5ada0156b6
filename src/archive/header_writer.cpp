/*
 * Serializes a Database into the header grammar that header_reader parses. encode_header emits the
 * full header with streams info and files info. encode_header_locator emits only the streams info
 * of an encoded header. Numbers use write_number's variable-length form, and optional data use a
 * defined-flag scheme. Counts the reader derives itself are left out: bind pairs, a lone packed
 * stream and each folder's last substream size.
 */
#include "archive/archive_writer.h"
#include "archive/header_reader.h"

namespace kv::archive {
namespace {

void put_le(std::vector<uint8_t>& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Bits go most significant first, and a partial last byte is padded with zero bits; for example,
// 10 bits take two bytes.
void write_bits(std::vector<uint8_t>& out, const std::vector<bool>& bits) {
    uint8_t b = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) b |= uint8_t(0x80 >> (i % 8));
        if (i % 8 == 7) {
            out.push_back(b);
            b = 0;
        }
    }
    if (bits.size() % 8) out.push_back(b);
}

// "All defined" flag or a bit vector, as digests and optional file properties use.
void write_defined(std::vector<uint8_t>& out, const std::vector<bool>& defined) {
    // An empty vector counts as all defined, so only the flag 1 is written.
    bool all = std::find(defined.begin(), defined.end(), false) == defined.end();
    out.push_back(all ? 1 : 0);
    if (!all) write_bits(out, defined);
}

void write_coder(std::vector<uint8_t>& out, const Coder& c) {
    bool complex = c.num_in != 1 || c.num_out != 1;
    // The reader takes the id length from the low four bits. Stream counts are written only when
    // they differ from one input and one output.
    out.push_back(uint8_t(c.method.size() | (complex ? 0x10 : 0) | (c.properties.empty() ? 0 : 0x20)));
    out.insert(out.end(), c.method.begin(), c.method.end());
    if (complex) {
        write_number(out, c.num_in);
        write_number(out, c.num_out);
    }
    if (!c.properties.empty()) {
        write_number(out, c.properties.size());
        out.insert(out.end(), c.properties.begin(), c.properties.end());
    }
}

void write_folder(std::vector<uint8_t>& out, const Folder& f) {
    write_number(out, f.coders.size());
    for (auto& c : f.coders) write_coder(out, c);
    for (auto& b : f.bind_pairs) {
        write_number(out, b.in_index);
        write_number(out, b.out_index);
    }
    // The bind pair count and a single packed stream are not written, because the reader derives
    // both from the coders' stream totals.
    if (f.packed_streams.size() > 1)
        for (uint32_t p : f.packed_streams) write_number(out, p);
}

void write_streams_info(std::vector<uint8_t>& out, const Database& db, bool with_substreams) {
    out.push_back(property::pack_info);
    write_number(out, db.pack_pos);
    write_number(out, db.pack_sizes.size());
    out.push_back(property::size);
    for (uint64_t s : db.pack_sizes) write_number(out, s);
    out.push_back(property::end);

    out.push_back(property::unpack_info);
    out.push_back(property::folder);
    write_number(out, db.folders.size());
    out.push_back(0);
    for (auto& f : db.folders) write_folder(out, f);
    out.push_back(property::coders_unpack_size);
    for (auto& f : db.folders)
        for (uint64_t s : f.unpack_sizes) write_number(out, s);
    std::vector<bool> folder_crcs;
    for (auto& f : db.folders) folder_crcs.push_back(f.crc.has_value());
    if (std::find(folder_crcs.begin(), folder_crcs.end(), true) != folder_crcs.end()) {
        out.push_back(property::crc);
        write_defined(out, folder_crcs);
        for (auto& f : db.folders)
            if (f.crc) put_le(out, *f.crc, 4);
    }
    out.push_back(property::end);

    if (with_substreams) {
        out.push_back(property::substreams_info);
        out.push_back(property::num_unpack_stream);
        for (auto& f : db.folders) write_number(out, f.num_substreams);
        out.push_back(property::size);
        // Entries with data must be in the same order as the folders' substreams. Their number
        // must equal the sum of num_substreams, since streams is indexed by one counter running
        // across folders.
        std::vector<const Entry*> streams;
        for (auto& e : db.entries)
            if (e.has_stream) streams.push_back(&e);
        size_t next = 0;
        for (auto& f : db.folders) {
            for (uint64_t i = 0; i < f.num_substreams; ++i, ++next)
                if (i + 1 < f.num_substreams) write_number(out, streams[next]->size);
        }
        std::vector<bool> defined;
        for (auto* e : streams) defined.push_back(e->crc.has_value());
        out.push_back(property::crc);
        write_defined(out, defined);
        for (auto* e : streams)
            if (e->crc) put_le(out, *e->crc, 4);
        out.push_back(property::end);
    }
    out.push_back(property::end);
}

void write_property(std::vector<uint8_t>& out, uint8_t id, const std::vector<uint8_t>& data) {
    out.push_back(id);
    write_number(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

void write_files_info(std::vector<uint8_t>& out, const std::vector<Entry>& entries) {
    out.push_back(property::files_info);
    write_number(out, entries.size());
    std::vector<bool> empty_stream, empty_file;
    for (auto& e : entries) {
        empty_stream.push_back(!e.has_stream);
        if (!e.has_stream) empty_file.push_back(!e.is_directory);
    }
    std::vector<uint8_t> data;
    // The empty-stream vector is written only if some entry has no data. The empty-file vector is
    // written only if one of those entries is a file rather than a directory.
    if (!empty_file.empty()) {
        write_bits(data, empty_stream);
        write_property(out, property::empty_stream, data);
        if (std::find(empty_file.begin(), empty_file.end(), true) != empty_file.end()) {
            data.clear();
            write_bits(data, empty_file);
            write_property(out, property::empty_file, data);
        }
    }
    // The leading zero is the external flag; each name then follows as UTF-16LE with a zero
    // terminator.
    data.assign(1, 0);
    for (auto& e : entries) {
        for (char16_t c : e.name) put_le(data, c, 2);
        put_le(data, 0, 2);
    }
    write_property(out, property::name, data);

    // A property that no entry defines is omitted. Otherwise, it holds the defined flags, a zero
    // external byte, then `width` bytes for each defined value.
    auto optional_field = [&](uint8_t id, auto member, int width) {
        std::vector<bool> defined;
        for (auto& e : entries) defined.push_back((e.*member).has_value());
        if (std::find(defined.begin(), defined.end(), true) == defined.end()) return;
        data.clear();
        write_defined(data, defined);
        data.push_back(0);
        for (auto& e : entries)
            if ((e.*member)) put_le(data, *(e.*member), width);
        write_property(out, id, data);
    };
    optional_field(property::mtime, &Entry::mtime, 8);
    optional_field(property::attributes, &Entry::attributes, 4);
    out.push_back(property::end);
}

}  // namespace

void write_number(std::vector<uint8_t>& out, uint64_t value) {
    // n extra bytes carry 7n + 7 bits; the first byte starts with n one bits.
    int n = 0;
    while (n < 8 && value >= (uint64_t(1) << (7 * n + 7))) ++n;
    // For example, 300 needs 9 bits, so n is 1. The first byte is 0x80 with 300 >> 8 = 1 in its
    // low bits, giving 0x81, then one byte 0x2C follows. When n reaches 8, the first byte is 0xFF
    // and all eight bytes follow.
    uint8_t first = uint8_t(0xFF00 >> n);
    if (n < 8) first |= uint8_t(value >> (8 * n));
    out.push_back(first);
    put_le(out, value, n);
}

std::vector<uint8_t> encode_header(const Database& db) {
    std::vector<uint8_t> out{property::header};
    // Main streams are written only when there are folders, and files info only when there are
    // entries.
    if (!db.folders.empty()) {
        out.push_back(property::main_streams);
        write_streams_info(out, db, true);
    }
    if (!db.entries.empty()) write_files_info(out, db.entries);
    out.push_back(property::end);
    return out;
}

// The streams info of an encoded header (no files, no substreams).
std::vector<uint8_t> encode_header_locator(const Database& db) {
    std::vector<uint8_t> out{property::encoded_header};
    write_streams_info(out, db, false);
    return out;
}

}  // namespace kv::archive
