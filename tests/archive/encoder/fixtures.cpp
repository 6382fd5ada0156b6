/*
 * Builds deterministic test inputs: seeded pseudo-random bytes, word-like text, constant runs,
 * concatenations, and the bytes of a system executable. random_bytes and word_text draw from a
 * splitmix64 generator seeded with the caller's value, so each seed gives the same data on every
 * run.
 */
#include "archive/encoder/fixtures.h"

#include <fstream>
#include <iterator>

namespace kv::archive::test {

namespace {

// splitmix64: every output bit looks random, unlike the low bits of an LCG.
struct Random {
    uint64_t state;
    uint32_t next()
    {
        // Each call advances the state by a fixed odd increment and mixes it; only the high 32
        // bits of the mixed value are returned.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
};

}  // namespace

std::vector<uint8_t> random_bytes(size_t size, uint32_t start_value)
{
    Random random{start_value};
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(random.next());
    return out;
}

std::vector<uint8_t> word_text(size_t size, uint32_t start_value)
{
    static const char* const words[] = {"the",    "archive", "setup",  "engine", "files",   "folder", "install",
                                        "window", "of",      "and",    "to",     "registry", "value", "compress",
                                        "a",      "dialog",  "script", "is",     "with",    "system"};
    Random random{start_value};
    std::vector<uint8_t> out;
    // Leaves room for one overshooting word: the longest is 8 letters plus a separator, and resize
    // then trims to exactly size.
    out.reserve(size + 16);
    while (out.size() < size) {
        std::string word = words[random.next() % std::size(words)];
        out.insert(out.end(), word.begin(), word.end());
        // About one separator in 11 is a newline, the rest are spaces.
        out.push_back(random.next() % 11 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> run(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint8_t> mixed(size_t part_size)
{
    return concat({word_text(part_size, 1), random_bytes(part_size, 2), run(part_size, 0), word_text(part_size, 3)});
}

std::vector<uint8_t> host_binary()
{
    // If the file is missing the stream fails, the range is empty, and the result is an empty
    // vector.
    std::ifstream in("/usr/bin/ls", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kv::archive::test
