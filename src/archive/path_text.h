// Paths in messages: UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

namespace kv::archive {

inline std::string path_text(const std::filesystem::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace kv::archive
