// Whole-file reads and writes for the tests that run the converter on files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace kv::forms::test {

// The repository root, which ctest passes in KV_SOURCE_DIR; empty when it is not set.
inline std::filesystem::path source_dir() {
    const char* dir = std::getenv("KV_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

}  // namespace kv::forms::test
