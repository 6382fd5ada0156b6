// Shared helpers of the builder tests: scratch folders, a fabricated engine, file access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "builder/file_io.h"

namespace kv::builder::testing {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed after the test.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("kvbuild-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& relative) const { return m_path / relative; }

private:
    fs::path m_path;
};

inline void put(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    write_file(file, text);
}

inline std::string contents(const fs::path& file) {
    auto bytes = read_file(file);
    return std::string(bytes.begin(), bytes.end());
}

// A minimal 64-bit PE image whose one section ends at 0x400, followed by bytes a linker may
// leave behind; the build must cut them off.
inline std::vector<uint8_t> fake_engine() {
    std::vector<uint8_t> image(0x400, 0);
    image[0] = 'M', image[1] = 'Z', image[60] = 0x80;
    image[0x80] = 'P', image[0x81] = 'E';
    image[0x86] = 1;     // one section
    image[0x94] = 240;   // optional header size of a 64-bit image
    image[0x98] = 0x0B, image[0x99] = 0x02;  // a 64-bit optional header
    image[0x98 + 108] = 16;                  // with every data directory, all empty
    size_t section = 0x80 + 4 + 20 + 240;
    image[section + 17] = 0x02;  // raw size 0x200
    image[section + 21] = 0x02;  // raw offset 0x200
    for (char c : std::string("trailing linker bytes")) image.push_back(static_cast<uint8_t>(c));
    return image;
}

inline constexpr size_t k_fake_image_end = 0x400;
inline constexpr size_t k_library_marker = 0x300;  // a byte inside the section

// An engine folder with both architectures.
inline void make_engine_dir(const fs::path& dir) {
    auto engine = fake_engine();
    for (const char* arch : {"x64", "x86"}) {
        put(dir / arch / "korvane.exe", std::string(engine.begin(), engine.end()));
        auto library = engine;
        library[k_library_marker] = static_cast<uint8_t>(arch[1]);  // '6' or '8': which one was copied
        put(dir / arch / "qor.lib", std::string(library.begin(), library.end()));
    }
}

inline fs::path source_dir() {
    const char* dir = std::getenv("KV_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

}  // namespace kv::builder::testing
