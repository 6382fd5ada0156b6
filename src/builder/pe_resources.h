// The resource section of a program image, read and written without Windows, so that the
// builder can give each setup its own icon and version information on any host.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::builder {

// A damaged or unexpected image; the message says what was found where.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr uint16_t k_resource_icon = 3;
inline constexpr uint16_t k_resource_group_icon = 14;
inline constexpr uint16_t k_resource_version = 16;

// A resource type or name: a number, or a text when `text` is not empty.
struct ResourceKey {
    uint16_t number = 0;
    std::u16string text;

    bool is_text() const { return !text.empty(); }
    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
};

// Directory order: texts first (compared upper-cased, as the loader searches), then numbers ascending.
bool resource_key_less(const ResourceKey& a, const ResourceKey& b);

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t code_page = 0;
    std::vector<uint8_t> data;

    friend bool operator==(const Resource&, const Resource&) = default;
};

// Resources in directory order (type, name, language).
using Resources = std::vector<Resource>;
void sort_resources(Resources& resources);

// Reads the resource tree of a section whose first byte lies at `section_rva`. Raises
// ImageError for a tree that leaves the section, loops, shares a directory or goes deeper
// than type, name and language.
Resources read_resource_section(std::span<const uint8_t> section, uint32_t section_rva);
// Lays the resources out as a section starting at `section_rva` (directories, data entries,
// names, then the data, each piece 8-byte aligned). The same resources give the same bytes.
std::vector<uint8_t> write_resource_section(const Resources& resources, uint32_t section_rva);

// The resources of a program image (none when it has no resource directory).
Resources image_resources(std::span<const uint8_t> image);
// The image with its resource section rebuilt from `resources`. The section may grow or shrink:
// the base relocation section behind it moves with it (nothing else may follow it), and the
// image size, the directory entries and the checksum are made right. `image` ends at its last
// section (nothing appended). Raises ImageError when the image cannot be changed so.
std::vector<uint8_t> replace_image_resources(std::span<const uint8_t> image, const Resources& resources);

// Sets the optional header's checksum of a whole file (image and whatever follows it) the way
// the system's image checksum is computed.
void update_image_checksum(std::vector<uint8_t>& file);
uint32_t image_checksum(std::span<const uint8_t> file);

}  // namespace kv::builder
