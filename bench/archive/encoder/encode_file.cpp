// Encodes one file with our LZMA2 (or raw LZMA) encoder, streaming it in
// blocks, and prints the sizes and the processor time the encoder took
// (processor time, so other work on a shared machine does not count).
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "archive/lzma2_encoder.h"
#include "archive/lzma_encoder.h"

namespace {

// Prints the usage line and returns 2, the status both argument errors in main end with.
int usage()
{
    std::cerr << "usage: encode_file [--level N] [--lzma] INPUT OUTPUT\n";
    return 2;
}

// Reads the whole file into one buffer for the raw LZMA call; a file that cannot be opened gives
// an empty vector.
std::vector<uint8_t> read_all(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    int level = 5;
    bool raw_lzma = false;
    int arg = 1;
    // Options come before the two paths, and the first argument not starting with '-' ends option
    // parsing.
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        // --level takes the next argument as its number; as the last argument it falls through to
        // the usage message.
        if (std::strcmp(argv[arg], "--level") == 0 && arg + 1 < argc)
            level = std::stoi(argv[++arg]);
        else if (std::strcmp(argv[arg], "--lzma") == 0)
            raw_lzma = true;
        else
            return usage();
    }
    if (argc - arg != 2)
        return usage();
    // Opening here checks the input before either path runs.
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
        std::cerr << "cannot open '" << argv[arg] << "'\n";
        return 1;
    }
    std::vector<uint8_t> out;
    uint64_t total = 0;
    std::clock_t start = std::clock();
    if (raw_lzma) {
        std::vector<uint8_t> input = read_all(argv[arg]);
        total = input.size();
        uint8_t properties[5];
        // The clock restarts so that reading the whole input is not counted.
        start = std::clock();
        out = kv::archive::lzma_encode(input, {.level = level}, properties);
    } else {
        kv::archive::Lzma2Encoder encoder({.level = level});
        std::vector<char> block(1 << 20);
        // A short last read sets the fail state but leaves gcount above zero, so the tail is still
        // encoded. For example, a 2.5 MiB file goes in as blocks of 1 MiB, 1 MiB and 0.5 MiB.
        while (in.read(block.data(), block.size()) || in.gcount() > 0) {
            auto n = static_cast<size_t>(in.gcount());
            total += n;
            encoder.write({reinterpret_cast<const uint8_t*>(block.data()), n}, out);
        }
        // finish puts what the encoder still holds into out, after the last write.
        encoder.finish(out);
    }
    // Taken before the output is written, so writing the file is not timed.
    double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::ofstream(argv[arg + 1], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
    // Prints the input bytes, the output bytes and the seconds on one line.
    std::printf("%llu %zu %.3f\n", static_cast<unsigned long long>(total), out.size(), seconds);
    return 0;
}
