/*
 * Reads and writes the AES coder's property bytes, turns a password into an AES-256 key by
 * repeated SHA-256 hashing, and decrypts a CBC stream as it is read. The properties hold the
 * hashing cost as a power of two, the salt and the IV. derive_aes_key uses the salt and the cost,
 * and AesDecryptSource uses the IV. The source pulls up to 64 KiB from its input at a time,
 * decrypts whole 16-byte blocks in place and hands out bytes until the declared size is reached.
 */
#include "archive/aes_coder.h"

#include <algorithm>

#include "archive/archive_error.h"

namespace kv::archive {

// The low six bits of the first byte are the cost exponent, and with neither top bit set there is
// no salt and no IV. Otherwise each size is its top bit plus a nibble of the second byte. For
// example, 0xD3 followed by 0x0F gives cost 19, a 1-byte salt and a 16-byte IV.
AesProperties parse_aes_properties(std::span<const uint8_t> props) {
    if (props.empty()) fail(ErrorCode::damaged, "missing AES properties");
    AesProperties result;
    uint8_t first = props[0];
    result.cycles_power = first & 0x3F;
    if ((first & 0xC0) == 0) return result;
    if (props.size() < 2) fail(ErrorCode::damaged, "truncated AES properties");
    size_t salt_size = ((first >> 7) & 1) + (props[1] >> 4);
    size_t iv_size = ((first >> 6) & 1) + (props[1] & 0x0F);
    if (props.size() < 2 + salt_size + iv_size) fail(ErrorCode::damaged, "truncated AES properties");
    result.salt.assign(props.begin() + 2, props.begin() + 2 + salt_size);
    std::copy_n(props.begin() + 2 + salt_size, iv_size, result.iv.begin());
    return result;
}

std::vector<uint8_t> write_aes_properties(const AesProperties& props) {
    // Sizes are stored minus one, with the "minus one" borrowed from the first byte's top bits.
    size_t salt = props.salt.size(), iv = props.iv.size();
    uint8_t first = uint8_t(props.cycles_power & 0x3F) | (salt ? 0x80 : 0) | (iv ? 0x40 : 0);
    // With no salt and a 16-byte IV, the first byte gets 0x40 and the second byte is 0x0F.
    std::vector<uint8_t> out{first, uint8_t(((salt ? salt - 1 : 0) << 4) | (iv ? iv - 1 : 0))};
    out.insert(out.end(), props.salt.begin(), props.salt.end());
    out.insert(out.end(), props.iv.begin(), props.iv.end());
    return out;
}

// The hashed unit is the salt followed by the password as little-endian UTF-16 bytes.
crypto::AesKey derive_aes_key(std::u16string_view password, const AesProperties& props) {
    std::vector<uint8_t> unit(props.salt);
    for (char16_t c : password) {
        unit.push_back(uint8_t(c));
        unit.push_back(uint8_t(c >> 8));
    }
    crypto::AesKey key{};
    if (props.cycles_power == 0x3F) {
        // No hashing at all: salt and password, cut or padded to the key size.
        std::copy_n(unit.begin(), std::min(unit.size(), key.size()), key.begin());
        return key;
    }
    // Exponents 25 to 62 are refused; 24 already means 16,777,216 rounds.
    if (props.cycles_power > 24) fail(ErrorCode::unsupported, "the AES key derivation is too costly");
    // Each round hashes salt, password and a 64-bit round counter; rounds go in batches
    // so the hash is fed large buffers.
    const uint64_t rounds = uint64_t(1) << props.cycles_power;
    const size_t unit_size = unit.size() + 8;
    // A batch fills at most 64 KiB. An 8-byte password with no salt makes a 16-byte unit, so 4096
    // rounds go into one update. A unit over 64 KiB still gets one round per batch.
    const uint64_t batch = std::max<uint64_t>(1, std::min<uint64_t>(rounds, (1 << 16) / unit_size));
    std::vector<uint8_t> buffer(size_t(batch) * unit_size);
    crypto::Sha256 sha;
    for (uint64_t round = 0; round < rounds;) {
        uint64_t n = std::min(batch, rounds - round);
        uint8_t* p = buffer.data();
        for (uint64_t i = 0; i < n; ++i, ++round) {
            p = std::copy(unit.begin(), unit.end(), p);
            // The round counter is appended in little-endian order.
            for (int b = 0; b < 8; ++b) *p++ = uint8_t(round >> (8 * b));
        }
        sha.update(std::span(buffer.data(), size_t(p - buffer.data())));
    }
    return sha.finish();
}

// Only the IV is random; the salt and the cost stay as AesProperties sets them.
AesProperties new_aes_properties() {
    AesProperties props;
    crypto::random_bytes(props.iv);
    return props;
}

// The buffer is 64 KiB, and m_left counts the plaintext bytes still to hand out.
AesDecryptSource::AesDecryptSource(std::unique_ptr<ByteSource> input, const crypto::AesKey& key,
                                   const crypto::AesBlock& iv, uint64_t size)
    : m_input(std::move(input)), m_key(key), m_iv(iv), m_buffer(size_t(1) << 16), m_left(size) {}

// Decrypts the next buffer of whole blocks; a partial block at the very end is padding.
bool AesDecryptSource::decrypt_next() {
    size_t length = 0;
    // Reads until the buffer is full or the input returns 0, since one read may give less than
    // asked.
    while (length < m_buffer.size()) {
        size_t got = m_input->read(std::span(m_buffer).subspan(length));
        if (got == 0) break;
        length += got;
    }
    // For example, 100 bytes read leave 96 to decrypt.
    length -= length % 16;
    if (length == 0) return false;
    crypto::AesBlock next_iv;
    // The last ciphertext block is saved before the in-place decryption overwrites it, because it
    // chains as the IV into the next buffer.
    std::copy_n(m_buffer.begin() + long(length - 16), 16, next_iv.begin());
    crypto::aes256_cbc_decrypt(m_key, m_iv, std::span(m_buffer).first(length));
    m_iv = next_iv;
    m_pos = 0;
    m_end = length;
    return true;
}

// Returns fewer bytes than asked only at the declared size or when the input has no more whole
// blocks.
size_t AesDecryptSource::read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size() && m_left > 0) {
        if (m_pos == m_end && !decrypt_next()) break;
        // Each copy is bounded by the room left in out, the decrypted bytes left in the buffer and
        // the declared size, so nothing past the size is handed out.
        size_t n = size_t(std::min<uint64_t>({out.size() - done, m_end - m_pos, m_left}));
        std::copy_n(m_buffer.begin() + long(m_pos), n, out.begin() + long(done));
        m_pos += n;
        done += n;
        m_left -= n;
    }
    return done;
}

}  // namespace kv::archive
