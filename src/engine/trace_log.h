// The trace log: one line per phase, UTF-16 little-endian with CR LF. The first write of the
// process empties the file; later writes append, also after the path changes.
#pragma once

#include <string>
#include <string_view>

namespace kv::engine {

class TraceLog {
public:
    void set_path(std::u16string_view path) { m_path = path; }
    const std::u16string& path() const { return m_path; }
    // Writes nothing when no path is set; a file that cannot be written is skipped quietly,
    // since tracing must never stop a setup.
    void line(std::u16string_view text);

private:
    std::u16string m_path;
    bool m_written = false;
};

}  // namespace kv::engine
