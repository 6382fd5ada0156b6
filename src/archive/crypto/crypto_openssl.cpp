// The crypto seam over OpenSSL's libcrypto (native builds).
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "archive/archive_error.h"
#include "archive/crypto.h"

namespace kv::archive::crypto {
namespace {

// Every libcrypto failure is reported as ErrorCode::unsupported.
[[noreturn]] void crypto_failed(const char* what) { fail(ErrorCode::unsupported, std::string("libcrypto: ") + what + " failed"); }

struct CipherContext {
    // Null when allocation fails; aes256_cbc checks it before use.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

void aes256_cbc(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data, int encrypt) {
    // With padding off, a partial block is refused as damaged data before any setup.
    if (data.size() % 16 != 0) fail(ErrorCode::damaged, "encrypted data are not whole AES blocks");
    CipherContext c;
    if (!c.ctx || EVP_CipherInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt) != 1)
        crypto_failed("AES setup");
    // With padding on, decryption would hold back the last block for a final call, so out_len
    // would fall short.
    EVP_CIPHER_CTX_set_padding(c.ctx, 0);
    size_t done = 0;
    while (done < data.size()) {
        // EVP_CipherUpdate takes an int length, so the data go in chunks of at most 2^30 bytes,
        // converted in place; each chunk is whole blocks, so out_len must equal it.
        int chunk = int(std::min<size_t>(data.size() - done, 1 << 30)), out_len = 0;
        if (EVP_CipherUpdate(c.ctx, data.data() + done, &out_len, data.data() + done, chunk) != 1 || out_len != chunk)
            crypto_failed("AES");
        done += size_t(chunk);
    }
}

}  // namespace

struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_impl(std::make_unique<Impl>()) {
    // A null context from failed allocation counts as a setup failure.
    if (!m_impl->ctx || EVP_DigestInit_ex(m_impl->ctx, EVP_sha256(), nullptr) != 1) crypto_failed("SHA-256 setup");
}
Sha256::~Sha256() = default;

void Sha256::update(std::span<const uint8_t> data) {
    if (EVP_DigestUpdate(m_impl->ctx, data.data(), data.size()) != 1) crypto_failed("SHA-256");
}

std::array<uint8_t, 32> Sha256::finish() {
    std::array<uint8_t, 32> digest{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(m_impl->ctx, digest.data(), &len) != 1 || len != 32) crypto_failed("SHA-256");
    return digest;
}

void aes256_cbc_encrypt(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data) { aes256_cbc(key, iv, data, 1); }
void aes256_cbc_decrypt(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data) { aes256_cbc(key, iv, data, 0); }

void random_bytes(std::span<uint8_t> out) {
    if (RAND_bytes(out.data(), int(out.size())) != 1) crypto_failed("random generator");
}

}  // namespace kv::archive::crypto
