#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::archive::test {

// Deterministic inputs with the shapes that stress an LZ encoder.
std::vector<uint8_t> random_bytes(size_t size, uint32_t start_value);
std::vector<uint8_t> word_text(size_t size, uint32_t start_value);  // English-like text with many repeats
std::vector<uint8_t> run(size_t size, uint8_t value);
// Text, random bytes, a run and text again: stored chunks between LZMA chunks.
std::vector<uint8_t> mixed(size_t part_size);
// A file of the host system if present (a real executable), else empty.
std::vector<uint8_t> host_binary();

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace kv::archive::test
