/*
 * Encodes a whole buffer as one raw LZMA stream. The input goes into the core's match-finder
 * window in pieces, and each piece is coded while k_keep_ahead bytes stay uncoded until the last
 * piece. After that, the optional end marker is written, the range coder is flushed and the five
 * property bytes are filled in.
 */
#include "archive/lzma_encoder.h"

#include "archive/lzma_encoder_core.h"

namespace kv::archive {

namespace {

// Bytes left uncoded while more input follows, so matches can reach full length.
constexpr uint32_t k_keep_ahead = k_match_len_max + 1;

}  // namespace

// Passes dictionary 0 and the default lc/lp/pb, so only the level's row decides the size, clamped
// to 4 KiB to 1.5 GiB.
uint32_t lzma_level_dictionary_size(int level) { return lzma_tuning(level, 0, 3, 0, 2).dictionary_size; }

std::vector<uint8_t> lzma_encode(std::span<const uint8_t> input, const LzmaEncoderOptions& options,
                                 uint8_t properties[5])
{
    LzmaTuning tuning = lzma_tuning(options.level, options.dictionary_size, options.lc, options.lp, options.pb);
    LzmaEncoderCore core(tuning, input.size());
    std::vector<uint8_t> out;
    RangeEncoder rc;
    rc.start(out);
    std::span<const uint8_t> rest = input;
    for (;;) {
        // append returns how many bytes the window took, so the loop keeps feeding until all input
        // has gone in.
        rest = rest.subspan(core.window().append(rest));
        uint32_t keep_ahead = rest.empty() ? 0 : k_keep_ahead;
        // Both end limits are UINT64_MAX, so only the input can stop encode here.
        core.encode(rc, {keep_ahead, UINT64_MAX, UINT64_MAX});
        if (rest.empty())
            break;
    }
    if (options.end_marker == LzmaEndMarker::Yes)
        core.encode_end_marker(rc);
    rc.finish();
    properties[0] = core.properties_byte();
    // Little-endian: for example, 1 << 23 gives the bytes 00 00 80 00.
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = static_cast<uint8_t>(tuning.dictionary_size >> (8 * i));
    return out;
}

}  // namespace kv::archive
