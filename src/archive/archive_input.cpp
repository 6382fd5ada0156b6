#include "archive/archive_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_error.h"
#include "archive/path_text.h"

namespace kv::archive {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool seek_file(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

FileInput::FileInput(const std::filesystem::path& path)
    : m_name(path_text(path)), m_first_volume(path.extension() == ".001") {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) fail(ErrorCode::cannot_open, "cannot open archive '" + m_name + "': it is a folder");
    m_file = open_file(path, "rb");
    if (!m_file) fail(ErrorCode::cannot_open, "cannot open archive '" + m_name + "': " + std::strerror(errno));
    m_size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fclose(m_file);
        fail(ErrorCode::cannot_open, "cannot read the size of archive '" + m_name + "': " + ec.message());
    }
}

FileInput::~FileInput() {
    if (m_file) std::fclose(m_file);
}

void FileInput::read_at(uint64_t offset, std::span<uint8_t> out) {
    if (offset > m_size || out.size() > m_size - offset) fail(ErrorCode::damaged, "archive '" + m_name + "' is truncated");
    if (!seek_file(m_file, offset) || std::fread(out.data(), 1, out.size(), m_file) != out.size())
        fail(ErrorCode::cannot_open, "cannot read archive '" + m_name + "'");
}

void MemoryInput::read_at(uint64_t offset, std::span<uint8_t> out) {
    if (offset > m_data.size() || out.size() > m_data.size() - offset) fail(ErrorCode::damaged, "the archive is truncated");
    if (!out.empty()) std::memcpy(out.data(), m_data.data() + offset, out.size());
}

size_t InputSlice::read(std::span<uint8_t> out) {
    size_t n = size_t(std::min<uint64_t>(out.size(), m_left));
    if (n == 0) return 0;
    m_input.read_at(m_offset, out.first(n));
    m_offset += n;
    m_left -= n;
    return n;
}

}  // namespace kv::archive
