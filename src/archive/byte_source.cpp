/*
 * Basic pull sources, a compacting read-ahead window and a bounded read-to-end helper.
 */
#include "archive/byte_source.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_error.h"

namespace kv::archive {

size_t SpanSource::read(std::span<uint8_t> out) {
    size_t n = std::min(out.size(), m_data.size() - m_pos);
    if (n) std::memcpy(out.data(), m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

InputWindow::InputWindow(std::unique_ptr<ByteSource> source, size_t capacity)
    : m_source(std::move(source)), m_buffer(capacity) {}

bool InputWindow::ensure(size_t n) {
    if (m_end - m_pos >= n) return true;
    // Shifts unconsumed bytes to the front so the whole capacity is free for reading.
    if (m_pos != 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Loops because a read may return fewer bytes than asked; a 0 marks the source as ended.
    while (m_end < n && !m_source_ended) {
        size_t got = m_source->read(std::span(m_buffer).subspan(m_end));
        if (got == 0) m_source_ended = true;
        m_end += got;
    }
    return m_end >= n;
}

std::vector<uint8_t> read_all(ByteSource& source, uint64_t limit) {
    std::vector<uint8_t> data;
    size_t step = 1 << 16;
    for (;;) {
        size_t old = data.size();
        data.resize(old + step);
        size_t got = source.read(std::span(data).subspan(old));
        data.resize(old + got);
        if (got == 0) break;
        // Checked after each read, so up to one step past the limit is buffered before the error.
        if (data.size() > limit) fail(ErrorCode::damaged, "a stream is longer than its header says");
        // Steps double from 64 KiB up to 16 MiB.
        step = std::min<size_t>(step * 2, 1 << 24);
    }
    return data;
}

}  // namespace kv::archive
