/*
 * Reads and writes the payload: UTF-8 text, with an optional byte order mark, made of fixed
 * sections in a fixed order, each either one line or a block of lines closed by a lone "$".
 * parse_payload and write_payload walk the same section order, so a change to one needs the same
 * change to the other. payload_offset finds where data appended to an executable image begins.
 * ParameterSource indexes the parameter lines case-insensitively, so a statement's parameter block
 * can be found by its identifier line.
 */
#include "script/payload.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace kv::script {

namespace {

// Closes every block. A data line equal to it would end its block early, which is why parameter
// lines use placeholders for it.
constexpr std::u16string_view k_end_of_block = u"$";

// Splits the payload text into lines the way a text file reader does: a line ends at CR LF,
// at a lone LF or at a lone CR; a last line without an ending still counts.
class LineReader {
public:
    // m_pos is the offset of the first unread character.
    explicit LineReader(std::u16string text) : m_text(std::move(text)) {}

    bool at_end() const { return m_pos >= m_text.size(); }

    std::u16string read(std::string_view what) {
        // Once m_pos reaches the end there is no further line, so a text ending in a line break
        // has no empty last line: "a\r\n" reads "a" and is then at its end.
        if (at_end()) throw PayloadError("payload is damaged: it ends before " + std::string(what));
        size_t end = m_text.find_first_of(u"\r\n", m_pos);
        if (end == std::u16string::npos) end = m_text.size();
        std::u16string line = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        // A CR and then an LF are one ending, while LF then CR are two: "a\n\rb" reads "a", "" and
        // "b".
        if (m_pos < m_text.size() && m_text[m_pos] == u'\r') ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == u'\n') ++m_pos;
        return line;
    }

    Lines read_block(std::string_view what) {
        Lines lines;
        for (;;) {
            // Checked before read() so that a missing "$" gets this block's own message.
            if (at_end())
                throw PayloadError("payload is damaged: the block of " + std::string(what) +
                                   " ends without its closing \"$\"");
            std::u16string line = read(what);
            // The match is exact, so only a line that is exactly "$" closes a block.
            if (line == k_end_of_block) return lines;
            lines.push_back(std::move(line));
        }
    }

private:
    std::u16string m_text;
    size_t m_pos = 0;
};

template <typename T>
T read_number(LineReader& reader, std::string_view what, std::optional<T> (*parse)(std::u16string_view)) {
    std::u16string line = reader.read(what);
    // Only the leading number counts; the rest of the line is skipped.
    size_t end = line.find_first_of(u" \t");
    auto value = parse(std::u16string_view(line).substr(0, end));
    if (!value) throw PayloadError("payload is damaged: " + std::string(what) + " is not a number: '" + to_utf8(line) + "'");
    return *value;
}

// Turns both placeholders, in any letter case, back into "$". The writer only ever emits
// "$DOLLAR$".
void restore_dollar_lines(Lines& parameters) {
    for (auto& line : parameters)
        if (equals_ignore_case(line, u"$WILD_DOLLAR$") || equals_ignore_case(line, u"$DOLLAR$")) line.assign(1, u'$');
}

}  // namespace

Payload parse_payload(std::span<const uint8_t> bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The byte order mark is dropped before decoding, so it never becomes part of the first
    // statement name.
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    LineReader reader(from_utf8(raw));

    Payload p;
    p.names = reader.read_block("statement names");
    p.identifiers = reader.read_block("statement identifiers");
    p.parameters = reader.read_block("parameters");
    restore_dollar_lines(p.parameters);
    p.marks = reader.read_block("statement marks");
    p.product_code = reader.read("the product code");
    p.product_title = reader.read("the product title");
    p.plugin_statements = reader.read_block("plug-in statements");
    // One single line for each element already present in product_information, with no closing
    // "$".
    for (auto& line : p.product_information) line = reader.read("the product information");
    p.media_passwords = reader.read_block("media passwords");
    p.media_folders = reader.read_block("statement media folders");
    p.build_kind = read_number<int32_t>(reader, "the build kind", parse_int32);
    p.component_sizes = reader.read_block("component sizes");
    p.revision_code = reader.read("the revision code");
    p.media_file_map = reader.read_block("the media file map");
    p.offer_language_line = reader.read("the language offer");
    p.default_language = reader.read("the default language");
    p.command_headers = reader.read_block("command headers");
    p.compiler_variables = reader.read_block("compiler variables");
    p.code_page = read_number<int32_t>(reader, "the code page", parse_int32);
    p.source_positions = reader.read_block("source positions");
    p.native_progress_total = read_number<int64_t>(reader, "the native progress total", parse_int64);
    p.header_files = reader.read_block("header files");

    // Only the lists indexed by statement position must match the names in length. Parameters and
    // the other blocks are not checked, and any text after the last block is not examined.
    size_t n = p.names.size();
    if (p.identifiers.size() != n || p.marks.size() != n || p.media_folders.size() != n ||
        p.source_positions.size() != n)
        throw PayloadError("payload is damaged: the per-statement lists differ in length (" + std::to_string(n) +
                           " statement names, " + std::to_string(p.identifiers.size()) + " identifiers, " +
                           std::to_string(p.marks.size()) + " marks, " + std::to_string(p.media_folders.size()) +
                           " media folders, " + std::to_string(p.source_positions.size()) + " source positions)");
    return p;
}

namespace {

class PayloadWriter {
public:
    // A line break inside a value would make the reader split it into two lines, shifting every
    // later section.
    void line(std::u16string_view text, std::string_view what) {
        if (text.find_first_of(u"\r\n") != std::u16string_view::npos)
            throw PayloadError("cannot write " + std::string(what) + ": a line holds a line break: '" + to_utf8(text) + "'");
        m_out += to_utf8(text);
        m_out += "\r\n";
    }

    void block(const Lines& lines, std::string_view what) {
        for (auto const& l : lines) {
            // Ordinary blocks have no escape for "$", so such a line is refused rather than
            // written.
            if (l == k_end_of_block)
                throw PayloadError("cannot write " + std::string(what) + ": a line is a lone \"$\"");
            line(l, what);
        }
        line(k_end_of_block, what);
    }

    // A lone "$" is written as "$DOLLAR$". A line that already equals a placeholder is refused,
    // because it would read back as "$" and the text would not survive a round trip.
    void parameter_block(const Lines& lines) {
        for (auto const& l : lines) {
            if (l != k_end_of_block &&
                (equals_ignore_case(l, u"$DOLLAR$") || equals_ignore_case(l, u"$WILD_DOLLAR$")))
                throw PayloadError("cannot write parameter '" + to_utf8(l) + "': it would read back as \"$\"");
            line(l == k_end_of_block ? u"$DOLLAR$" : l, "parameters");
        }
        line(k_end_of_block, "parameters");
    }

    std::string take() { return std::move(m_out); }

private:
    // The output starts with a byte order mark, which parse_payload strips again.
    std::string m_out = "\xEF\xBB\xBF";
};

}  // namespace

std::string write_payload(const Payload& p) {
    PayloadWriter w;
    w.block(p.names, "statement names");
    w.block(p.identifiers, "statement identifiers");
    w.parameter_block(p.parameters);
    w.block(p.marks, "statement marks");
    w.line(p.product_code, "the product code");
    w.line(p.product_title, "the product title");
    w.block(p.plugin_statements, "plug-in statements");
    for (auto const& l : p.product_information) w.line(l, "the product information");
    w.block(p.media_passwords, "media passwords");
    w.block(p.media_folders, "statement media folders");
    // Numbers are written as bare text, which read_number parses whole.
    w.line(to_text(p.build_kind), "the build kind");
    w.block(p.component_sizes, "component sizes");
    w.line(p.revision_code, "the revision code");
    w.block(p.media_file_map, "the media file map");
    w.line(p.offer_language_line, "the language offer");
    w.line(p.default_language, "the default language");
    w.block(p.command_headers, "command headers");
    w.block(p.compiler_variables, "compiler variables");
    w.line(to_text(p.code_page), "the code page");
    w.block(p.source_positions, "source positions");
    w.line(to_text(p.native_progress_total), "the native progress total");
    w.block(p.header_files, "header files");
    return w.take();
}

namespace {

uint32_t read_u32(std::span<const uint8_t> image, uint64_t at) {
    if (at + 4 > image.size()) throw PayloadError("not an executable image: headers run past the end of the file");
    // Little-endian. The top byte is widened to uint32_t first so the shift by 24 is not done on a
    // signed int.
    return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | uint32_t(image[at + 3]) << 24;
}

uint16_t read_u16(std::span<const uint8_t> image, uint64_t at) {
    if (at + 2 > image.size()) throw PayloadError("not an executable image: headers run past the end of the file");
    return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

}  // namespace

// The MZ header keeps the offset of the PE signature at byte 60. The file header follows the
// signature, with the section count at +2 and the optional header size at +16, and the 40-byte
// section headers come after both. The greatest end of raw section data is where appended data
// begins; an image with no sections gives 0.
uint64_t payload_offset(std::span<const uint8_t> image) {
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') throw PayloadError("not an executable image: no MZ header");
    uint64_t pe = read_u32(image, 60);
    if (read_u32(image, pe) != 0x00004550) throw PayloadError("not an executable image: no PE signature");
    uint64_t file_header = pe + 4;
    uint16_t section_count = read_u16(image, file_header + 2);
    uint16_t optional_header_size = read_u16(image, file_header + 16);
    uint64_t section_table = file_header + 20 + optional_header_size;
    uint64_t end = 0;
    for (uint16_t i = 0; i < section_count; ++i) {
        uint64_t section = section_table + uint64_t(i) * 40;
        uint64_t raw_size = read_u32(image, section + 16);
        uint64_t raw_offset = read_u32(image, section + 20);
        end = std::max(end, raw_offset + raw_size);
    }
    if (end > image.size()) throw PayloadError("not an executable image: a section lies past the end of the file");
    return end;
}

ParameterSource::ParameterSource(const Lines& parameters) : m_lines(parameters) {
    // Keeps every stored index below k_empty_slot and the table at most half full.
    if (parameters.size() >= k_empty_slot / 2) throw PayloadError("the parameter block has too many lines");
    // At least 16 slots, and a power of two at least twice the line count, so masking replaces
    // modulo: 100 lines give bit_ceil(200) = 256 slots with mask 255.
    m_slots.resize(std::bit_ceil(std::max<size_t>(16, parameters.size() * 2)));
    m_mask = m_slots.size() - 1;
    for (size_t i = 0; i < parameters.size(); ++i) {
        auto hash = static_cast<uint32_t>(LowerCaseHash()(parameters[i]));
        size_t at = hash & m_mask;
        // Linear probing over hash and case-insensitive text. Equal lines share one slot, so
        // block() answers the last position of a repeated line.
        while (m_slots[at].index != k_empty_slot &&
               !(m_slots[at].hash == hash && LowerCaseEqual()(m_lines[m_slots[at].index], parameters[i])))
            at = (at + 1) & m_mask;
        m_slots[at] = {hash, static_cast<uint32_t>(i)};  // a later equal line takes the slot
    }
}

const ParameterSource::Slot* ParameterSource::find_slot(std::u16string_view line, uint32_t hash) const {
    // The loop ends because the table always keeps an empty slot.
    for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.index == k_empty_slot) return nullptr;
        if (slot.hash == hash && LowerCaseEqual()(m_lines[slot.index], line)) return &slot;
    }
}

std::optional<size_t> ParameterSource::block(std::u16string_view identifier) const {
    const Slot* slot = find_slot(identifier, static_cast<uint32_t>(LowerCaseHash()(identifier)));
    if (!slot) return std::nullopt;
    return slot->index;
}

const std::u16string& ParameterSource::line(size_t start, int k) const {
    size_t position = start + static_cast<size_t>(k);
    // Only the end of the whole parameter list is checked, not the end of the block that starts at
    // `start`.
    if (k < 0 || position >= m_lines.size())
        throw ScriptError("List index out of bounds (" + std::to_string(start + k) + ")");
    return m_lines[position];
}

std::u16string ParameterSource::get(std::u16string_view identifier, int k) const {
    auto start = block(identifier);
    // An unknown identifier gives the empty text, but a bad k still throws through line().
    if (!start) return {};
    return line(*start, k);
}

std::u16string ParameterSource::get_or_empty(std::u16string_view identifier, int k) const {
    auto start = block(identifier);
    // Never throws: an unknown identifier and an out-of-range k both give the empty text.
    if (!start || k < 0 || *start + k >= m_lines.size()) return {};
    return m_lines[*start + k];
}

}  // namespace kv::script
