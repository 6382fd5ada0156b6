/*
 * Parses the 7z header grammar from bytes already in memory into a Database. A Cursor reads the
 * primitives and rejects any read past its span. The read_* functions follow the grammar's
 * nesting: streams info (pack sizes, folders with their coder graphs, substream sizes and CRCs) is
 * parsed first. Files info then assigns each file with data its folder, offset, size and CRC from
 * the flattened substreams. Counts are checked against the bytes left before vectors are sized,
 * and any inconsistency ends in fail with damaged or unsupported.
 */
#include "archive/header_reader.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_error.h"
#include "archive/crc32.h"

namespace kv::archive {
namespace {

constexpr uint32_t k_max_coders = 64;
constexpr uint32_t k_max_coder_streams = 64;

[[noreturn]] void damaged(const std::string& what) { fail(ErrorCode::damaged, "the archive header is damaged: " + what); }

// Little-endian value of n bytes, n at most 8; for example, bytes 34 12 with n of 2 give 0x1234.
uint64_t le(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Reads the header grammar's primitives from a byte span, refusing to run past its end.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : m_data(data) {}

    size_t left() const { return m_data.size() - m_pos; }
    uint8_t byte() {
        if (m_pos >= m_data.size()) damaged("unexpected end");
        return m_data[m_pos++];
    }
    std::span<const uint8_t> bytes(uint64_t n) {
        if (n > left()) damaged("a field runs past the end");
        auto s = m_data.subspan(m_pos, size_t(n));
        m_pos += size_t(n);
        return s;
    }
    uint32_t u32() { return uint32_t(le(bytes(4).data(), 4)); }
    uint64_t u64() { return le(bytes(8).data(), 8); }
    // The variable-length NUMBER: the count of leading one bits in the first byte says how
    // many little-endian bytes follow; the first byte's remaining bits are the top.
    uint64_t number() {
        // For example, for 0x81 0x2C, bit 0x80 is set, so 0x2C becomes the low byte. Bit 0x40 is
        // clear, so the first byte's remaining six bits, which equal 1, become bits 8 and up,
        // giving 300. A first byte of 0xFF reads eight full bytes.
        uint8_t first = byte();
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            uint8_t mask = uint8_t(0x80 >> i);
            if ((first & mask) == 0) return value | (uint64_t(first & (mask - 1)) << (8 * i));
            value |= uint64_t(byte()) << (8 * i);
        }
        return value;
    }
    // A count of items that each take at least `bits_each` bits of the remaining header.
    size_t count(uint64_t bits_each = 8) {
        uint64_t n = number();
        // Bounds a count before anything is sized from it. With 10 bytes left and 8 bits each, at
        // most 11 items pass, so a huge count in a small header cannot cause a large allocation.
        if (n > uint64_t(left()) * 8 / bits_each + 1) damaged("a count exceeds the header size");
        return size_t(n);
    }
    std::vector<bool> bits(size_t n) {
        std::vector<bool> v(n);
        auto raw = bytes((uint64_t(n) + 7) / 8);
        // Bits are packed most significant first, so item 0 is bit 7 of the first byte.
        for (size_t i = 0; i < n; ++i) v[i] = (raw[i / 8] >> (7 - i % 8)) & 1;
        return v;
    }
    std::vector<bool> optional_bits(size_t n) {
        // A nonzero byte means every item is defined and no bit vector follows.
        if (byte() != 0) return std::vector<bool>(n, true);
        return bits(n);
    }
    void expect(uint8_t id, const char* what) {
        if (number() != id) damaged(std::string("expected ") + what);
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

std::vector<std::optional<uint32_t>> read_digests(Cursor& c, size_t n) {
    auto defined = c.optional_bits(n);
    std::vector<std::optional<uint32_t>> crcs(n);
    for (size_t i = 0; i < n; ++i)
        if (defined[i]) crcs[i] = c.u32();
    return crcs;
}

void read_pack_info(Cursor& c, Database& db) {
    db.pack_pos = c.number();
    size_t n = c.count();
    for (;;) {
        uint64_t id = c.number();
        if (id == property::end) break;
        if (id == property::size) {
            db.pack_sizes.resize(n);
            for (auto& s : db.pack_sizes) s = c.number();
        } else if (id == property::crc) {
            // The pack stream CRCs are read only to move past them and are not kept.
            read_digests(c, n);
        } else {
            damaged("unknown field in pack info");
        }
    }
    if (db.pack_sizes.size() != n) damaged("pack sizes missing");
    // Offsets accumulate from pack_pos. Capping each size and offset at 2^62 keeps the running sum
    // within 64 bits.
    uint64_t offset = db.pack_pos;
    for (uint64_t s : db.pack_sizes) {
        db.pack_offsets.push_back(offset);
        if (s > (uint64_t(1) << 62) || offset > (uint64_t(1) << 62)) damaged("pack size out of range");
        offset += s;
    }
}

Coder read_coder(Cursor& c) {
    uint8_t flags = c.byte();
    // The low four bits give the id length, 0x10 means explicit stream counts follow, and 0x20
    // means a properties block follows.
    if (flags & 0x80) fail(ErrorCode::unsupported, "alternative coder methods are not supported");
    Coder coder;
    auto id = c.bytes(flags & 0x0F);
    coder.method.assign(id.begin(), id.end());
    if (flags & 0x10) {
        uint64_t num_in = c.number(), num_out = c.number();
        // Only single-output coders with 1 to 64 inputs are accepted. Without flag 0x10, the coder
        // keeps Coder's default counts.
        if (num_in == 0 || num_in > k_max_coder_streams || num_out != 1) damaged("unsupported coder stream counts");
        coder.num_in = uint32_t(num_in);
        coder.num_out = uint32_t(num_out);
    }
    if (flags & 0x20) {
        auto props = c.bytes(c.number());
        coder.properties.assign(props.begin(), props.end());
    }
    return coder;
}

Folder read_folder(Cursor& c) {
    Folder f;
    uint64_t num_coders = c.number();
    if (num_coders == 0 || num_coders > k_max_coders) damaged("bad coder count");
    for (uint64_t i = 0; i < num_coders; ++i) f.coders.push_back(read_coder(c));
    uint32_t total_in = f.total_in(), total_out = f.total_out();
    if (total_in > k_max_coder_streams) damaged("too many coder streams");
    // A folder has one fewer bind pair than outputs, leaving one unbound output as its result.
    // Ranges are checked here so later lookups by index stay in bounds.
    for (uint32_t i = 0; i + 1 < total_out; ++i) {
        uint64_t in_index = c.number(), out_index = c.number();
        if (in_index >= total_in || out_index >= total_out) damaged("bind pair out of range");
        f.bind_pairs.push_back(BindPair{uint32_t(in_index), uint32_t(out_index)});
    }
    // Every input is either bound or packed, so the packed count is total_in minus bind pairs;
    // this check also keeps that subtraction from wrapping. For example, a single LZMA coder has 1
    // input and no bind pairs, so its one packed stream is inferred, not stored. A four-input BCJ2
    // coder fed by three LZMA coders has 7 inputs and 3 bind pairs, so its 4 packed indices are
    // listed.
    if (total_in < f.bind_pairs.size() + 1) damaged("no packed stream in a folder");
    size_t num_packed = total_in - f.bind_pairs.size();
    auto is_bound = [&](uint32_t in) {
        return std::any_of(f.bind_pairs.begin(), f.bind_pairs.end(), [&](const BindPair& b) { return b.in_index == in; });
    };
    if (num_packed == 1) {
        for (uint32_t i = 0; i < total_in; ++i)
            if (!is_bound(i)) f.packed_streams.push_back(i);
        if (f.packed_streams.size() != 1) damaged("inconsistent bind pairs");
    } else {
        for (size_t i = 0; i < num_packed; ++i) {
            uint64_t index = c.number();
            if (index >= total_in || is_bound(uint32_t(index))) damaged("packed stream index out of range");
            f.packed_streams.push_back(uint32_t(index));
        }
    }
    if (!f.main_out()) damaged("a folder has no output");
    return f;
}

void read_unpack_info(Cursor& c, Database& db) {
    c.expect(property::folder, "folders");
    // A folder takes at least two bytes, its coder count and one coder's flags, hence 16 bits per
    // item.
    size_t n = c.count(16);
    if (c.byte() != 0) fail(ErrorCode::unsupported, "external folder records are not supported");
    uint32_t pack_index = 0;
    for (size_t i = 0; i < n; ++i) {
        Folder f = read_folder(c);
        // Folders consume packed streams in order, so each one's first index is the running total
        // of those before it.
        f.first_pack_stream = pack_index;
        pack_index += uint32_t(f.packed_streams.size());
        db.folders.push_back(std::move(f));
    }
    if (pack_index > db.pack_sizes.size()) damaged("folders use more packed streams than there are");
    c.expect(property::coders_unpack_size, "unpack sizes");
    // Unpack sizes follow all the folders, one per coder output, in folder order.
    for (auto& f : db.folders) {
        f.unpack_sizes.resize(f.total_out());
        for (auto& s : f.unpack_sizes) s = c.number();
    }
    for (;;) {
        uint64_t id = c.number();
        if (id == property::end) break;
        if (id != property::crc) damaged("unknown field in unpack info");
        auto crcs = read_digests(c, n);
        for (size_t i = 0; i < n; ++i) db.folders[i].crc = crcs[i];
    }
}

// Substream sizes and CRCs, flattened in folder order.
struct Substreams {
    std::vector<uint64_t> sizes;
    std::vector<std::optional<uint32_t>> crcs;
};

Substreams read_substreams_info(Cursor& c, Database& db) {
    uint64_t id = c.number();
    if (id == property::num_unpack_stream) {
        // Without this field, each folder keeps the substream count a Folder starts with.
        for (auto& f : db.folders) f.num_substreams = c.count(1);
        id = c.number();
    }
    Substreams s;
    for (auto& f : db.folders) {
        if (f.num_substreams == 0) continue;
        uint64_t sum = 0;
        if (id == property::size) {
            // Only the first num_substreams - 1 sizes are stored, and the last is the remainder.
            // For example, a 100-byte folder with three substreams and stored sizes 30 and 50 gets
            // 20. Comparing each size against what remains avoids overflowing the sum.
            for (uint64_t i = 0; i + 1 < f.num_substreams; ++i) {
                uint64_t size = c.number();
                if (size > f.unpack_size() - sum) damaged("substream sizes exceed the folder size");
                sum += size;
                s.sizes.push_back(size);
            }
        } else if (f.num_substreams > 1) {
            damaged("substream sizes missing");
        }
        s.sizes.push_back(f.unpack_size() - sum);
    }
    if (id == property::size) id = c.number();
    size_t unknown = 0;
    // A folder with one substream and its own CRC reuses that CRC, so the digest list covers only
    // the other streams. For example, such a folder followed by one with two substreams gives two
    // digests.
    for (auto& f : db.folders)
        if (!(f.num_substreams == 1 && f.crc)) unknown += size_t(f.num_substreams);
    std::vector<std::optional<uint32_t>> digests;
    while (id != property::end) {
        if (id != property::crc) damaged("unknown field in substream info");
        digests = read_digests(c, unknown);
        id = c.number();
    }
    size_t next = 0;
    for (auto& f : db.folders) {
        if (f.num_substreams == 1 && f.crc) {
            s.crcs.push_back(f.crc);
            continue;
        }
        for (uint64_t i = 0; i < f.num_substreams; ++i, ++next)
            s.crcs.push_back(next < digests.size() ? digests[next] : std::nullopt);
    }
    return s;
}

Substreams read_streams_info(Cursor& c, Database& db) {
    std::optional<Substreams> sub;
    for (;;) {
        uint64_t id = c.number();
        if (id == property::end) break;
        if (id == property::pack_info) {
            read_pack_info(c, db);
        } else if (id == property::unpack_info) {
            read_unpack_info(c, db);
        } else if (id == property::substreams_info) {
            sub = read_substreams_info(c, db);
        } else {
            damaged("unknown field in streams info");
        }
    }
    // Without substreams info, each folder is a single stream of its whole unpack size.
    if (!sub) {
        sub.emplace();
        for (auto& f : db.folders) {
            sub->sizes.push_back(f.unpack_size());
            sub->crcs.push_back(f.crc);
        }
    }
    return *sub;
}

std::vector<std::u16string> read_names(Cursor& c, size_t n) {
    if (c.byte() != 0) fail(ErrorCode::unsupported, "external name records are not supported");
    std::vector<std::u16string> names(n);
    for (auto& name : names) {
        for (;;) {
            auto unit = c.bytes(2);
            char16_t ch = char16_t(unit[0] | (unit[1] << 8));
            if (ch == 0) break;
            name.push_back(ch);
        }
    }
    // Names must fill their field exactly, so a wrong count of terminators is caught.
    if (c.left() != 0) damaged("names do not fill their field");
    return names;
}

template <typename T, typename Read>
std::vector<std::optional<T>> read_optional_values(Cursor& c, size_t n, Read read) {
    auto defined = c.optional_bits(n);
    if (c.byte() != 0) fail(ErrorCode::unsupported, "external records are not supported");
    std::vector<std::optional<T>> values(n);
    for (size_t i = 0; i < n; ++i)
        if (defined[i]) values[i] = read(c);
    return values;
}

void read_files_info(Cursor& c, Database& db, const Substreams& sub) {
    size_t n = c.count(1);
    db.entries.assign(n, Entry{});
    std::vector<bool> empty_stream(n, false), empty_file, anti;
    size_t num_empty = 0;
    for (;;) {
        uint64_t type = c.number();
        if (type == property::end) break;
        // Each property is read through its own Cursor over its declared size. An unknown property
        // is therefore skipped whole, and a malformed one cannot read into the next.
        Cursor field(c.bytes(c.number()));
        switch (type) {
        case property::empty_stream:
            // A new empty-stream vector resets empty_file and anti to all false, so those
            // properties take effect only when they come after it.
            empty_stream = field.bits(n);
            num_empty = size_t(std::count(empty_stream.begin(), empty_stream.end(), true));
            empty_file.assign(num_empty, false);
            anti.assign(num_empty, false);
            break;
        case property::empty_file: empty_file = field.bits(num_empty); break;
        case property::anti: anti = field.bits(num_empty); break;
        case property::name: {
            auto names = read_names(field, n);
            for (size_t i = 0; i < n; ++i) db.entries[i].name = std::move(names[i]);
            break;
        }
        case property::mtime:
        case property::ctime:
        case property::atime: {
            auto times = read_optional_values<uint64_t>(field, n, [](Cursor& f) { return f.u64(); });
            for (size_t i = 0; i < n; ++i)
                (type == property::mtime ? db.entries[i].mtime : type == property::ctime ? db.entries[i].ctime
                                                                                       : db.entries[i].atime) = times[i];
            break;
        }
        case property::attributes: {
            auto attrs = read_optional_values<uint32_t>(field, n, [](Cursor& f) { return f.u32(); });
            for (size_t i = 0; i < n; ++i) db.entries[i].attributes = attrs[i];
            break;
        }
        default: break;  // comments, start positions and padding carry nothing we use
        }
    }
    // Files with data take the flattened substreams in order, while empty_file and anti are
    // indexed by rank among empty entries. The loop below skips folders with no substreams and
    // resets the offset at each new folder. For example, with folders of 2 and 1 substreams, the
    // third file with data gets folder 1 at offset 0.
    size_t stream = 0, empty = 0, folder = 0;
    uint64_t in_folder = 0, offset = 0;
    for (size_t i = 0; i < n; ++i) {
        Entry& e = db.entries[i];
        if (empty_stream[i]) {
            e.is_directory = !empty_file[empty];
            e.is_anti = anti[empty];
            ++empty;
            continue;
        }
        while (folder < db.folders.size() && in_folder >= db.folders[folder].num_substreams) {
            ++folder;
            in_folder = 0;
            offset = 0;
        }
        if (folder >= db.folders.size() || stream >= sub.sizes.size()) damaged("more files than streams");
        e.has_stream = true;
        e.folder = uint32_t(folder);
        e.offset_in_folder = offset;
        e.size = sub.sizes[stream];
        e.crc = sub.crcs[stream];
        offset += e.size;
        ++in_folder;
        ++stream;
    }
    if (stream != sub.sizes.size()) damaged("streams without files");
}

}  // namespace

SignatureHeader parse_signature_header(std::span<const uint8_t> bytes) {
    // Byte 6 is the major version. Bytes 8 to 11 hold the CRC of bytes 12 to 31, which carry the
    // next header's offset, size and CRC.
    if (bytes.size() < k_signature_header_size || std::memcmp(bytes.data(), k_signature, 6) != 0)
        fail(ErrorCode::not_an_archive, "not a 7z archive (no signature)");
    if (bytes[6] != 0) fail(ErrorCode::unsupported, "unsupported 7z format version");
    if (crc32(bytes.subspan(12, 20)) != uint32_t(le(&bytes[8], 4)))
        fail(ErrorCode::damaged, "the archive's start header is damaged (CRC mismatch)");
    return SignatureHeader{le(&bytes[12], 8), le(&bytes[20], 8), uint32_t(le(&bytes[28], 4))};
}

HeaderBlock parse_header_block(std::span<const uint8_t> bytes) {
    Cursor c(bytes);
    HeaderBlock block;
    uint64_t id = c.number();
    // An encoded header holds only the streams info that locates the real, packed header.
    if (id == property::encoded_header) {
        block.encoded = true;
        read_streams_info(c, block.database);
        return block;
    }
    if (id != property::header) damaged("unknown header type");
    id = c.number();
    if (id == property::archive_properties) {
        for (uint64_t type = c.number(); type != property::end; type = c.number()) c.bytes(c.number());
        id = c.number();
    }
    if (id == property::additional_streams) {
        // Additional streams are parsed so the cursor moves past them, then dropped.
        Database ignored;
        read_streams_info(c, ignored);
        id = c.number();
    }
    Substreams sub;
    if (id == property::main_streams) {
        sub = read_streams_info(c, block.database);
        id = c.number();
    }
    if (id == property::files_info) {
        read_files_info(c, block.database, sub);
        id = c.number();
    } else if (!sub.sizes.empty()) {
        damaged("streams without file records");
    }
    if (id != property::end) damaged("header does not end properly");
    return block;
}

}  // namespace kv::archive
