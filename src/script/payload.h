// The payload: the compiled setup script appended to the engine, read into its lists.
#pragma once

#include "base/text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::script {

using Lines = std::vector<std::u16string>;

// A payload that is truncated or otherwise unreadable. The engine treats it like a missing one.
class PayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Payload {
    Lines names;        // one per statement
    Lines identifiers;  // one per statement
    Lines parameters;   // the parameter blocks; lines equal to "$DOLLAR$" already read back as "$"
    Lines marks;        // one per statement: "C" or empty
    std::u16string product_code;
    std::u16string product_title;
    Lines plugin_statements;
    std::array<std::u16string, 6> product_information;  // publisher, contact, help link, update link, comments, version
    Lines media_passwords;  // pairs: block name, scrambled password
    Lines media_folders;    // one per statement
    int32_t build_kind = 0;
    Lines component_sizes;  // pairs: component name, size in bytes
    std::u16string revision_code;
    Lines media_file_map;   // triples: block name, path inside the block, destination folder
    std::u16string offer_language_line;  // "TRUE" offers the language dialog (exact, with case)
    std::u16string default_language;
    Lines command_headers;     // pairs: header code, statement index
    Lines compiler_variables;  // pairs: name (without "#"), value
    int32_t code_page = 65001;  // carried, never used
    Lines source_positions;    // one per statement: "<file>*<line from 0>"
    int64_t native_progress_total = 0;
    Lines header_files;        // pairs; a second line "NEWHEADER" opens a header's group

    size_t statement_count() const { return names.size(); }
    bool offers_language() const { return offer_language_line == u"TRUE"; }
};

// Reads a payload from its bytes (UTF-8, optional byte order mark, CR LF lines).
// Raises PayloadError naming the block when the text ends too early.
Payload parse_payload(std::span<const uint8_t> bytes);

// Writes a payload that parse_payload reads back to the same lists. Raises PayloadError when a
// value cannot be carried (a line break inside a line, a list line that is a lone "$" outside
// the parameter block, a parameter that would read back as "$").
std::string write_payload(const Payload& payload);

// Where the appended payload starts in an executable image: the end of the last section's raw
// data. Reads the optional header's real size, so 32- and 64-bit images both work. Raises
// PayloadError when the bytes are not a PE image.
uint64_t payload_offset(std::span<const uint8_t> image);

// Get parameter: the hashed lookup of a statement's parameter block. The lines must outlive
// the source and stay unchanged while it is used.
class ParameterSource {
public:
    explicit ParameterSource(const Lines& parameters);

    // Line k after the line equal to `identifier` (ignoring case; the last such line wins);
    // k = 0 is the identifier line itself. The empty text when the identifier is not found;
    // a ScriptError when the position lies past the end of the block.
    std::u16string get(std::u16string_view identifier, int k) const;
    // As get, but a position past the end reads as the empty text.
    std::u16string get_or_empty(std::u16string_view identifier, int k) const;

    // Where the block of `identifier` starts (the identifier line), or none. The lines do not
    // change, so a caller may keep it and read with line().
    std::optional<size_t> block(std::u16string_view identifier) const;
    // Line k of the block starting at `start`; a ScriptError past the end, as get raises.
    const std::u16string& line(size_t start, int k) const;
    size_t size() const { return m_lines.size(); }

private:
    // One flat table, kept at most half full and probed in turn from a line's hash: each slot
    // holds part of the hash and the index of the last line equal to it (compared as lower()).
    // A script's lines number in the hundreds of thousands at most; the table is one
    // allocation instead of one per line.
    struct Slot {
        uint32_t hash = 0;
        uint32_t index = k_empty_slot;
    };
    static constexpr uint32_t k_empty_slot = UINT32_MAX;
    const Slot* find_slot(std::u16string_view line, uint32_t hash) const;

    const Lines& m_lines;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

}  // namespace kv::script
