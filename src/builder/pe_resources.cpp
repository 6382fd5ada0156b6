/*
 * Reads, rewrites and swaps the resource tree of a PE program image. read_headers locates the
 * optional header, data directories and section table. TreeReader flattens the three-level type,
 * name and language tree of a resource section into a sorted Resources list, and TreeWriter lays
 * such a list back out for a given RVA. replace_image_resources puts a new tree in place of the
 * old resource section, moves the sections behind it, which may hold only base relocations, and
 * refreshes the size fields and the checksum.
 */
#include "builder/pe_resources.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace kv::builder {

namespace {

// Byte sizes of a resource directory header, a directory entry and a data entry; each header keeps
// its entry counts at offsets 12 and 14.
constexpr size_t k_directory_header = 16;
constexpr size_t k_directory_entry = 8;
constexpr size_t k_data_entry = 16;
constexpr int k_resource_directory = 2;
constexpr int k_security_directory = 4;
constexpr int k_relocation_directory = 5;

// Little-endian reads that throw ImageError instead of reading past the span; put16 and put32
// below do no bounds check and depend on the caller's sizing.
uint16_t get16(std::span<const uint8_t> bytes, uint64_t at) {
    if (at + 2 > bytes.size()) throw ImageError("the data ends inside a field at offset " + std::to_string(at));
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t get32(std::span<const uint8_t> bytes, uint64_t at) {
    if (at + 4 > bytes.size()) throw ImageError("the data ends inside a field at offset " + std::to_string(at));
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
}

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value), bytes[at + 1] = uint8_t(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Rounds up to a multiple: align_up(0x1234, 0x200) is 0x1400, and an alignment of 0 leaves the
// value as it is.
uint64_t align_up(uint64_t value, uint64_t alignment) { return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment; }

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// ---- the resource tree ----

class TreeReader {
public:
    // Offsets inside the tree are relative to the span's start; section_rva is the address of that
    // start, used to turn data addresses into offsets.
    TreeReader(std::span<const uint8_t> section, uint32_t section_rva) : m_section(section), m_rva(section_rva) {}

    Resources read() {
        walk(0, 0, {});
        sort_resources(m_found);
        return std::move(m_found);
    }

private:
    // Each directory and data entry may be reached once, so a tree whose entries point back up or
    // share a subtree fails here instead of recursing without end or listing resources twice.
    void claim(uint32_t offset, const char* what) {
        if (!m_seen.insert(offset).second)
            throw ImageError(std::string("the resource tree reaches the ") + what + " at offset " + std::to_string(offset) +
                             " twice");
    }

    ResourceKey key_of(uint32_t field) {
        // High bit clear: an ID, which must fit in 16 bits. High bit set: the low 31 bits give the
        // section offset of a length-prefixed UTF-16 name, so a length of 3 spans 8 bytes.
        if (!(field & 0x80000000u)) {
            if (field > 0xFFFF) throw ImageError("a resource number " + std::to_string(field) + " is out of range");
            return {uint16_t(field), {}};
        }
        uint32_t at = field & 0x7FFFFFFFu;
        uint16_t length = get16(m_section, at);
        if (length == 0) throw ImageError("a resource name at offset " + std::to_string(at) + " is empty");
        if (uint64_t(at) + 2 + 2 * uint64_t(length) > m_section.size())
            throw ImageError("a resource name at offset " + std::to_string(at) + " runs past the section");
        std::u16string text(length, u'\0');
        for (uint16_t i = 0; i < length; ++i) text[i] = char16_t(get16(m_section, at + 2 + 2 * i));
        return {0, std::move(text)};
    }

    // Level 0 holds types, 1 names, 2 languages, whose entries point at the data.
    void walk(uint32_t offset, int level, Resource path) {
        claim(offset, "directory");
        // Named and numbered entries are counted separately in the header but follow it as one
        // run, so the two counts are added.
        uint32_t count = uint32_t(get16(m_section, offset + 12)) + get16(m_section, offset + 14);
        if (offset + k_directory_header + uint64_t(count) * k_directory_entry > m_section.size())
            throw ImageError("a resource directory at offset " + std::to_string(offset) + " runs past the section");
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t entry = offset + k_directory_header + uint64_t(i) * k_directory_entry;
            uint32_t name = get32(m_section, entry);
            if (level == 2 && (name & 0x80000000u))
                throw ImageError("a resource language at offset " + std::to_string(entry) + " is a name");
            ResourceKey key = key_of(name);
            uint32_t target = get32(m_section, entry + 4);
            bool is_directory = target & 0x80000000u;
            target &= 0x7FFFFFFFu;
            // path is this call's own copy, so setting a key here never reaches the caller; each
            // entry in the loop overwrites the previous entry's key.
            if (level == 0) path.type = key;
            else if (level == 1) path.name = key;
            if (level < 2) {
                if (!is_directory) throw ImageError("the resource tree ends early at offset " + std::to_string(entry));
                walk(target, level + 1, path);
                continue;
            }
            if (is_directory) throw ImageError("the resource tree goes deeper than its languages at offset " + std::to_string(entry));
            path.language = key.number;
            read_data(target, path);
        }
    }

    void read_data(uint32_t offset, Resource path) {
        claim(offset, "data entry");
        uint32_t rva = get32(m_section, offset), size = get32(m_section, offset + 4);
        path.code_page = get32(m_section, offset + 8);
        // rva < m_rva is tested first so the unsigned subtraction cannot wrap. With the span
        // starting at 0x5000, an entry at 0x5100 of 0x20 bytes takes span bytes 0x100 up to 0x120.
        if (rva < m_rva || uint64_t(rva - m_rva) + size > m_section.size())
            throw ImageError("resource data at address " + std::to_string(rva) + " (" + std::to_string(size) +
                             " bytes) lies outside the resource section");
        auto first = m_section.begin() + (rva - m_rva);
        path.data.assign(first, first + size);
        m_found.push_back(std::move(path));
    }

    std::span<const uint8_t> m_section;
    uint32_t m_rva;
    std::set<uint32_t> m_seen;
    Resources m_found;
};

class TreeWriter {
public:
    // Sorting the copy orders resources by type, then name, then language, which the duplicate
    // check and group both rely on.
    explicit TreeWriter(const Resources& resources) : m_resources(resources) { sort_resources(m_resources); }

    std::vector<uint8_t> write(uint32_t section_rva) {
        for (size_t i = 1; i < m_resources.size(); ++i) {
            const Resource& a = m_resources[i - 1];
            const Resource& b = m_resources[i];
            if (a.type == b.type && a.name == b.name && a.language == b.language)
                throw ImageError("two resources share type, name and language");
        }
        group();
        lay_out();
        m_out.assign(m_size, 0);
        size_t data_entry = m_data_entries;
        size_t data = m_data;
        size_t strings = m_strings;
        auto write_key = [&](size_t entry, const ResourceKey& key) {
            // A numbered key is stored in the entry itself; a named one stores its string's offset
            // with the high bit set, and its length-prefixed UTF-16 text is appended at the
            // strings cursor.
            if (!key.is_text()) return put32(m_out, entry, key.number);
            put32(m_out, entry, uint32_t(strings) | 0x80000000u);
            put16(m_out, strings, uint16_t(key.text.size()));
            for (size_t i = 0; i < key.text.size(); ++i) put16(m_out, strings + 2 + 2 * i, key.text[i]);
            strings += 2 + 2 * key.text.size();
        };
        size_t next_directory = k_directory_header + m_types.size() * k_directory_entry;
        size_t named_types = 0;
        // Named keys sort before numbered ones, so in each directory the named entries come first,
        // matching the two header counts.
        for (const Names& names : m_types) named_types += m_resources[names.front().front()].type.is_text();
        header(0, named_types, m_types.size());
        for (size_t t = 0; t < m_types.size(); ++t) {
            write_key(k_directory_header + t * k_directory_entry, m_resources[m_types[t].front().front()].type);
            put32(m_out, k_directory_header + t * k_directory_entry + 4, uint32_t(next_directory) | 0x80000000u);
            m_type_directories.push_back(next_directory);
            next_directory += k_directory_header + m_types[t].size() * k_directory_entry;
        }
        // next_directory now points past all type directories; the language directory of each name
        // is placed there in turn.
        for (size_t t = 0; t < m_types.size(); ++t) {
            size_t directory = m_type_directories[t];
            size_t named = 0;
            for (const auto& languages : m_types[t]) named += m_resources[languages.front()].name.is_text();
            header(directory, named, m_types[t].size());
            for (size_t n = 0; n < m_types[t].size(); ++n) {
                size_t entry = directory + k_directory_header + n * k_directory_entry;
                write_key(entry, m_resources[m_types[t][n].front()].name);
                put32(m_out, entry + 4, uint32_t(next_directory) | 0x80000000u);
                const std::vector<size_t>& languages = m_types[t][n];
                // Languages are always numbers, so the named count at offset 12 is left at zero
                // from the zero fill.
                put16(m_out, next_directory + 14, uint16_t(languages.size()));
                for (size_t l = 0; l < languages.size(); ++l) {
                    const Resource& r = m_resources[languages[l]];
                    size_t language_entry = next_directory + k_directory_header + l * k_directory_entry;
                    put32(m_out, language_entry, r.language);
                    // Without the high bit, a language entry points at a data entry, which holds
                    // the blob's RVA, its size and its code page.
                    put32(m_out, language_entry + 4, uint32_t(data_entry));
                    put32(m_out, data_entry, uint32_t(section_rva + data));
                    put32(m_out, data_entry + 4, uint32_t(r.data.size()));
                    put32(m_out, data_entry + 8, r.code_page);
                    std::copy(r.data.begin(), r.data.end(), m_out.begin() + data);
                    data_entry += k_data_entry;
                    data = align_up(data + r.data.size(), 8);
                }
                next_directory += k_directory_header + languages.size() * k_directory_entry;
            }
        }
        return std::move(m_out);
    }

private:
    using Names = std::vector<std::vector<size_t>>;  // per name, the indices of its languages

    // Builds m_types from the sorted list: a new type starts wherever the type changes, a new name
    // wherever the name changes, and each name keeps the indices of its resources.
    void group() {
        for (size_t i = 0; i < m_resources.size(); ++i) {
            const Resource& r = m_resources[i];
            if (m_types.empty() || !(m_resources[m_types.back().front().front()].type == r.type)) m_types.emplace_back();
            Names& names = m_types.back();
            if (names.empty() || !(m_resources[names.back().front()].name == r.name)) names.emplace_back();
            names.back().push_back(i);
        }
    }

    // Sizes the section as directories, then data entries, then name strings, then blobs. For one
    // numbered type, name and language with 10 bytes of data: directories take 3 × (16 + 8) = 72,
    // data entries 72 to 88, no strings, the blob starts at 88, and the size is align_up(98, 8) =
    // 104.
    void lay_out() {
        size_t directories = k_directory_header + m_types.size() * k_directory_entry;
        size_t strings = 0;
        for (const Names& names : m_types) {
            directories += k_directory_header + names.size() * k_directory_entry;
            const ResourceKey& type = m_resources[names.front().front()].type;
            if (type.is_text()) strings += 2 + 2 * type.text.size();
            for (const auto& languages : names) {
                directories += k_directory_header + languages.size() * k_directory_entry;
                const ResourceKey& name = m_resources[languages.front()].name;
                if (name.is_text()) strings += 2 + 2 * name.text.size();
            }
        }
        m_data_entries = align_up(directories, 8);
        m_strings = m_data_entries + m_resources.size() * k_data_entry;
        m_data = align_up(m_strings + strings, 8);
        m_size = m_data;
        for (const Resource& r : m_resources) m_size = align_up(m_size + r.data.size(), 8);
    }

    // Each directory header counts its named entries apart from its numbered ones.
    void header(size_t at, size_t named, size_t count) {
        put16(m_out, at + 12, uint16_t(named));
        put16(m_out, at + 14, uint16_t(count - named));
    }

    Resources m_resources;
    std::vector<Names> m_types;
    std::vector<size_t> m_type_directories;
    size_t m_data_entries = 0, m_strings = 0, m_data = 0, m_size = 0;
    std::vector<uint8_t> m_out;
};

// ---- the image headers ----

struct Section {
    size_t header;  // offset of its entry in the section table
    uint32_t virtual_size, address, raw_size, raw_offset;
};

struct Headers {
    size_t optional = 0;
    bool wide = false;  // a 64-bit image
    size_t directories = 0;
    uint32_t directory_count = 0;
    uint32_t section_alignment = 0, file_alignment = 0;
    size_t end = 0;  // of the section table
    std::vector<Section> sections;

    // The checksum field sits 64 bytes into the optional header, and each data directory is an
    // 8-byte RVA and size pair.
    size_t checksum() const { return optional + 64; }
    size_t directory(int index) const { return directories + 8 * size_t(index); }
};

Headers read_headers(std::span<const uint8_t> image) {
    // The MZ header's field at offset 60 gives the PE signature's offset. The COFF file header
    // follows the signature, with the section count at +6 and the optional header size at +20, and
    // the optional header starts 24 bytes past the signature.
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') throw ImageError("not a program image: no MZ header");
    uint32_t pe = get32(image, 60);
    if (get32(image, pe) != 0x00004550) throw ImageError("not a program image: no PE signature");
    Headers h;
    uint16_t section_count = get16(image, pe + 6);
    uint16_t optional_size = get16(image, pe + 20);
    h.optional = pe + 24;
    uint16_t magic = get16(image, h.optional);
    if (magic != 0x10B && magic != 0x20B) throw ImageError("not a program image: unknown optional header kind");
    h.wide = magic == 0x20B;
    // The 64-bit optional header is 16 bytes longer before its directories: the directory count
    // sits at 108 instead of 92, and the directories start at 112 instead of 96.
    h.directories = h.optional + (h.wide ? 112 : 96);
    h.directory_count = get32(image, h.optional + (h.wide ? 108 : 92));
    if (h.directory_count > 16 || h.directories + 8 * h.directory_count > h.optional + optional_size)
        throw ImageError("not a program image: the data directories do not fit the optional header");
    h.section_alignment = get32(image, h.optional + 32);
    h.file_alignment = get32(image, h.optional + 36);
    size_t table = h.optional + optional_size;
    for (uint16_t i = 0; i < section_count; ++i) {
        size_t at = table + 40 * size_t(i);
        h.sections.push_back({at, get32(image, at + 8), get32(image, at + 12), get32(image, at + 16), get32(image, at + 20)});
        if (uint64_t(h.sections.back().raw_offset) + h.sections.back().raw_size > image.size())
            throw ImageError("not a program image: a section lies past the end of the file");
    }
    h.end = table + 40 * size_t(section_count);
    return h;
}

uint32_t directory_rva(std::span<const uint8_t> image, const Headers& h, int index) {
    // A directory beyond the declared count reads as absent (0).
    return uint32_t(index) < h.directory_count ? get32(image, h.directory(index)) : 0;
}

uint32_t directory_size(std::span<const uint8_t> image, const Headers& h, int index) {
    return uint32_t(index) < h.directory_count ? get32(image, h.directory(index) + 4) : 0;
}

// A section's address span covers the larger of its memory and disk sizes, so data in either
// counts as inside it.
uint32_t extent(const Section& s) { return std::max(s.virtual_size, s.raw_size); }

}  // namespace

bool resource_key_less(const ResourceKey& a, const ResourceKey& b) {
    // Named keys sort before numbered ones, and numbers sort ascending. Names compare case-blind
    // first, with exact code units breaking ties, so "ABC" comes before "abc" and no two different
    // names are equivalent.
    if (a.is_text() != b.is_text()) return a.is_text();
    if (!a.is_text()) return a.number < b.number;
    auto by_upper = [](char16_t x, char16_t y) { return upper(x) < upper(y); };
    if (std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(), by_upper)) return true;
    if (std::lexicographical_compare(b.text.begin(), b.text.end(), a.text.begin(), a.text.end(), by_upper)) return false;
    return a.text < b.text;
}

void sort_resources(Resources& resources) {
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (resource_key_less(a.type, b.type)) return true;
        if (resource_key_less(b.type, a.type)) return false;
        if (resource_key_less(a.name, b.name)) return true;
        if (resource_key_less(b.name, a.name)) return false;
        return a.language < b.language;
    });
}

Resources read_resource_section(std::span<const uint8_t> section, uint32_t section_rva) {
    return TreeReader(section, section_rva).read();
}

std::vector<uint8_t> write_resource_section(const Resources& resources, uint32_t section_rva) {
    return TreeWriter(resources).write(section_rva);
}

Resources image_resources(std::span<const uint8_t> image) {
    Headers h = read_headers(image);
    uint32_t rva = directory_rva(image, h, k_resource_directory);
    if (rva == 0) return {};
    for (const Section& s : h.sections) {
        // The section is found by its on-disk span, and the view starts at the directory itself,
        // which becomes offset 0 for the reader.
        if (rva < s.address || rva >= s.address + s.raw_size) continue;
        auto section = image.subspan(s.raw_offset, s.raw_size).subspan(rva - s.address);
        return read_resource_section(section, rva);
    }
    throw ImageError("the resource directory lies in no section of the file");
}

std::vector<uint8_t> replace_image_resources(std::span<const uint8_t> image, const Resources& resources) {
    Headers h = read_headers(image);
    uint32_t rva = directory_rva(image, h, k_resource_directory);
    if (rva == 0) throw ImageError("the image has no resource section");
    if (directory_rva(image, h, k_security_directory) != 0 || directory_size(image, h, k_security_directory) != 0)
        throw ImageError("the image is signed; its resources must be changed before it is signed");
    std::vector<Section> order = h.sections;
    std::sort(order.begin(), order.end(), [](const Section& a, const Section& b) { return a.address < b.address; });
    // The new tree is written for the old start address, so the resource directory must begin
    // exactly at its section.
    auto found = std::find_if(order.begin(), order.end(), [&](const Section& s) { return s.address == rva; });
    if (found == order.end()) throw ImageError("the resource directory does not start a section");
    size_t index = size_t(found - order.begin());
    if (h.end > found->raw_offset) throw ImageError("the headers run into the resource section");
    uint64_t image_end = 0;
    for (const Section& s : order) image_end = std::max<uint64_t>(image_end, uint64_t(s.raw_offset) + s.raw_size);
    // Bytes after the last section would be lost, since the output is rebuilt only from the
    // headers and the sections.
    if (image_end != image.size()) throw ImageError("the image is followed by other data; cut it at its last section first");

    // Only the base relocations may follow: nothing in the program refers to their address but
    // their directory entry, so they can move with the resources.
    uint32_t relocations = directory_rva(image, h, k_relocation_directory);
    // Every section behind the resources must contain the relocation directory and no other one.
    // Each of them that has bytes on disk must directly follow its predecessor, since all of them
    // are shifted to new addresses and offsets.
    for (size_t i = index + 1; i < order.size(); ++i) {
        const Section& s = order[i];
        for (uint32_t d = 0; d < h.directory_count; ++d) {
            uint32_t at = get32(image, h.directory(int(d)));
            if (at >= s.address && at < s.address + extent(s) && int(d) != k_relocation_directory)
                throw ImageError("a section behind the resources holds data directory " + std::to_string(d) +
                                 "; it cannot move");
        }
        if (relocations < s.address || relocations >= s.address + extent(s))
            throw ImageError("a section behind the resources holds other data than the base relocations; it cannot move");
        const Section& before = order[i - 1];
        if (s.raw_size != 0 && s.raw_offset != before.raw_offset + before.raw_size)
            throw ImageError("the sections behind the resources are not stored in address order");
    }

    const Section& old = order[index];
    std::vector<uint8_t> tree = write_resource_section(resources, rva);
    // With a file alignment of 0x200, a tree of 0x1234 bytes takes 0x1400 bytes on disk, padded
    // with zeros.
    uint32_t raw_size = uint32_t(align_up(tree.size(), h.file_alignment));
    std::vector<uint8_t> out(image.begin(), image.begin() + old.raw_offset);
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(old.raw_offset + raw_size, 0);
    // Section header +8 is the virtual size and +16 the size on disk; the resource directory's
    // size follows its RVA.
    put32(out, old.header + 8, uint32_t(tree.size()));
    put32(out, old.header + 16, raw_size);
    put32(out, h.directory(k_resource_directory) + 4, uint32_t(tree.size()));
    // Later sections restart at the next section-aligned address: a tree of 0x1234 bytes at 0x6000
    // with 0x1000 alignment puts the next section at 0x8000.
    uint32_t address_end = uint32_t(align_up(uint64_t(rva) + tree.size(), h.section_alignment));
    for (size_t i = index + 1; i < order.size(); ++i) {
        const Section& s = order[i];
        if (s.address <= relocations && relocations < s.address + extent(s))
            put32(out, h.directory(k_relocation_directory), address_end + (relocations - s.address));
        put32(out, s.header + 12, address_end);
        if (s.raw_size != 0) {
            // Each moved section is appended at the current end, which keeps the disk order
            // checked above.
            put32(out, s.header + 20, uint32_t(out.size()));
            out.insert(out.end(), image.begin() + s.raw_offset, image.begin() + s.raw_offset + s.raw_size);
        }
        address_end = uint32_t(align_up(uint64_t(address_end) + extent(s), h.section_alignment));
    }
    // The image size field at +56 becomes the end of the last section, or the end of the resources
    // when nothing follows them.
    put32(out, h.optional + 56, std::max(address_end, uint32_t(align_up(uint64_t(rva) + tree.size(), h.section_alignment))));
    uint32_t initialized = get32(out, h.optional + 8);
    // The initialized-data size at +8 changes by the difference in the resource section's size on
    // disk.
    put32(out, h.optional + 8, initialized - old.raw_size + raw_size);
    update_image_checksum(out);
    return out;
}

uint32_t image_checksum(std::span<const uint8_t> file) {
    // Sums the file as little-endian 16-bit words, folding each carry back into the low 16 bits,
    // with the checksum field read as zeros and an odd last byte padded with a zero; the file
    // length is added last. Folding 0x1FFFE gives 0xFFFE + 1 = 0xFFFF.
    size_t field = read_headers(file).checksum();
    uint64_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2) {
        auto byte = [&](size_t at) -> uint32_t { return at < file.size() && (at < field || at >= field + 4) ? file[at] : 0; };
        sum += byte(i) | byte(i + 1) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum + file.size());
}

void update_image_checksum(std::vector<uint8_t>& file) {
    // The checksum field is skipped while summing, so whatever it held before does not affect the
    // value written into it.
    uint32_t sum = image_checksum(file);
    put32(file, read_headers(file).checksum(), sum);
}

}  // namespace kv::builder
