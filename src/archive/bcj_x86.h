// The x86 branch converter (BCJ): relative CALL/JMP targets become absolute before
// compression, which makes repeated calls to one function look alike.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive/byte_source.h"

namespace kv::archive {

enum class BcjDirection { encode, decode };

class BcjX86 {
public:
    explicit BcjX86(BcjDirection direction) : m_direction(direction) {}
    // Converts what can be converted and returns how many leading bytes are final; the rest
    // (at most 4) must be passed again with more data, or left as they are at the end.
    size_t convert(std::span<uint8_t> data);

private:
    uint32_t convert_operand(uint32_t value, uint32_t position) const;

    BcjDirection m_direction;
    uint32_t m_position = 0;  // stream offset of data[0]
    uint32_t m_history = 0;   // recent candidate opcodes that were left alone (3 bits)
};

// Decodes a BCJ-filtered stream pulled from `input`.
class BcjX86Source final : public ByteSource {
public:
    explicit BcjX86Source(std::unique_ptr<ByteSource> input);
    size_t read(std::span<uint8_t> out) override;

private:
    std::unique_ptr<ByteSource> m_input;
    BcjX86 m_filter{BcjDirection::decode};
    std::vector<uint8_t> m_buffer;
    size_t m_begin = 0, m_ready = 0, m_end = 0;
    bool m_input_ended = false;
};

// Filters a whole buffer in place (the writer's use).
void bcj_x86_encode(std::span<uint8_t> data);

}  // namespace kv::archive
