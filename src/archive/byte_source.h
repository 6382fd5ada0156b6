// A pull stream: decoders and filters read their input from one and are one for the next stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A read-ahead window over a source for decoders that parse their input in place: the bytes
// in view stay put until consumed, and more are read only when asked for.
class InputWindow {
public:
    InputWindow(std::unique_ptr<ByteSource> source, size_t capacity);

    // Makes at least `n` bytes (n <= capacity) visible; false when the source ends first.
    bool ensure(size_t n);
    // Reads until the window is full or the source has ended.
    void fill() { ensure(m_buffer.size()); }
    std::span<const uint8_t> view() const { return std::span<const uint8_t>(m_buffer).subspan(m_pos, m_end - m_pos); }
    void consume(size_t n) { m_pos += n; }
    bool source_ended() const { return m_source_ended; }

private:
    std::unique_ptr<ByteSource> m_source;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0, m_end = 0;
    bool m_source_ended = false;
};

// Reads a source to its end, refusing more than `limit` bytes (ErrorCode::damaged).
std::vector<uint8_t> read_all(ByteSource& source, uint64_t limit);

}  // namespace kv::archive
