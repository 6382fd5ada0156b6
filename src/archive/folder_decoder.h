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
    uint64_t max_buffered = uint64_t(1) << 32;  // largest archive header held in memory
};

// Refuses (ErrorCode::unsupported, naming the method) a folder with a coder this library
// cannot decode, so that callers can check every folder before they write anything.
void check_methods(const Folder& folder);

// The folder's unpacked stream, pulled through its coders from the packed streams (one source
// per packed stream, in the folder's order), none of which is held whole in memory.
std::unique_ptr<ByteSource> open_folder(const Folder& folder, std::vector<std::unique_ptr<ByteSource>> packed,
                                        KeySource& keys, const DecodeLimits& limits);

}  // namespace kv::archive
