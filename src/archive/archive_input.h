// Random-access input for the reader: an archive file or bytes in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <span>
#include <vector>

#include "archive/byte_source.h"

namespace kv::archive {

class ArchiveInput {
public:
    virtual ~ArchiveInput() = default;
    virtual uint64_t size() const = 0;
    // Fills `out` from `offset`; a read past the end is ErrorCode::damaged.
    virtual void read_at(uint64_t offset, std::span<uint8_t> out) = 0;
    // Whether the input is named like the first part of a split archive ("name.7z.001").
    virtual bool named_as_first_volume() const { return false; }
};

class FileInput final : public ArchiveInput {
public:
    explicit FileInput(std::u16string_view path);  // ErrorCode::cannot_open
    ~FileInput() override;
    uint64_t size() const override { return m_size; }
    void read_at(uint64_t offset, std::span<uint8_t> out) override;
    bool named_as_first_volume() const override { return m_first_volume; }

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
    std::string m_name;
    bool m_first_volume = false;
};

class MemoryInput final : public ArchiveInput {
public:
    explicit MemoryInput(std::span<const uint8_t> data) : m_data(data) {}
    uint64_t size() const override { return m_data.size(); }
    void read_at(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> m_data;
};

// One packed stream of an archive, read in pieces as its coder asks for them; the input
// must outlive it.
class InputSlice final : public ByteSource {
public:
    InputSlice(ArchiveInput& input, uint64_t offset, uint64_t size) : m_input(input), m_offset(offset), m_left(size) {}
    size_t read(std::span<uint8_t> out) override;

private:
    ArchiveInput& m_input;
    uint64_t m_offset;
    uint64_t m_left;
};

}  // namespace kv::archive
