#include "engine/trace_log.h"

#include "base/files.h"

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
    // A line the log cannot take is lost; the next line tries again.
    if (!write_file_bytes(m_path, bytes, m_written ? WriteMode::append : WriteMode::replace)) m_written = true;
}

}  // namespace kv::engine
