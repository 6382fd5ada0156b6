// What a setup shows of itself in the shell: its icon and its version information, both taken
// from the project and written over the engine's own when the setup is built.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/pe_resources.h"

namespace kv::builder {

struct VersionFields {
    std::array<uint16_t, 4> numbers{};  // the version as the shell compares it
    std::u16string version;             // the version as shown
    std::u16string product_name;
    std::u16string company;
    std::u16string description;
    std::u16string copyright;
    std::u16string original_file_name;
};

// "2", "2.1", "2.1.0" or "2.1.0.7": up to four decimal numbers from 0 to 65535; nothing else.
std::optional<std::array<uint16_t, 4>> parse_version_numbers(std::u16string_view text);

// A version resource (US English, UTF-16 texts) carrying the fields; empty texts are left out.
std::vector<uint8_t> version_resource(const VersionFields& fields);

// Replaces the first icon group and the icons it names by the pictures of an icon file,
// keeping the group's name and language, so the windows that load the engine's icon show the
// new one. Raises std::invalid_argument saying what is wrong with the icon file.
void replace_icon(Resources& resources, std::span<const uint8_t> icon_file);
// Replaces every version resource by `data`, keeping the first one's name and language.
void replace_version(Resources& resources, std::vector<uint8_t> data);

}  // namespace kv::builder
