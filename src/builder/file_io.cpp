/*
 * Whole-file reading and writing over std::filesystem paths, with UTF-8 conversions so that names
 * outside ASCII survive in paths and messages; each failure throws std::runtime_error naming the
 * file.
 */
#include "builder/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kv::builder {

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
    std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open '" + path_text(path) + "': " + std::strerror(errno));
    // Binary mode with istreambuf_iterator takes every byte unchanged, and bad() afterwards
    // catches a read error, which reaching end of file alone would not report.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read '" + path_text(path) + "'");
    return bytes;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create '" + path_text(path) + "': " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush reports a failed write here, before the stream closes.
    if (!out.flush()) throw std::runtime_error("cannot write '" + path_text(path) + "'");
}

}  // namespace kv::builder
