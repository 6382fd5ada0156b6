#include "archive/encoder/fixtures.h"

#include <fstream>
#include <iterator>

namespace kv::archive::test {

namespace {

struct Lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

}  // namespace

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed)
{
    Lcg lcg{seed};
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(lcg.next());
    return out;
}

std::vector<uint8_t> word_text(size_t size, uint32_t seed)
{
    static const char* const words[] = {"the",    "archive", "setup",  "engine", "files",   "folder", "install",
                                        "window", "of",      "and",    "to",     "registry", "value", "compress",
                                        "a",      "dialog",  "script", "is",     "with",    "system"};
    Lcg lcg{seed};
    std::vector<uint8_t> out;
    out.reserve(size + 16);
    while (out.size() < size) {
        std::string word = words[lcg.next() % std::size(words)];
        out.insert(out.end(), word.begin(), word.end());
        out.push_back(lcg.next() % 11 == 0 ? '\n' : ' ');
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
    std::ifstream in("/usr/bin/ls", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kv::archive::test
