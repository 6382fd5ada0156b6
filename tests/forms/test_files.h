// Whole-file reads and writes for the tests that run the converter on files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace kv::forms::test {

// The repository root, which ctest passes in KV_SOURCE_DIR; empty when it is not set.
inline std::filesystem::path source_dir() {
    const char* dir = std::getenv("KV_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end, so that tests never write into the folder they are started from.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("kv-forms-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

}  // namespace kv::forms::test
