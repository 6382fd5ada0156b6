// The four-stream x86 branch converter (BCJ2), decoding only: CALL and JMP targets travel in
// their own streams and a range-coded stream says which opcodes were converted.
#pragma once

#include <array>
#include <memory>

#include "archive/byte_source.h"

namespace kv::archive {

class Bcj2Source final : public ByteSource {
public:
    // Inputs in the coder's order: main, call targets, jump targets, range-coded flags.
    Bcj2Source(std::array<std::unique_ptr<ByteSource>, 4> inputs, uint64_t unpack_size);
    size_t read(std::span<uint8_t> out) override;

private:
    // A small read-ahead buffer over one input.
    struct Input {
        std::unique_ptr<ByteSource> source;
        std::vector<uint8_t> buffer;
        size_t pos = 0, end = 0;
        bool next(uint8_t& b);
    };
    uint8_t byte_from(Input& input);
    unsigned decode_flag(uint16_t& prob);

    std::array<Input, 4> m_in;
    uint64_t m_left;
    uint32_t m_out_pos = 0;  // bytes produced so far (wraps like the encoder's counter)
    uint8_t m_prev = 0;
    uint8_t m_pending[4] = {};
    size_t m_pending_count = 0, m_pending_pos = 0;
    uint16_t m_probs[258];
    uint32_t m_range = 0xFFFFFFFFu, m_code = 0;
};

}  // namespace kv::archive
