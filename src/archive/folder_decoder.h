// Turns a folder's packed streams into its unpacked stream through its coder graph.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/aes_coder.h"
#include "archive/archive_database.h"
#include "archive/byte_source.h"

namespace kv::archive {

// Asked once, when encrypted data are first met; nullopt means no password.
using PasswordProvider = std::function<std::optional<std::u16string>()>;

// The password and the keys derived from it (derivation is costly, and every folder of an
// archive usually shares one salt).
class KeySource {
public:
    explicit KeySource(PasswordProvider provider) : m_provider(std::move(provider)) {}
    crypto::AesKey key_for(const AesProperties& props);

private:
    PasswordProvider m_provider;
    std::optional<std::u16string> m_password;
    bool m_asked = false;
    std::map<std::pair<std::vector<uint8_t>, unsigned>, crypto::AesKey> m_keys;
};

struct DecodeLimits {
    size_t max_window = size_t(1) << 31;        // largest LZMA dictionary we allocate
    uint64_t max_buffered = uint64_t(1) << 32;  // largest intermediate stream held in memory
};

// The folder's unpacked stream; it owns the packed bytes it reads.
std::unique_ptr<ByteSource> open_folder(const Folder& folder, std::vector<std::vector<uint8_t>> packed,
                                        KeySource& keys, const DecodeLimits& limits);

}  // namespace kv::archive
