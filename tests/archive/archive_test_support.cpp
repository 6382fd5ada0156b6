/*
 * Helpers for archive tests: a temporary folder removed on destruction, binary file read and
 * write, and a map snapshot of a tree used to compare trees. make_sample_tree builds a varied
 * input tree: repetitive text, seeded random bytes, repeated 9-byte records, an empty file, a
 * non-ASCII file name and an empty folder. items_of runs collect_inputs from inside a root and
 * returns sources that are absolute under that root.
 */
#include "archive_test_support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace kv::archive::test {

TempFolder::TempFolder() {
    std::random_device random;
    // A random number in the name keeps concurrent or repeated runs from sharing a folder.
    m_path = fs::temp_directory_path() / ("kv-archive-test-" + std::to_string(random()));
    fs::create_directories(m_path);
}

TempFolder::~TempFolder() {
    // Errors are captured in `ec` so the destructor never throws.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void write_file(const fs::path& path, const std::string& content) {
    // Missing parent folders are created first, so nested paths such as root/data/x work directly.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Keys are '/'-separated relative paths. Folders get a key ending in '/' with empty content, so
// empty folders also show up when snapshots are compared.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        auto rel = fs::relative(e.path(), root).generic_u8string();
        std::string name(rel.begin(), rel.end());
        if (e.is_directory())
            files[name + "/"] = "";
        else
            files[name] = read_file(e.path());
    }
    return files;
}

void make_sample_tree(const fs::path& root) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of some repetitive text\n";
    // The fixed seed makes the noise identical on every run.
    std::mt19937 random(42);
    std::string noise(70000, '\0');
    for (auto& c : noise) c = char(random());
    // Call instructions with nearby targets, as in real code.
    std::string code;
    // 5000 records of 9 bytes each (45000 bytes) that differ only in the middle byte, which cycles
    // through 0 to 127.
    for (int i = 0; i < 5000; ++i) code += std::string("\x55\x8b\xec\xe8", 4) + char(i & 0x7F) + std::string("\x01\x00\x00\xc3", 4);
    write_file(root / "readme.txt", text);
    write_file(root / "data" / "noise.bin", noise);
    write_file(root / "bin" / "tool.exe", code);
    write_file(root / "bin" / "empty.dll", "");
    write_file(root / u8"data" / u8"ünï cödé €.txt", "non-ASCII name");
    fs::create_directories(root / "empty folder");
}

// The current directory is process-wide: it is switched to root so collect_inputs sees
// "."-relative paths, each source is then prefixed with root, and the previous directory is
// restored.
std::vector<InputItem> items_of(const fs::path& root) {
    auto here = fs::current_path();
    fs::current_path(root);
    auto items = collect_inputs({u"."});
    for (auto& item : items) item.source = (root / item.source).u16string();
    fs::current_path(here);
    return items;
}

}  // namespace kv::archive::test
