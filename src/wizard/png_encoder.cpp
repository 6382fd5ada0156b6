/*
 * Builds a PNG byte string by hand: encode_png lays out the signature, an IHDR chunk, one IDAT
 * chunk and IEND, each framed by chunk with its length and CRC. The pixel rows go through
 * stored_zlib, which wraps them uncompressed in the zlib format.
 */
#include "wizard/png_encoder.h"

#include <array>
#include <cstdint>

namespace kv::wizard {

namespace {

uint32_t crc32(const std::string& bytes, size_t from) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // The CRC starts after the length field, so it covers the type and the data only, as PNG
    // defines it.
    size_t start = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, start));
}

// A zlib stream of stored blocks (at most 65,535 bytes each).
std::string stored_zlib(const std::string& raw) {
    // A two-byte zlib header whose 16-bit value, 0x7801, is a multiple of 31, as the zlib header
    // check requires.
    std::string out = "\x78\x01";
    size_t at = 0;
    // The do-while writes one empty final block for empty input; 70,000 bytes give a block of
    // 65,535 and a final one of 4,465.
    do {
        size_t length = std::min<size_t>(raw.size() - at, 65535);
        bool last = at + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        // Each stored block header carries the length in little-endian order, followed by its
        // ones' complement.
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, written big-endian after the last block.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string encode_png(const glass::Image& image) {
    std::string out = "\x89PNG\r\n\x1A\n";
    std::string header;
    put32(header, static_cast<uint32_t>(image.width));
    put32(header, static_cast<uint32_t>(image.height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
    chunk(out, "IHDR", header);
    std::string raw;
    // Each row is a filter byte plus four bytes per pixel, so a 2 by 2 image gives 18 raw bytes;
    // pixels must hold width times height entries in row order.
    raw.reserve(static_cast<size_t>(image.height) * (image.width * 4 + 1));
    for (int y = 0; y < image.height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < image.width; ++x) {
            const glass::Pixel& p = image.pixels[static_cast<size_t>(y) * image.width + x];
            raw += static_cast<char>(p.r);
            raw += static_cast<char>(p.g);
            raw += static_cast<char>(p.b);
            raw += static_cast<char>(p.a);
        }
    }
    chunk(out, "IDAT", stored_zlib(raw));
    chunk(out, "IEND", "");
    return out;
}

}  // namespace kv::wizard
