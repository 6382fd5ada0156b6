#include "engine/trace_log.h"

#include <filesystem>
#include <fstream>

namespace kv::engine {

void TraceLog::line(std::u16string_view text) {
    if (m_path.empty()) return;
    std::string bytes;
    bytes.reserve((text.size() + 2) * 2);
    auto put = [&](char16_t c) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    };
    for (char16_t c : text) put(c);
    put(u'\r');
    put(u'\n');
    auto mode = std::ios::binary | (m_written ? std::ios::app : std::ios::trunc);
    std::ofstream out(std::filesystem::path(m_path), mode);
    if (!out) return;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_written = true;
}

}  // namespace kv::engine
