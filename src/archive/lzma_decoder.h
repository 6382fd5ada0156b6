// LZMA decoding: the range-coded LZ77 core shared by the LZMA and LZMA2 coders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive/byte_source.h"

namespace kv::archive {

struct LzmaLiteralBits {
    unsigned lc = 3;  // literal context bits
    unsigned lp = 0;  // literal position bits
    unsigned pb = 2;  // position bits
};

// The lc/lp/pb byte; false when out of range.
bool parse_lzma_literal_bits(uint8_t value, LzmaLiteralBits& bits);

// The core decoder. Output goes to a window (the dictionary) of `window_capacity` bytes whose
// memory is taken as data arrive, so a header that claims a large dictionary costs nothing
// until data really come; decoded bytes are copied out to the caller's buffer.
class LzmaDecoder {
public:
    enum class Status { ok, end_marker, data_error };

    explicit LzmaDecoder(size_t window_capacity);

    void set_literal_bits(const LzmaLiteralBits& bits);  // then reset_state()
    void reset_state();                                   // probabilities, state and distances
    void reset_dictionary();                              // forget earlier output
    // Whether more bytes of the range-coded block may follow the ones handed over.
    enum class InputEnd { more_follows, final };

    // Starts a range-coded block; `input` must stay alive while decode() runs.
    bool start_block(std::span<const uint8_t> input, InputEnd end);
    // Goes on with the same block from a new span (the unconsumed bytes followed by more).
    void continue_block(std::span<const uint8_t> input, InputEnd end);
    size_t block_consumed() const { return size_t(m_in - m_in_begin); }
    // True when decoding stopped short because the span may end inside the next symbol.
    bool needs_input() const { return m_in_end_kind == InputEnd::more_follows && size_t(m_in_end - m_in) < k_input_margin; }

    // Decodes up to `count` bytes into `out` (a pending match is finished first). With input
    // that is not final it stops early, leaving at least k_input_margin bytes unread.
    Status decode(uint8_t* out, size_t count, size_t& produced);

    // The most input one symbol can take: every binary decision reads at most one byte, and
    // the longest symbol (a match with the farthest distance) takes 48 decisions.
    static constexpr size_t k_input_margin = 64;
    // Places stored bytes in the dictionary (LZMA2 uncompressed chunks).
    void append_stored(std::span<const uint8_t> data);
    bool has_pending_match() const { return m_pending_len != 0; }

private:
    void put_byte(uint8_t b);
    void grow_window();
    size_t copy_match(uint8_t* out, size_t limit);

    // Probability model: one 11-bit probability per binary decision.
    struct LengthModel {
        uint16_t choice, choice2, low[16][8], mid[16][8], high[256];
    };
    struct Model {
        uint16_t is_match[12][16], is_rep[12], is_rep_g0[12], is_rep_g1[12], is_rep_g2[12];
        uint16_t is_rep0_long[12][16], pos_slot[4][64], spec_pos[114], align[16];
        LengthModel len, rep_len;
    };

    Model m_model{};
    std::vector<uint16_t> m_literals;
    LzmaLiteralBits m_bits;

    std::unique_ptr<uint8_t[]> m_window;
    size_t m_window_size = 0;  // 0 until the first byte, then the capacity
    size_t m_window_capacity;
    size_t m_pos = 0;          // next write position in the window
    uint64_t m_total = 0;      // bytes since the last dictionary reset
    bool m_wrapped = false;

    uint32_t m_state = 0, m_rep[4] = {0, 0, 0, 0};
    size_t m_pending_len = 0;  // match bytes still to copy

    uint32_t m_range = 0, m_code = 0;
    const uint8_t* m_in_begin = nullptr;
    const uint8_t* m_in = nullptr;
    const uint8_t* m_in_end = nullptr;
    InputEnd m_in_end_kind = InputEnd::final;
};

// The LZMA coder of 7z (properties: lc/lp/pb byte and 32-bit dictionary size). The packed
// stream is pulled from `input` in pieces, so its length costs no memory.
class LzmaSource final : public ByteSource {
public:
    LzmaSource(std::unique_ptr<ByteSource> input, std::span<const uint8_t> properties, uint64_t unpack_size,
               size_t max_window);
    size_t read(std::span<uint8_t> out) override;

private:
    void refill();

    InputWindow m_input;
    LzmaDecoder m_decoder;
    uint64_t m_left;
};

// The LZMA2 coder of 7z (property: one dictionary-size byte). Chunks are read one at a time.
class Lzma2Source final : public ByteSource {
public:
    Lzma2Source(std::unique_ptr<ByteSource> input, std::span<const uint8_t> properties, uint64_t unpack_size,
                size_t max_window);
    size_t read(std::span<uint8_t> out) override;

private:
    bool next_chunk();
    void need(size_t n);

    InputWindow m_input;
    LzmaDecoder m_decoder;
    uint64_t m_left;
    size_t m_chunk_left = 0;   // unpacked bytes left in the current chunk
    size_t m_chunk_packed = 0; // packed bytes of the current LZMA chunk
    bool m_chunk_stored = false;
    bool m_need_dictionary_reset = true;
    bool m_need_properties = true;
    bool m_ended = false;
};

// Dictionary size of an LZMA2 property byte; throws on an invalid value.
uint32_t lzma2_dictionary_size(uint8_t property);

}  // namespace kv::archive
