/*
 * Builds the version and icon resources a setup shows in the shell and swaps them into a resource
 * list. VersionNode writes a node's header and key when it is constructed and patches the node's
 * length when it is destroyed, so the nesting of the version tree follows C++ scope. replace_icon
 * reads an icon file into pictures, drops the first icon group and the icons it numbers, then adds
 * the pictures and a new group directory; replace_version swaps the version resources. Integers
 * are read and written little-endian.
 */
#include "builder/setup_identity.h"

#include <algorithm>
#include <stdexcept>

namespace kv::builder {

namespace {

constexpr uint16_t k_english_us = 0x0409;
constexpr uint16_t k_unicode_code_page = 1200;
constexpr size_t k_icon_header = 6;
constexpr size_t k_icon_file_entry = 16;
constexpr size_t k_icon_group_entry = 14;

uint16_t get16(std::span<const uint8_t> bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
uint32_t get32(std::span<const uint8_t> bytes, size_t at) { return uint32_t(get16(bytes, at)) | uint32_t(get16(bytes, at + 2)) << 16; }

void add16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void add32(std::vector<uint8_t>& out, uint32_t value) {
    add16(out, uint16_t(value));
    add16(out, uint16_t(value >> 16));
}

// Pads with zero bytes until the buffer size is a multiple of four; for example, 38 bytes get two.
void pad4(std::vector<uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

// One node of the version tree: length, value length, kind, key, value, children; the
// length covers the children but not the padding behind the node.
class VersionNode {
public:
    enum Kind : uint16_t { Binary = 0, Text = 1 };

    // Writes zero lengths as placeholders, then the kind, the key in UTF-16 with a zero
    // terminator, and padding; m_start lets value() and the destructor patch those lengths later.
    // Children must be created and destroyed while this node lives, so that their bytes fall
    // within its length.
    VersionNode(std::vector<uint8_t>& out, std::u16string_view key, Kind kind) : m_out(out), m_start(out.size()) {
        add16(out, 0);
        add16(out, 0);
        add16(out, kind);
        for (char16_t c : key) add16(out, c);
        add16(out, 0);
        pad4(out);
    }
    // The length runs from m_start to the current end, children and their padding included, and is
    // cut to 16 bits; the node's own padding follows it.
    ~VersionNode() {
        uint16_t length = uint16_t(m_out.size() - m_start);
        m_out[m_start] = uint8_t(length), m_out[m_start + 1] = uint8_t(length >> 8);
        pad4(m_out);
    }

    // The value length counts bytes for binary values and characters for texts.
    void value(std::span<const uint8_t> bytes, uint16_t length) {
        // Call this before creating any child, since the value must sit right after the padded
        // header.
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
        m_out[m_start + 2] = uint8_t(length), m_out[m_start + 3] = uint8_t(length >> 8);
        pad4(m_out);
    }

private:
    std::vector<uint8_t>& m_out;
    size_t m_start;
};

// An empty text writes no node at all. The value length counts characters including the
// terminator, so "1.0" gives 4.
void add_text(std::vector<uint8_t>& out, std::u16string_view key, std::u16string_view text) {
    if (text.empty()) return;
    VersionNode node(out, key, VersionNode::Text);
    std::vector<uint8_t> value;
    for (char16_t c : text) add16(value, c);
    add16(value, 0);
    node.value(value, uint16_t(text.size() + 1));
}

std::vector<uint8_t> fixed_file_information(const std::array<uint16_t, 4>& n) {
    std::vector<uint8_t> info;
    uint32_t most = uint32_t(n[0]) << 16 | n[1], least = uint32_t(n[2]) << 16 | n[3];
    for (uint32_t field : {0xFEEF04BDu, 0x00010000u, most, least, most, least, 0x3Fu, 0u, 0x00040004u /* NT, 32-bit Windows */,
                           1u /* an application */, 0u, 0u, 0u})
        add32(info, field);
    return info;
}

struct IconImage {
    std::array<uint8_t, 12> header;  // width, height, colours, reserved, planes, bit count, size
    std::span<const uint8_t> bytes;
};

// Checks the 6-byte header and that all 16-byte entries fit before reading any of them (3 pictures
// need 6 + 48 = 54 bytes). Size and offset sit at entry bytes 8 and 12 and are summed in 64 bits,
// so the bound check cannot wrap. The returned pictures view the file's bytes, so the file must
// outlive them.
std::vector<IconImage> read_icon_file(std::span<const uint8_t> file) {
    if (file.size() < k_icon_header || get16(file, 0) != 0 || get16(file, 2) != 1)
        throw std::invalid_argument("not an icon file (it does not start with an icon header)");
    size_t count = get16(file, 4);
    if (count == 0) throw std::invalid_argument("the icon file holds no pictures");
    if (k_icon_header + count * k_icon_file_entry > file.size())
        throw std::invalid_argument("the icon file ends inside its list of " + std::to_string(count) + " pictures");
    std::vector<IconImage> images;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = k_icon_header + i * k_icon_file_entry;
        uint32_t size = get32(file, entry + 8), offset = get32(file, entry + 12);
        if (size == 0 || uint64_t(offset) + size > file.size())
            throw std::invalid_argument("picture " + std::to_string(i + 1) + " of the icon file lies outside the file");
        IconImage image;
        std::copy_n(file.begin() + entry, 12, image.header.begin());
        image.bytes = file.subspan(offset, size);
        images.push_back(image);
    }
    return images;
}

bool is_type(const Resource& r, uint16_t type) { return !r.type.is_text() && r.type.number == type; }

}  // namespace

// Reads digits, then a dot, repeatedly: "2.1" yields {2, 1, 0, 0}, because unread parts stay zero.
// An empty part ("2.", ".1"), a fifth part, any other character, or a number above 65535 gives
// nullopt. The check after each digit keeps value below 655360.
std::optional<std::array<uint16_t, 4>> parse_version_numbers(std::u16string_view text) {
    std::array<uint16_t, 4> numbers{};
    size_t part = 0;
    size_t at = 0;
    while (true) {
        if (part == numbers.size() || at == text.size() || text[at] < u'0' || text[at] > u'9') return std::nullopt;
        uint32_t value = 0;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
            value = value * 10 + (text[at] - u'0');
            if (value > 0xFFFF) return std::nullopt;
        }
        numbers[part++] = uint16_t(value);
        if (at == text.size()) return numbers;
        if (text[at++] != u'.') return std::nullopt;
    }
}

// The inner blocks set the order in which nodes close: table before strings, both before
// VarFileInfo opens, and root last, so each length includes all of its children.
std::vector<uint8_t> version_resource(const VersionFields& f) {
    std::vector<uint8_t> out;
    {
        VersionNode root(out, u"VS_VERSION_INFO", VersionNode::Binary);
        std::vector<uint8_t> fixed = fixed_file_information(f.numbers);
        root.value(fixed, uint16_t(fixed.size()));
        {
            VersionNode strings(out, u"StringFileInfo", VersionNode::Text);
            VersionNode table(out, u"040904B0", VersionNode::Text);
            add_text(out, u"CompanyName", f.company);
            add_text(out, u"FileDescription", f.description);
            add_text(out, u"FileVersion", f.version);
            add_text(out, u"LegalCopyright", f.copyright);
            add_text(out, u"OriginalFilename", f.original_file_name);
            add_text(out, u"ProductName", f.product_name);
            add_text(out, u"ProductVersion", f.version);
        }
        {
            VersionNode variables(out, u"VarFileInfo", VersionNode::Text);
            VersionNode translation(out, u"Translation", VersionNode::Binary);
            std::vector<uint8_t> value;
            add16(value, k_english_us);
            add16(value, k_unicode_code_page);
            translation.value(value, uint16_t(value.size()));
        }
    }
    // The root's own padding is not part of the resource.
    out.resize(get16(out, 0));
    return out;
}

// The group's name and language are copied before the group is erased. Only icons numbered in its
// 14-byte entries are removed, so icons of other groups stay. Without a group, the new one gets
// name 1 and US English.
void replace_icon(Resources& resources, std::span<const uint8_t> icon_file) {
    std::vector<IconImage> images = read_icon_file(icon_file);
    ResourceKey group_name{1, {}};
    uint16_t language = k_english_us;
    auto group = std::find_if(resources.begin(), resources.end(), [](const Resource& r) { return is_type(r, k_resource_group_icon); });
    if (group != resources.end()) {
        group_name = group->name;
        language = group->language;
        // Each entry of the group ends with the number of its picture.
        std::vector<uint16_t> old_pictures;
        for (size_t at = k_icon_header; at + k_icon_group_entry <= group->data.size(); at += k_icon_group_entry)
            old_pictures.push_back(get16(group->data, at + 12));
        resources.erase(group);
        std::erase_if(resources, [&](const Resource& r) {
            return is_type(r, k_resource_icon) && !r.name.is_text() &&
                   std::find(old_pictures.begin(), old_pictures.end(), r.name.number) != old_pictures.end();
        });
    }
    // New pictures are numbered after the highest numbered icon left, or from 1; with icons 1 to 3
    // left, they get 4, 5 and so on, so no number collides.
    uint16_t next = 1;
    for (const Resource& r : resources)
        if (is_type(r, k_resource_icon) && !r.name.is_text()) next = std::max<uint16_t>(next, uint16_t(r.name.number + 1));
    std::vector<uint8_t> directory;
    add16(directory, 0);
    add16(directory, 1);
    add16(directory, uint16_t(images.size()));
    // Each group entry is the picture's 12 header bytes followed by its new number. Each picture
    // becomes its own icon resource holding a copy of its bytes.
    for (const IconImage& image : images) {
        directory.insert(directory.end(), image.header.begin(), image.header.end());
        add16(directory, next);
        resources.push_back({{k_resource_icon, {}}, {next, {}}, language, 0, {image.bytes.begin(), image.bytes.end()}});
        ++next;
    }
    resources.push_back({{k_resource_group_icon, {}}, group_name, language, 0, std::move(directory)});
    sort_resources(resources);
}

void replace_version(Resources& resources, std::vector<uint8_t> data) {
    ResourceKey name{1, {}};
    uint16_t language = k_english_us;
    // Only the first version resource lends its name and language; every version resource is then
    // erased. Without any, the new one gets name 1 and US English.
    auto old = std::find_if(resources.begin(), resources.end(), [](const Resource& r) { return is_type(r, k_resource_version); });
    if (old != resources.end()) name = old->name, language = old->language;
    std::erase_if(resources, [](const Resource& r) { return is_type(r, k_resource_version); });
    resources.push_back({{k_resource_version, {}}, name, language, 0, std::move(data)});
    sort_resources(resources);
}

}  // namespace kv::builder
