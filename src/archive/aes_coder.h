// The 7z AES-256 coder: properties (salt, initial vector, key-derivation cost) and the key
// derived from a UTF-16 password by iterated SHA-256.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Fresh properties for a new archive: no salt (as 7-Zip writes), a random initial vector.
AesProperties new_aes_properties();

}  // namespace kv::archive
