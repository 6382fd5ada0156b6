// A pull stream: decoders and filters read their input from one and are one for the next stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::archive {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to out.size() bytes; fewer only at the end of the stream (0 = ended).
    virtual size_t read(std::span<uint8_t> out) = 0;
};

// Reads a span that the caller keeps alive.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const uint8_t> data) : m_data(data) {}
    size_t read(std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

// Reads a buffer it owns.
class BufferSource final : public ByteSource {
public:
    explicit BufferSource(std::vector<uint8_t> data) : m_data(std::move(data)), m_span(m_data) {}
    size_t read(std::span<uint8_t> out) override { return m_span.read(out); }

private:
    std::vector<uint8_t> m_data;
    SpanSource m_span;
};

// Reads a source to its end, refusing more than `limit` bytes (ErrorCode::damaged).
std::vector<uint8_t> read_all(ByteSource& source, uint64_t limit);

}  // namespace kv::archive
