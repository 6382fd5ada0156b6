/*
 * Derives a repeatable GUID from a namespace GUID and a name, in the RFC 4122 version-5 way.
 * guid_bytes turns the registry-form namespace into its sixteen bytes and name_guid appends the
 * name's UTF-8 bytes. sha1 hashes the result, and the first sixteen digest bytes, with their
 * version and variant bits set, are printed back in registry form.
 */
#include "builder/name_guid.h"

#include "base/text.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kv::builder {

namespace {

// Callers pass only 1, 5 and 30, so neither shift reaches 32.
uint32_t rotate_left(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Hashes the whole input in memory. Padding appends 0x80, then zeros up to 56 bytes mod 64, then
// the bit length as eight big-endian bytes, so a 20-byte input becomes one 64-byte block and a
// 56-byte input becomes two.
std::array<uint8_t, 20> sha1(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> data = input;
    uint64_t bits = uint64_t(input.size()) * 8;
    data.push_back(0x80);
    while (data.size() % 64 != 56) data.push_back(0);
    for (int i = 7; i >= 0; --i) data.push_back(static_cast<uint8_t>(bits >> (8 * i)));

    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (size_t chunk = 0; chunk < data.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(data[chunk + 4 * i]) << 24 | uint32_t(data[chunk + 4 * i + 1]) << 16 |
                   uint32_t(data[chunk + 4 * i + 2]) << 8 | uint32_t(data[chunk + 4 * i + 3]);
        for (int i = 16; i < 80; ++i) w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t t = rotate_left(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rotate_left(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<uint8_t, 20> digest{};
    // Each state word is emitted big-endian: digest byte 5 is the second-highest byte of h[1].
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// -1 marks a non-hex character; guid_bytes reaches this only after is_registry_guid has accepted
// the text.
int hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The sixteen bytes of a registry-form GUID in the byte order RFC 4122 hashes (the text order).
std::array<uint8_t, 16> guid_bytes(std::u16string_view guid) {
    if (!is_registry_guid(guid)) throw std::invalid_argument("not a GUID: " + to_utf8(guid));
    std::array<uint8_t, 16> bytes{};
    size_t n = 0;
    // Skips the brace at each end and every dash, reading two digits per byte, so
    // {01234567-89AB-...} yields 0x01, 0x23, 0x45 first.
    for (size_t i = 1; i + 1 < guid.size();) {
        if (guid[i] == u'-') {
            ++i;
            continue;
        }
        bytes[n++] = static_cast<uint8_t>(hex_value(guid[i]) * 16 + hex_value(guid[i + 1]));
        i += 2;
    }
    return bytes;
}

}  // namespace

std::u16string name_guid(std::u16string_view space, std::u16string_view name) {
    auto ns = guid_bytes(space);
    std::vector<uint8_t> input(ns.begin(), ns.end());
    std::string utf8 = to_utf8(name);
    input.insert(input.end(), utf8.begin(), utf8.end());
    auto digest = sha1(input);
    digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char16_t k_digits[] = u"0123456789ABCDEF";
    std::u16string text = u"{";
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give registry form's 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
        text += k_digits[digest[i] >> 4];
        text += k_digits[digest[i] & 15];
    }
    return text + u"}";
}

}  // namespace kv::builder
