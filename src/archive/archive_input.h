// Random-access input for the reader: an archive file or bytes in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace kv::archive {

class ArchiveInput {
public:
    virtual ~ArchiveInput() = default;
    virtual uint64_t size() const = 0;
    // Fills `out` from `offset`; a read past the end is ErrorCode::damaged.
    virtual void read_at(uint64_t offset, std::span<uint8_t> out) = 0;
};

class FileInput final : public ArchiveInput {
public:
    explicit FileInput(const std::filesystem::path& path);  // ErrorCode::cannot_open
    ~FileInput() override;
    uint64_t size() const override { return m_size; }
    void read_at(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
    std::string m_name;
};

class MemoryInput final : public ArchiveInput {
public:
    explicit MemoryInput(std::span<const uint8_t> data) : m_data(data) {}
    uint64_t size() const override { return m_data.size(); }
    void read_at(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> m_data;
};

// fopen with a path that may hold any Unicode character (wide on Windows).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);
bool seek_file(std::FILE* file, uint64_t offset);

}  // namespace kv::archive
