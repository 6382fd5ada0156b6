/*
 * Implements the file and memory inputs and the slice that reads one packed stream from either.
 * Both inputs check each read's range against their size before reading, so a short archive is
 * reported as damaged rather than as a read failure.
 */
#include "archive/archive_input.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_error.h"
#include "base/files.h"

namespace kv::archive {

FileInput::FileInput(std::u16string_view path) : m_name(path_text(path)), m_first_volume(path.ends_with(u".001")) {
    FileStatus status = file_status(path);
    if (status.kind == FileKind::folder) fail(ErrorCode::cannot_open, "cannot open archive '" + m_name + "': it is a folder");
    m_file = open_file(path, "rb");
    if (!m_file) fail(ErrorCode::cannot_open, "cannot open archive '" + m_name + "': " + errno_text());
    m_size = status.size;
}

FileInput::~FileInput() {
    if (m_file) std::fclose(m_file);
}

void FileInput::read_at(uint64_t offset, std::span<uint8_t> out) {
    // Written as two comparisons so that offset plus size cannot overflow; e.g. size 100, offset
    // 90 and 20 bytes: 20 > 10 fails.
    if (offset > m_size || out.size() > m_size - offset) fail(ErrorCode::damaged, "archive '" + m_name + "' is truncated");
    if (!seek_file(m_file, offset) || std::fread(out.data(), 1, out.size(), m_file) != out.size())
        fail(ErrorCode::cannot_open, "cannot read archive '" + m_name + "'");
}

void MemoryInput::read_at(uint64_t offset, std::span<uint8_t> out) {
    if (offset > m_data.size() || out.size() > m_data.size() - offset) fail(ErrorCode::damaged, "the archive is truncated");
    if (!out.empty()) std::memcpy(out.data(), m_data.data() + offset, out.size());
}

size_t InputSlice::read(std::span<uint8_t> out) {
    // Clamps the read to what is left of the stream; 0 means the stream is used up.
    size_t n = size_t(std::min<uint64_t>(out.size(), m_left));
    if (n == 0) return 0;
    m_input.read_at(m_offset, out.first(n));
    m_offset += n;
    m_left -= n;
    return n;
}

}  // namespace kv::archive
