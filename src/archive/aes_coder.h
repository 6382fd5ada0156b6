// The 7z AES-256 coder: properties (salt, initial vector, key-derivation cost) and the key
// derived from a UTF-16 password by iterated SHA-256.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/byte_source.h"
#include "archive/crypto.h"

namespace kv::archive {

struct AesProperties {
    unsigned cycles_power = 19;  // 2^cycles_power SHA-256 rounds
    std::vector<uint8_t> salt;
    crypto::AesBlock iv{};
};

AesProperties parse_aes_properties(std::span<const uint8_t> props);
std::vector<uint8_t> write_aes_properties(const AesProperties& props);

crypto::AesKey derive_aes_key(std::u16string_view password, const AesProperties& props);

// Decrypts a stream pulled from `input` piece by piece, `size` bytes at most (the packed
// stream is padded to whole blocks).
class AesDecryptSource final : public ByteSource {
public:
    AesDecryptSource(std::unique_ptr<ByteSource> input, const crypto::AesKey& key, const crypto::AesBlock& iv,
                     uint64_t size);
    size_t read(std::span<uint8_t> out) override;

private:
    bool decrypt_next();

    std::unique_ptr<ByteSource> m_input;
    crypto::AesKey m_key;
    crypto::AesBlock m_iv;  // the last cipher block before the buffered plain text
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0, m_end = 0;
    uint64_t m_left;
};

// Fresh properties for a new archive: no salt (as 7-Zip writes), a random initial vector.
AesProperties new_aes_properties();

}  // namespace kv::archive
