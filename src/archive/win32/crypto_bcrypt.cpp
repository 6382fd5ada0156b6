// The crypto seam over BCrypt (Windows builds).
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "archive/archive_error.h"
#include "archive/crypto.h"

namespace kv::archive::crypto {
namespace {

// Formats the status as eight hex digits.
[[noreturn]] void crypto_failed(const char* what, NTSTATUS status) {
    char code[16];
    snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(status));
    fail(ErrorCode::unsupported, std::string("BCrypt: ") + what + " failed (status 0x" + code + ")");
}

// An algorithm provider handle, closed on scope exit.
struct Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    // If opening fails the constructor throws, so the destructor never runs on a null handle.
    explicit Provider(const wchar_t* algorithm) {
        NTSTATUS s = BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0);
        if (s < 0) crypto_failed("opening the algorithm", s);
    }
    ~Provider() { BCryptCloseAlgorithmProvider(handle, 0); }
};

void aes256_cbc(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data, bool encrypt) {
    // CBC here has no padding, so only whole 16-byte blocks can be processed.
    if (data.size() % 16 != 0) fail(ErrorCode::damaged, "encrypted data are not whole AES blocks");
    Provider aes(BCRYPT_AES_ALGORITHM);
    // The size is that of the wide string literal, its terminator included.
    NTSTATUS s = BCryptSetProperty(aes.handle, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_CBC,
                                   sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
    if (s < 0) crypto_failed("setting CBC mode", s);
    BCRYPT_KEY_HANDLE key_handle = nullptr;
    s = BCryptGenerateSymmetricKey(aes.handle, &key_handle, nullptr, 0, (PUCHAR)key.data(), ULONG(key.size()), 0);
    if (s < 0) crypto_failed("loading the AES key", s);
    // BCrypt writes the last cipher block back into the IV buffer, so passing this copy carries
    // the chain from one chunk to the next and leaves iv untouched.
    AesBlock chain = iv;
    size_t done = 0;
    // The loop stops at the first failure, and the key is destroyed before the failure is
    // reported.
    while (done < data.size() && s >= 0) {
        // A 2^28-byte chunk is a multiple of 16 and fits a ULONG, so every chunk but the last is
        // whole blocks, and the last is whole blocks because the total is.
        ULONG chunk = ULONG(std::min<size_t>(data.size() - done, 1 << 28)), out_len = 0;
        PUCHAR p = data.data() + done;
        s = encrypt ? BCryptEncrypt(key_handle, p, chunk, nullptr, chain.data(), 16, p, chunk, &out_len, 0)
                    : BCryptDecrypt(key_handle, p, chunk, nullptr, chain.data(), 16, p, chunk, &out_len, 0);
        done += chunk;
    }
    BCryptDestroyKey(key_handle);
    if (s < 0) crypto_failed("AES", s);
}

}  // namespace

// provider is declared first, so the hash is destroyed in the body before the provider closes.
struct Sha256::Impl {
    Provider provider{BCRYPT_SHA256_ALGORITHM};
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Impl() {
        if (hash) BCryptDestroyHash(hash);
    }
};

Sha256::Sha256() : m_impl(std::make_unique<Impl>()) {
    NTSTATUS s = BCryptCreateHash(m_impl->provider.handle, &m_impl->hash, nullptr, 0, nullptr, 0, 0);
    if (s < 0) crypto_failed("creating a SHA-256 hash", s);
}
Sha256::~Sha256() = default;

void Sha256::update(std::span<const uint8_t> data) {
    NTSTATUS s = BCryptHashData(m_impl->hash, (PUCHAR)data.data(), ULONG(data.size()), 0);
    if (s < 0) crypto_failed("SHA-256", s);
}

// Once finished, the hash handle takes no more data, so each Sha256 yields one digest.
std::array<uint8_t, 32> Sha256::finish() {
    std::array<uint8_t, 32> digest{};
    NTSTATUS s = BCryptFinishHash(m_impl->hash, digest.data(), ULONG(digest.size()), 0);
    if (s < 0) crypto_failed("SHA-256", s);
    return digest;
}

void aes256_cbc_encrypt(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data) { aes256_cbc(key, iv, data, true); }
void aes256_cbc_decrypt(const AesKey& key, const AesBlock& iv, std::span<uint8_t> data) { aes256_cbc(key, iv, data, false); }

void random_bytes(std::span<uint8_t> out) {
    // A null algorithm handle with this flag draws from the system's preferred generator.
    NTSTATUS s = BCryptGenRandom(nullptr, out.data(), ULONG(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (s < 0) crypto_failed("random generator", s);
}

}  // namespace kv::archive::crypto
