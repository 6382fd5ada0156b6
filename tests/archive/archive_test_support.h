// Small fixtures for the archive tests: a temporary folder, file helpers and a sample tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/writer_operations.h"

namespace kv::archive::test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& p) const { return m_path / p; }

private:
    fs::path m_path;
};

// A path from UTF-8 text (a plain std::string would be read in the ANSI code page on Windows).
inline fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

void write_file(const fs::path& path, const std::string& content);
std::string read_file(const fs::path& path);
std::vector<uint8_t> read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes);

// Relative path (generic form) -> content, with folders as "name/" -> "".
std::map<std::string, std::string> snapshot(const fs::path& root);

// A small tree with text, incompressible data, an executable, an empty file, an empty folder
// and a name outside ASCII.
void make_sample_tree(const fs::path& root);

// Items for a tree's contents, named relative to its root.
std::vector<InputItem> items_of(const fs::path& root);

}  // namespace kv::archive::test
