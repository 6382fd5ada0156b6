// The little cryptography the archive needs, behind one seam: OpenSSL's libcrypto natively,
// BCrypt on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace kv::archive::crypto {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::span<const uint8_t> data);
    std::array<uint8_t, 32> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

using AesKey = std::array<uint8_t, 32>;
using AesBlock = std::array<uint8_t, 16>;

// AES-256 in CBC mode without padding; `data` is whole 16-byte blocks, converted in place.
void aes256_cbc_encrypt(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data);
void aes256_cbc_decrypt(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data);

// Bytes from the system's secure generator (salts and initial vectors).
void random_bytes(std::span<uint8_t> out);

}  // namespace kv::archive::crypto
