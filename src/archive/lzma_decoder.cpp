/*
 * Decodes LZMA and LZMA2 data. Range and decode_length form the range decoder, and LzmaDecoder
 * holds the probability model, the four match distances and a circular window that decode() fills.
 * decode() runs its symbol loop on local copies and copies new window bytes out to the caller's
 * buffer. LzmaSource pulls packed bytes through an InputWindow, consuming what the decoder reports
 * as read before refilling and continuing the same block. Lzma2Source parses chunk headers,
 * applies dictionary, property and state resets in that order, places stored chunks in the window,
 * and decodes each LZMA chunk from a span of exactly its packed size.
 */
#include "archive/lzma_decoder.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_error.h"

namespace kv::archive {
namespace {

// normalize shifts in a byte whenever range falls below 2^24, so the 11-bit probability product
// always has enough precision.
constexpr uint32_t k_top = 1u << 24;
constexpr uint32_t k_prob_init = 1u << 10;  // one half in 11-bit probabilities
// Each decoded bit moves p a thirty-second of the way toward 0 or 2048.
constexpr unsigned k_move_bits = 5;

// The range decoder state, kept in locals while a block of symbols is decoded.
struct Range {
    uint32_t range, code;
    const uint8_t* in;
    const uint8_t* end;
    // Set when normalize needs a byte past end. It shifts in a zero and decoding goes on, and
    // decode() reports data_error afterwards.
    bool overrun;

    inline void normalize() {
        if (range < k_top) {
            range <<= 8;
            if (in < end) {
                code = (code << 8) | *in++;
            } else {
                code <<= 8;
                overrun = true;
            }
        }
    }
    inline unsigned bit(uint16_t& p) {
        normalize();
        // bound is range scaled by p / 2048; a code below it decodes as 0.
        uint32_t bound = (range >> 11) * p;
        if (code < bound) {
            range = bound;
            p = uint16_t(p + (((1u << 11) - p) >> k_move_bits));
            return 0;
        }
        range -= bound;
        code -= bound;
        p = uint16_t(p - (p >> k_move_bits));
        return 1;
    }
    inline unsigned tree(uint16_t* probs, unsigned num_bits) {
        // Nodes start at 1, so probs[0] is never used. Subtracting 2^num_bits strips the leading
        // 1: bits 1, 0, 1 over 3 bits give m 13 and return 5.
        unsigned m = 1;
        for (unsigned i = 0; i < num_bits; ++i) m = (m << 1) | bit(probs[m]);
        return m - (1u << num_bits);
    }
    // Tree nodes are numbered from 1; node m lives at probs[m - 1].
    inline unsigned reverse_tree(uint16_t* probs, unsigned num_bits) {
        // Bits arrive lowest first; bits 1, 0 give symbol 1.
        unsigned m = 1, symbol = 0;
        for (unsigned i = 0; i < num_bits; ++i) {
            unsigned b = bit(probs[m - 1]);
            m = (m << 1) | b;
            symbol |= b << i;
        }
        return symbol;
    }
    // Reads equiprobable bits with no model; the mask 0u - b subtracts range only for a 1 bit.
    inline uint32_t direct(unsigned num_bits) {
        uint32_t result = 0;
        for (unsigned i = 0; i < num_bits; ++i) {
            normalize();
            range >>= 1;
            uint32_t b = code >= range ? 1 : 0;
            code -= range & (0u - b);
            result = (result << 1) | b;
        }
        return result;
    }
};

template <typename Model>
unsigned decode_length(Range& rc, Model& m, unsigned pos_state) {
    if (rc.bit(m.choice) == 0) return 2 + rc.tree(m.low[pos_state], 3);
    if (rc.bit(m.choice2) == 0) return 10 + rc.tree(m.mid[pos_state], 3);
    return 18 + rc.tree(m.high, 8);
}

}  // namespace

bool parse_lzma_literal_bits(uint8_t value, LzmaLiteralBits& bits) {
    // The byte is (pb * 5 + lp) * 9 + lc; 93 gives lc 3, lp 0, pb 2, and 225 or more is rejected.
    if (value >= 9 * 5 * 5) return false;
    bits.lc = value % 9;
    bits.lp = (value / 9) % 5;
    bits.pb = value / 45;
    return true;
}

// The capacity is kept at least 1, so a zero request still leaves room for one byte.
LzmaDecoder::LzmaDecoder(size_t window_capacity) : m_window_capacity(std::max<size_t>(window_capacity, 1)) {}

void LzmaDecoder::set_literal_bits(const LzmaLiteralBits& bits) {
    m_bits = bits;
    // There are 2^(lc + lp) literal coders of 0x300 probabilities each; lc 3, lp 0 gives 6144
    // entries.
    m_literals.assign(size_t(0x300) << (bits.lc + bits.lp), uint16_t(k_prob_init));
}

void LzmaDecoder::reset_state() {
    // Model holds only uint16_t arrays, so it is filled as one flat run of probabilities.
    uint16_t* p = reinterpret_cast<uint16_t*>(&m_model);
    std::fill(p, p + sizeof(Model) / sizeof(uint16_t), uint16_t(k_prob_init));
    std::fill(m_literals.begin(), m_literals.end(), uint16_t(k_prob_init));
    m_state = 0;
    std::fill(std::begin(m_rep), std::end(m_rep), 0u);
    m_pending_len = 0;
}

void LzmaDecoder::reset_dictionary() {
    // The window memory stays allocated; with m_total at 0, any distance into older bytes fails
    // the rep0 < total checks.
    m_pos = 0;
    m_total = 0;
    m_wrapped = false;
    m_pending_len = 0;
}

bool LzmaDecoder::start_block(std::span<const uint8_t> input, InputEnd end) {
    // continue_block runs first so the input pointers are set even when this fails. The block must
    // open with a zero byte and then four big-endian bytes of initial code.
    continue_block(input, end);
    if (input.size() < 5 || input[0] != 0) return false;
    m_code = uint32_t(input[1]) << 24 | uint32_t(input[2]) << 16 | uint32_t(input[3]) << 8 | input[4];
    m_range = 0xFFFFFFFFu;
    m_in += 5;
    return true;
}

void LzmaDecoder::continue_block(std::span<const uint8_t> input, InputEnd end) {
    // Restarting m_in_begin makes block_consumed count from this span, while range and code carry
    // on from the earlier span.
    m_in_begin = m_in = input.data();
    m_in_end = input.data() + input.size();
    m_in_end_kind = end;
}

// The window is allocated whole at the first byte but not filled: its pages cost memory only
// as output reaches them, and it never moves (growing by copies would briefly need it twice).
void LzmaDecoder::grow_window() {
    // Called only when the write position reaches m_window_size: the first time (size 0) it
    // allocates, and later it wraps the position to 0.
    if (!m_window) {
        m_window.reset(new uint8_t[m_window_capacity]);
        m_window_size = m_window_capacity;
    } else {
        m_pos = 0;
        m_wrapped = true;
    }
}

void LzmaDecoder::put_byte(uint8_t b) {
    if (m_pos == m_window_size) grow_window();
    m_window[m_pos++] = b;
    ++m_total;
}

void LzmaDecoder::append_stored(std::span<const uint8_t> data) {
    for (uint8_t b : data) put_byte(b);
}

size_t LzmaDecoder::copy_match(uint8_t* out, size_t limit) {
    // Finishes a match that decode() cut short; rep0 still holds that match's distance. With a
    // window of 100, pos 3 and dist 5, the source wraps to 98.
    size_t n = std::min(m_pending_len, limit);
    size_t dist = size_t(m_rep[0]) + 1;
    for (size_t i = 0; i < n; ++i) {
        if (m_pos == m_window_size) grow_window();
        size_t src = m_pos >= dist ? m_pos - dist : m_pos + m_window_size - dist;
        uint8_t b = m_window[src];
        m_window[m_pos++] = b;
        out[i] = b;
    }
    m_total += n;
    m_pending_len -= n;
    return n;
}

LzmaDecoder::Status LzmaDecoder::decode(uint8_t* out, size_t count, size_t& produced) {
    produced = copy_match(out, count);
    // If the finished match left too little input for a whole symbol, the caller must refill
    // first.
    if (needs_input()) return Status::ok;
    // Everything the loop touches lives in locals: stores through byte pointers could alias
    // members and force reloads after every byte.
    Range rc{m_range, m_code, m_in, m_in_end, false};
    uint32_t state = m_state, rep0 = m_rep[0], rep1 = m_rep[1], rep2 = m_rep[2], rep3 = m_rep[3];
    uint8_t* win = m_window.get();
    size_t win_size = m_window_size, pos = m_pos;
    uint64_t total = m_total;
    const uint32_t pb_mask = (1u << m_bits.pb) - 1, lp_mask = (1u << m_bits.lp) - 1;
    const unsigned lc = m_bits.lc;
    const uint64_t capacity = m_window_capacity;
    uint16_t* const literals = m_literals.data();
    Model& m = m_model;
    Status status = Status::ok;
    // Past `stop` the next symbol might need bytes beyond the span; final input has no such
    // point, since running out there is damage that the range decoder reports.
    const uint8_t* const stop = m_in_end_kind == InputEnd::final ? m_in_end : m_in_end - k_input_margin;

    // Bytes are decoded into the window only; what was decoded since `fresh` is copied out in
    // one piece before the window wraps or moves, and at the end.
    size_t fresh = pos;
    uint8_t* out_next = out + produced;
    auto flush = [&] {
        if (pos == fresh) return;  // also before the window's first allocation
        std::memcpy(out_next, win + fresh, pos - fresh);
        out_next += pos - fresh;
        fresh = pos;
    };
    // Bytes since fresh are flushed first because grow_window wraps pos to 0 and later writes
    // overwrite them; m_pos is synced because grow_window uses the member.
    auto make_room = [&] {
        if (pos != win_size) return;
        flush();
        m_pos = pos;
        grow_window();
        win = m_window.get();
        win_size = m_window_size;
        fresh = pos = m_pos;
    };
    // Returns the byte dist + 1 back, wrapping around the window end; byte_back(0) is the previous
    // byte.
    auto byte_back = [&](uint32_t dist) { return win[pos > dist ? pos - dist - 1 : pos + win_size - dist - 1]; };
    auto put = [&](uint8_t b) {
        make_room();
        win[pos++] = b;
        ++total;
        ++produced;
    };

    while (produced < count && rc.in <= stop) {
        unsigned pos_state = unsigned(total) & pb_mask;
        if (rc.bit(m.is_match[state][pos_state]) == 0) {
            unsigned prev = total == 0 ? 0 : byte_back(0);
            // The literal coder comes from the low lp bits of total and the top lc bits of the
            // previous byte; with lc 3 and lp 0, a previous byte 0xC5 picks coder 6.
            uint16_t* probs = literals + 0x300 * (((unsigned(total) & lp_mask) << lc) + (prev >> (8 - lc)));
            unsigned symbol = 1;
            // States 7 and up follow a match, so the literal is coded against the byte at rep0,
            // with its bits adding an offset until the first bit that differs.
            if (state >= 7) {
                // A distance must stay inside the data since the last dictionary reset and inside
                // the window.
                if (rep0 >= total || rep0 >= capacity) { status = Status::data_error; break; }
                unsigned match_byte = byte_back(rep0);
                do {
                    unsigned match_bit = (match_byte >> 7) & 1;
                    match_byte <<= 1;
                    unsigned b = rc.bit(probs[((1 + match_bit) << 8) + symbol]);
                    symbol = (symbol << 1) | b;
                    if (match_bit != b) break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100) symbol = (symbol << 1) | rc.bit(probs[symbol]);
            // After a literal, states 0-3 go to 0, 4-9 drop by 3 and 10-11 drop by 6.
            state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
            put(uint8_t(symbol));
            continue;
        }
        unsigned len;
        if (rc.bit(m.is_rep[state]) == 0) {
            len = decode_length(rc, m.len, pos_state);
            state = state < 7 ? 7 : 10;
            // Lengths 2, 3 and 4 use their own slot trees; every longer length shares the fourth.
            unsigned slot = rc.tree(m.pos_slot[std::min(len - 2, 3u)], 6);
            uint32_t dist = slot;
            // From slot 4 up, the distance is (2 or 3) << ((slot >> 1) - 1) plus extra bits. Slot
            // 9 gives base 24 plus 3 bits, so 24-31.
            if (slot >= 4) {
                unsigned direct_bits = (slot >> 1) - 1;
                dist = (2 | (slot & 1)) << direct_bits;
                if (slot < 14) {
                    dist += rc.reverse_tree(m.spec_pos + (dist - slot), direct_bits);
                } else {
                    // Large slots read their middle bits without a model and the low 4 bits
                    // through the align tree.
                    dist += rc.direct(direct_bits - 4) << 4;
                    dist += rc.reverse_tree(m.align, 4);
                }
            }
            // A distance of all ones is the end marker.
            if (dist == 0xFFFFFFFFu) { status = Status::end_marker; break; }
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = dist;
        } else {
            // A rep0 hit with a zero long bit is a one-byte match; other rep hits move the chosen
            // distance to the front of the list.
            if (rc.bit(m.is_rep_g0[state]) == 0) {
                if (rc.bit(m.is_rep0_long[state][pos_state]) == 0) {
                    if (rep0 >= total || rep0 >= capacity) { status = Status::data_error; break; }
                    state = state < 7 ? 9 : 11;
                    put(byte_back(rep0));
                    continue;
                }
            } else {
                uint32_t dist;
                if (rc.bit(m.is_rep_g1[state]) == 0) {
                    dist = rep1;
                } else {
                    if (rc.bit(m.is_rep_g2[state]) == 0) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            len = decode_length(rc, m.rep_len, pos_state);
            state = state < 7 ? 8 : 11;
        }
        // Checked here for every match kind, after rep0 has taken its new value.
        if (rep0 >= total || rep0 >= capacity) { status = Status::data_error; break; }
        // Copy the match; what does not fit in this call stays pending.
        size_t n = std::min<size_t>(len, count - produced), dist = size_t(rep0) + 1;
        m_pending_len = len - n;
        total += n;
        while (n > 0) {
            make_room();
            size_t src = pos >= dist ? pos - dist : pos + win_size - dist;
            // The run stops at the window end on both the write and the read side, so neither
            // wraps inside it.
            size_t run = std::min({n, win_size - pos, win_size - src});
            // A match closer than its length repeats bytes it is writing: byte by byte then.
            if (run >= 16 && (src + run <= pos || pos + run <= src)) {
                std::memcpy(win + pos, win + src, run);
            } else {
                // With dist 1 and run 5, the loop repeats the last byte five times.
                for (size_t i = 0; i < run; ++i) win[pos + i] = win[src + i];
            }
            pos += run;
            produced += run;
            n -= run;
        }
    }
    flush();
    // A symbol that read past the span end is damage, even if it decoded.
    if (rc.overrun) status = Status::data_error;
    m_range = rc.range;
    m_code = rc.code;
    m_in = rc.in;
    m_state = state;
    m_rep[0] = rep0;
    m_rep[1] = rep1;
    m_rep[2] = rep2;
    m_rep[3] = rep3;
    m_pos = pos;
    m_total = total;
    return status;
}

// ---- LZMA coder

namespace {

// How much packed input the LZMA coder buffers per refill.
constexpr size_t k_lzma_input_window = size_t(1) << 16;
// An LZMA2 chunk holds at most 64 KiB of packed data after a header of up to six bytes.
constexpr size_t k_lzma2_input_window = (size_t(1) << 16) + 64;

LzmaDecoder::InputEnd input_end(const InputWindow& input) {
    // Input is final only once the underlying source has ended.
    return input.source_ended() ? LzmaDecoder::InputEnd::final : LzmaDecoder::InputEnd::more_follows;
}

}  // namespace

LzmaSource::LzmaSource(std::unique_ptr<ByteSource> input, std::span<const uint8_t> properties, uint64_t unpack_size,
                       size_t max_window)
    : m_input(std::move(input), k_lzma_input_window), m_decoder(0), m_left(unpack_size) {
    LzmaLiteralBits bits;
    if (properties.size() < 5 || !parse_lzma_literal_bits(properties[0], bits))
        fail(ErrorCode::damaged, "invalid LZMA properties");
    uint32_t dict = uint32_t(properties[1]) | uint32_t(properties[2]) << 8 | uint32_t(properties[3]) << 16 |
                    uint32_t(properties[4]) << 24;
    // The window is the dictionary size, at least 4096 but no more than the output; a 64 MiB
    // dictionary with 10000 output bytes needs only 10000.
    uint64_t window = std::min<uint64_t>(std::max<uint32_t>(dict, 4096), unpack_size);
    // Checked before any allocation, so an oversized header fails at once.
    if (window > max_window) fail(ErrorCode::out_of_memory, "the LZMA dictionary is larger than the memory limit");
    m_decoder = LzmaDecoder(size_t(window));
    m_decoder.set_literal_bits(bits);
    m_decoder.reset_state();
    m_input.fill();
    if (!m_decoder.start_block(m_input.view(), input_end(m_input)))
        fail(ErrorCode::damaged, "LZMA data are damaged (bad stream start)");
}

void LzmaSource::refill() {
    // Drops what the decoder read, tops the buffer up, and continues the same block over the
    // unread bytes.
    m_input.consume(m_decoder.block_consumed());
    m_input.fill();
    m_decoder.continue_block(m_input.view(), input_end(m_input));
}

size_t LzmaSource::read(std::span<uint8_t> out) {
    // Output never goes past unpack_size, so a drained source returns 0.
    size_t want = size_t(std::min<uint64_t>(out.size(), m_left)), done = 0;
    while (done < want) {
        if (m_decoder.needs_input()) refill();
        size_t produced = 0;
        auto status = m_decoder.decode(out.data() + done, want - done, produced);
        done += produced;
        m_left -= produced;
        if (status == LzmaDecoder::Status::data_error) fail(ErrorCode::damaged, "LZMA data are damaged");
        // An end marker is accepted only exactly at the expected size.
        if (status == LzmaDecoder::Status::end_marker) {
            if (m_left != 0) fail(ErrorCode::damaged, "LZMA data end before the expected size");
            break;
        }
    }
    return done;
}

// ---- LZMA2 coder

uint32_t lzma2_dictionary_size(uint8_t property) {
    // This is the inverse of the encoder's property encoding: 18 is 2 MiB, 19 is 3 MiB, and 40 is
    // the largest 32-bit value.
    if (property > 40) fail(ErrorCode::damaged, "invalid LZMA2 dictionary size");
    if (property == 40) return 0xFFFFFFFFu;
    return (2u | (property & 1u)) << (property / 2 + 11);
}

Lzma2Source::Lzma2Source(std::unique_ptr<ByteSource> input, std::span<const uint8_t> properties, uint64_t unpack_size,
                         size_t max_window)
    : m_input(std::move(input), k_lzma2_input_window), m_decoder(0), m_left(unpack_size) {
    if (properties.size() < 1) fail(ErrorCode::damaged, "missing LZMA2 properties");
    uint64_t window = std::min<uint64_t>(std::max<uint32_t>(lzma2_dictionary_size(properties[0]), 4096), unpack_size);
    if (window > max_window) fail(ErrorCode::out_of_memory, "the LZMA2 dictionary is larger than the memory limit");
    // No literal bits are set here; the m_need_* flags make the first chunks supply the dictionary
    // reset and the properties.
    m_decoder = LzmaDecoder(size_t(window));
}

void Lzma2Source::need(size_t n) {
    if (!m_input.ensure(n)) fail(ErrorCode::damaged, "LZMA2 data are truncated");
}

// Reads the next chunk header; false at the end marker. An LZMA chunk's packed bytes stay in
// the input window, unconsumed, until the chunk is decoded.
bool Lzma2Source::next_chunk() {
    // Control 0 ends the stream, 1 and 2 are stored chunks (1 resetting the dictionary), 3 to 0x7F
    // are invalid, and 0x80 and up are LZMA chunks.
    need(1);
    uint8_t control = m_input.view()[0];
    m_input.consume(1);
    if (control == 0) return false;
    if (control == 1 || control == 2) {
        if (control == 1) {
            m_decoder.reset_dictionary();
            m_need_dictionary_reset = false;
        }
        if (m_need_dictionary_reset) fail(ErrorCode::damaged, "LZMA2 data do not start with a dictionary reset");
        need(2);
        auto size = m_input.view();
        m_chunk_left = ((size_t(size[0]) << 8) | size[1]) + 1;
        m_input.consume(2);
        m_chunk_stored = true;
        return true;
    }
    if (control < 0x80) fail(ErrorCode::damaged, "invalid LZMA2 chunk type");
    need(4);
    auto sizes = m_input.view();
    unsigned mode = (control >> 5) & 3;
    // Unpacked size is 21 bits taken from the control byte and the next two bytes, plus one, up to
    // 2 MiB; packed size is 16 bits plus one, up to 64 KiB.
    m_chunk_left = ((size_t(control & 0x1F) << 16) | (size_t(sizes[0]) << 8) | sizes[1]) + 1;
    m_chunk_packed = ((size_t(sizes[2]) << 8) | sizes[3]) + 1;
    m_input.consume(4);
    // Mode 3 resets the dictionary, modes 2-3 load properties, and modes 1-3 reset state, in that
    // order, so the literal table is resized before it is reset.
    if (mode == 3) {
        m_decoder.reset_dictionary();
        m_need_dictionary_reset = false;
    }
    if (m_need_dictionary_reset) fail(ErrorCode::damaged, "LZMA2 data do not start with a dictionary reset");
    if (mode >= 2) {
        need(1);
        LzmaLiteralBits bits;
        if (!parse_lzma_literal_bits(m_input.view()[0], bits) || bits.lc + bits.lp > 4)
            fail(ErrorCode::damaged, "invalid LZMA2 chunk properties");
        m_input.consume(1);
        m_decoder.set_literal_bits(bits);
        m_need_properties = false;
    }
    if (m_need_properties) fail(ErrorCode::damaged, "LZMA2 chunk without properties");
    if (mode >= 1) m_decoder.reset_state();
    // The whole packed chunk must sit in the input window; the block is final, so the decoder may
    // read to its very end.
    need(m_chunk_packed);
    if (!m_decoder.start_block(m_input.view().first(m_chunk_packed), LzmaDecoder::InputEnd::final))
        fail(ErrorCode::damaged, "LZMA2 data are damaged (bad chunk start)");
    m_chunk_stored = false;
    return true;
}

size_t Lzma2Source::read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size() && m_left > 0 && !m_ended) {
        if (m_chunk_left == 0) {
            // At an LZMA chunk's end, a match still unfinished is damage, and the chunk's packed
            // bytes are consumed only now. The first call has no packed bytes and goes straight to
            // the header.
            if (!m_chunk_stored && m_chunk_packed) {
                if (m_decoder.has_pending_match()) fail(ErrorCode::damaged, "LZMA2 match crosses a chunk end");
                m_input.consume(m_chunk_packed);
                m_chunk_packed = 0;
            }
            if (!next_chunk()) { m_ended = true; break; }
        }
        size_t want = size_t(std::min<uint64_t>({out.size() - done, m_chunk_left, m_left}));
        size_t produced = 0;
        if (m_chunk_stored) {
            // Stored bytes also go into the window so later LZMA chunks can match against them.
            need(want);
            auto bytes = m_input.view().first(want);
            m_decoder.append_stored(bytes);
            std::memcpy(out.data() + done, bytes.data(), want);
            m_input.consume(want);
            produced = want;
        } else {
            auto status = m_decoder.decode(out.data() + done, want, produced);
            // LZMA2 has no end marker inside chunks, so end_marker counts as damage too.
            if (status != LzmaDecoder::Status::ok) fail(ErrorCode::damaged, "LZMA2 data are damaged");
        }
        done += produced;
        m_chunk_left -= produced;
        m_left -= produced;
    }
    // The stream's end byte came before unpack_size bytes were produced.
    if (done < out.size() && m_left > 0 && m_ended) fail(ErrorCode::damaged, "LZMA2 data end before the expected size");
    return done;
}

}  // namespace kv::archive
