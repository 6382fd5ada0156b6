// The folder a build writes into. A build lists the files it wrote in a manifest there; the
// next build removes exactly those, so nothing stale is left beside a new setup, and it refuses
// to touch a folder holding files no build wrote.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv::builder {

inline constexpr std::string_view k_manifest_name = ".kvbuild-files";

class OutputFolder {
public:
    explicit OutputFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Creates the folder, or removes the files the previous build listed. Raises
    // std::runtime_error, before anything is removed, when the folder holds other files.
    void prepare();
    // Notes a file (or a folder, with everything below it) the build wrote.
    void wrote(const std::filesystem::path& path);
    // Lists what the build wrote, for the next one.
    void write_manifest() const;

    const std::filesystem::path& path() const { return m_folder; }

private:
    std::vector<std::string> previous_files() const;

    std::filesystem::path m_folder;
    std::vector<std::string> m_written;  // relative, '/' separated
};

}  // namespace kv::builder
