// Text files as "Read from Text File" and "Write to Text File" see them.
#pragma once

#include "statements/file_system.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::statements {

// The lines of a text file: UTF-8 (a byte order mark skipped), UTF-16 with its byte order mark,
// or, when the bytes are no valid UTF-8, the ANSI code page. A line ends at CR LF or LF; a
// carriage return that no line feed follows is dropped; a final line break adds no empty line.
std::vector<std::u16string> text_lines(std::string_view bytes, FileSystem& files);

// The file "Read from Text File" has open, kept between statements so that successive
// statements read successive lines.
class TextReader {
public:
    struct Read {
        std::optional<std::u16string> text;  // nothing when the file could not be opened
        bool at_end = true;
    };

    // One line, or with `all` every remaining line joined by the line-break token. A file that
    // cannot be opened, or holds no line, gives an empty text and the end.
    Read read(std::u16string_view path, bool all, FileSystem& files);
    // Forgets the open file when it is `path` (compared without regard to case), or any.
    void close_if(std::u16string_view path);
    void close() { m_path.clear(), m_lines.clear(), m_next = 0; }

private:
    std::u16string m_path;
    std::vector<std::u16string> m_lines;
    size_t m_next = 0;
};

// Inserts `line` first or appends it, and writes the file back as UTF-8 with a byte order mark
// and CR LF after every line. Failures are ignored.
enum class LinePlace { First, Last };
void write_text_line(std::u16string_view path, std::u16string_view line, LinePlace place, FileSystem& files);

}  // namespace kv::statements
