/*
 * Turns input bytes into a raw LZMA2 stream by driving an LZMA core coder one chunk at a time.
 * write() appends input to the core's window and pumps it. pump() opens a chunk with a fresh range
 * encoder writing into packed, then lets the core encode until input runs short or a chunk bound
 * is hit. close_chunk() then emits the chunk as a stored or an LZMA chunk. The need_* flags carry
 * what the next chunk header must announce, so the first chunk written always resets the
 * dictionary. finish() encodes with no lookahead reserve, closes the last chunk and appends the
 * end byte; any later call throws.
 */
#include "archive/lzma2_encoder.h"

#include <stdexcept>

#include "archive/lzma_encoder_core.h"

namespace kv::archive {

namespace {

constexpr uint64_t k_chunk_unpacked_max = 1 << 21;
constexpr uint64_t k_chunk_packed_max = 1 << 16;
constexpr uint32_t k_stored_chunk_max = 1 << 16;
constexpr uint32_t k_keep_ahead = k_match_len_max + 1;
// LZMA2 allows lc + lp <= 4; these are the values everyone uses.
constexpr int k_lc = 3, k_lp = 0, k_pb = 2;

constexpr uint8_t k_control_end = 0x00;
constexpr uint8_t k_control_stored_reset_dictionary = 0x01;
constexpr uint8_t k_control_stored = 0x02;
constexpr uint8_t k_control_lzma = 0x80;
// These values go into bits 5-6 of an LZMA chunk's control byte; the decoder resets its state for
// 1 and up, takes a properties byte for 2 and up, and resets its dictionary for 3.
enum Reset : uint8_t { k_reset_none = 0, k_reset_state = 1, k_reset_properties = 2, k_reset_dictionary = 3 };

// Writes the low 16 bits high byte first; callers pass sizes minus one, so 65536 is written as
// 0xFF 0xFF.
void put_be16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

// Size for p is (2 or 3) << (p / 2 + 11), so p 0, 1, 2 give 4096, 6144, 8192; a request of 5000
// returns 1. Requests above 3 << 30, the size for p 39, fall through to 40.
uint8_t lzma2_dictionary_property(uint32_t dictionary_size)
{
    for (uint8_t p = 0; p < 40; ++p) {
        uint64_t size = uint64_t{2u | (p & 1u)} << (p / 2 + 11);
        if (size >= dictionary_size)
            return p;
    }
    return 40;
}

uint8_t lzma2_dictionary_property(const Lzma2EncoderOptions& options)
{
    return lzma2_dictionary_property(
        lzma_tuning(options.level, options.dictionary_size, k_lc, k_lp, k_pb).dictionary_size);
}

// chunk_resets_state records whether the open chunk began with a core state reset;
// need_state_reset can be set again before that chunk is written.
struct Lzma2Encoder::State {
    State(const LzmaTuning& tuning, uint64_t expected_size) : core(tuning, expected_size) {}

    void pump(bool last, std::vector<uint8_t>& out);
    void open_chunk();
    void close_chunk(std::vector<uint8_t>& out);
    void write_stored(uint64_t unpacked, std::vector<uint8_t>& out);
    void write_lzma(uint64_t unpacked, std::vector<uint8_t>& out);

    LzmaEncoderCore core;
    RangeEncoder rc;
    std::vector<uint8_t> packed;
    uint64_t chunk_start = 0;
    bool chunk_open = false;
    bool chunk_resets_state = false;
    bool need_dictionary_reset = true;
    bool need_properties = true;
    bool need_state_reset = true;
    bool finished = false;
};

// Each chunk is its own range-coded block, so packed is cleared and the encoder restarted;
// chunk_start lets close_chunk measure the chunk's unpacked length.
void Lzma2Encoder::State::open_chunk()
{
    packed.clear();
    rc.start(packed);
    chunk_start = core.position();
    chunk_resets_state = need_state_reset;
    if (need_state_reset)
        core.reset_state();
    chunk_open = true;
}

void Lzma2Encoder::State::pump(bool last, std::vector<uint8_t>& out)
{
    for (;;) {
        if (!chunk_open)
            open_chunk();
        // The core stops on running short of input, on reaching 2 MiB past chunk_start, or on
        // nearing the 64 KiB packed limit.
        LzmaStop stop = core.encode(rc, {last ? 0 : k_keep_ahead, chunk_start + k_chunk_unpacked_max, k_chunk_packed_max});
        // While more input may follow, the chunk stays open so the next write() continues it.
        if (stop == LzmaStop::Input && !last)
            return;
        // A full chunk is closed and the loop opens another; on the last pump the Input stop
        // closes the final chunk and returns.
        close_chunk(out);
        if (stop == LzmaStop::Input)
            return;
    }
}

void Lzma2Encoder::State::close_chunk(std::vector<uint8_t>& out)
{
    chunk_open = false;
    uint64_t unpacked = core.position() - chunk_start;
    // An empty chunk, such as finish() right after a full chunk, writes nothing and leaves every
    // flag as it was.
    if (unpacked == 0)
        return;
    rc.finish();
    if (packed.size() > k_chunk_packed_max)
        throw std::logic_error("LZMA2 chunk of " + std::to_string(packed.size()) + " bytes exceeds the chunk limit");
    // A stored chunk has a 3-byte header, an LZMA chunk 5 or 6.
    if (packed.size() + 3 >= unpacked)
        write_stored(unpacked, out);
    else
        write_lzma(unpacked, out);
}

void Lzma2Encoder::State::write_stored(uint64_t unpacked, std::vector<uint8_t>& out)
{
    // The chunk's bytes are the last unpacked bytes before the core's emit cursor. They are split
    // into pieces of at most 64 KiB, so a 2 MiB chunk becomes 32 stored chunks.
    const uint8_t* data = core.emit_cursor() - unpacked;
    while (unpacked != 0) {
        uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(unpacked, k_stored_chunk_max));
        out.push_back(need_dictionary_reset ? k_control_stored_reset_dictionary : k_control_stored);
        put_be16(out, size - 1);
        out.insert(out.end(), data, data + size);
        // The first piece resets the dictionary; asking for properties then makes the next LZMA
        // chunk use mode 2 rather than mode 3, which would discard the bytes just stored.
        if (need_dictionary_reset)
            need_properties = true;
        need_dictionary_reset = false;
        data += size;
        unpacked -= size;
    }
    // The coder state moved on while coding this chunk; the decoder's did not.
    need_state_reset = true;
}

void Lzma2Encoder::State::write_lzma(uint64_t unpacked, std::vector<uint8_t>& out)
{
    // The strongest needed reset wins: the first chunk gets 3, an LZMA chunk after a
    // dictionary-resetting stored chunk gets 2, and one after a plain stored chunk gets 1.
    uint8_t reset = need_dictionary_reset ? k_reset_dictionary
                    : need_properties     ? k_reset_properties
                    : chunk_resets_state  ? k_reset_state
                                          : k_reset_none;
    uint32_t size = static_cast<uint32_t>(unpacked - 1);
    // Bits 16-20 of size minus one fill the low control bits; a 2 MiB chunk has size 0x1FFFFF,
    // giving low bits 0x1F and then 0xFFFF.
    out.push_back(static_cast<uint8_t>(k_control_lzma | (reset << 5) | (size >> 16)));
    put_be16(out, size & 0xFFFF);
    put_be16(out, static_cast<uint32_t>(packed.size() - 1));
    if (reset >= k_reset_properties)
        out.push_back(core.properties_byte());
    out.insert(out.end(), packed.begin(), packed.end());
    need_dictionary_reset = need_properties = need_state_reset = false;
}

namespace {

// A dictionary larger than the whole input buys nothing and costs memory on both sides (the
// decoder allocates what the property announces), so a known size caps it.
LzmaTuning tuning_for(const Lzma2EncoderOptions& options, uint64_t expected_size)
{
    LzmaTuning tuning = lzma_tuning(options.level, options.dictionary_size, k_lc, k_lp, k_pb);
    // Zero means the size is unknown; a level dictionary of 8 MiB with 100000 input bytes is
    // retuned to 100000.
    if (expected_size != 0 && expected_size < tuning.dictionary_size)
        tuning = lzma_tuning(options.level, static_cast<uint32_t>(expected_size), k_lc, k_lp, k_pb);
    return tuning;
}

}  // namespace

Lzma2Encoder::Lzma2Encoder(const Lzma2EncoderOptions& options, uint64_t expected_size)
    : m_state(std::make_unique<State>(tuning_for(options, expected_size), expected_size))
{
}

Lzma2Encoder::~Lzma2Encoder() = default;

uint8_t Lzma2Encoder::dictionary_property() const
{
    // Reports the tuning the core actually uses, including any cap from expected_size.
    return lzma2_dictionary_property(m_state->core.tuning().dictionary_size);
}

void Lzma2Encoder::write(std::span<const uint8_t> block, std::vector<uint8_t>& out)
{
    if (m_state->finished)
        throw std::logic_error("LZMA2 encoder written to after finish");
    while (!block.empty()) {
        // append() may take only part of the block and returns how much it took, so appending and
        // encoding alternate until the block is used up.
        block = block.subspan(m_state->core.window().append(block));
        m_state->pump(false, out);
    }
}

void Lzma2Encoder::finish(std::vector<uint8_t>& out)
{
    if (m_state->finished)
        throw std::logic_error("LZMA2 encoder finished twice");
    // With last set, pump encodes every remaining byte and closes the chunk before the end byte is
    // written.
    m_state->pump(true, out);
    out.push_back(k_control_end);
    m_state->finished = true;
}

std::vector<uint8_t> lzma2_encode(std::span<const uint8_t> input, const Lzma2EncoderOptions& options)
{
    // An empty input passes 0, which leaves the dictionary uncapped; the output is then just the
    // end byte.
    Lzma2Encoder encoder(options, input.size());
    std::vector<uint8_t> out;
    encoder.write(input, out);
    encoder.finish(out);
    return out;
}

}  // namespace kv::archive
