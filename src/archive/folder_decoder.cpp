#include "archive/folder_decoder.h"

#include <algorithm>

#include "archive/archive_error.h"
#include "archive/bcj2_decoder.h"
#include "archive/bcj_x86.h"
#include "archive/lzma_decoder.h"

namespace kv::archive {

crypto::AesKey KeySource::key_for(const AesProperties& props) {
    if (!m_asked) {
        m_asked = true;
        if (m_provider) m_password = m_provider();
    }
    if (!m_password) fail(ErrorCode::password_required, "the archive is encrypted and no password was given");
    auto id = std::make_pair(props.salt, props.cycles_power);
    auto it = m_keys.find(id);
    if (it == m_keys.end()) it = m_keys.emplace(id, derive_aes_key(*m_password, props)).first;
    return it->second;
}

namespace {

// Keeps the buffers that the coder sources read alive as long as the folder's stream.
class FolderSource final : public ByteSource {
public:
    size_t read(std::span<uint8_t> out) override { return root->read(out); }

    std::vector<std::vector<uint8_t>> buffers;
    std::unique_ptr<ByteSource> root;
};

// One stream of the graph; `bytes` is set when the whole stream lies in memory.
struct Stream {
    std::unique_ptr<ByteSource> source;
    std::optional<std::span<const uint8_t>> bytes;
};

class GraphBuilder {
public:
    GraphBuilder(const Folder& folder, FolderSource& owner, KeySource& keys, const DecodeLimits& limits)
        : m_folder(folder), m_owner(owner), m_keys(keys), m_limits(limits) {}

    Stream build_output(uint32_t out_index, size_t depth) {
        if (depth > m_folder.coders.size()) fail(ErrorCode::damaged, "the archive's coder graph has a cycle");
        uint32_t first_in = 0, first_out = 0;
        for (const Coder& coder : m_folder.coders) {
            if (out_index < first_out + coder.num_out) {
                std::vector<Stream> inputs;
                for (uint32_t k = 0; k < coder.num_in; ++k) inputs.push_back(build_input(first_in + k, depth));
                return make_coder(coder, std::move(inputs), m_folder.unpack_sizes[out_index]);
            }
            first_in += coder.num_in;
            first_out += coder.num_out;
        }
        fail(ErrorCode::damaged, "the archive's coder graph is inconsistent");
    }

private:
    Stream build_input(uint32_t in_index, size_t depth) {
        for (const BindPair& b : m_folder.bind_pairs)
            if (b.in_index == in_index) return build_output(b.out_index, depth + 1);
        auto& packed = m_folder.packed_streams;
        auto it = std::find(packed.begin(), packed.end(), in_index);
        if (it == packed.end()) fail(ErrorCode::damaged, "a coder input has no data");
        std::span<const uint8_t> bytes = m_owner.buffers[size_t(it - packed.begin())];
        return Stream{std::make_unique<SpanSource>(bytes), bytes};
    }

    std::span<const uint8_t> in_memory(Stream& s) {
        if (s.bytes) return *s.bytes;
        m_owner.buffers.push_back(read_all(*s.source, m_limits.max_buffered));
        return m_owner.buffers.back();
    }

    Stream make_coder(const Coder& coder, std::vector<Stream> in, uint64_t size) {
        const auto& id = coder.method;
        auto single = [&] {
            if (in.size() != 1) fail(ErrorCode::damaged, "wrong number of inputs for a coder");
            return std::move(in[0]);
        };
        if (id == method::copy) return single();
        if (id == method::lzma) {
            auto bytes = in_memory(in.at(0));
            return {std::make_unique<LzmaSource>(bytes, coder.properties, size, m_limits.max_window), {}};
        }
        if (id == method::lzma2) {
            auto bytes = in_memory(in.at(0));
            return {std::make_unique<Lzma2Source>(bytes, coder.properties, size, m_limits.max_window), {}};
        }
        if (id == method::bcj_x86) return {std::make_unique<BcjX86Source>(single().source), {}};
        if (id == method::bcj2) {
            if (in.size() != 4) fail(ErrorCode::damaged, "BCJ2 needs four inputs");
            std::array<std::unique_ptr<ByteSource>, 4> sources;
            for (size_t i = 0; i < 4; ++i) sources[i] = std::move(in[i].source);
            return {std::make_unique<Bcj2Source>(std::move(sources), size), {}};
        }
        if (id == method::aes) return decrypt(single(), coder, size);
        fail(ErrorCode::unsupported, "the archive uses a compression method this library does not support");
    }

    Stream decrypt(Stream input, const Coder& coder, uint64_t size) {
        AesProperties props = parse_aes_properties(coder.properties);
        crypto::AesKey key = m_keys.key_for(props);
        auto bytes = in_memory(input);
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        data.resize(data.size() / 16 * 16);
        crypto::aes256_cbc_decrypt(key, props.iv, data);
        if (size < data.size()) data.resize(size_t(size));
        m_owner.buffers.push_back(std::move(data));
        std::span<const uint8_t> plain = m_owner.buffers.back();
        return {std::make_unique<SpanSource>(plain), plain};
    }

    const Folder& m_folder;
    FolderSource& m_owner;
    KeySource& m_keys;
    const DecodeLimits& m_limits;
};

}  // namespace

std::unique_ptr<ByteSource> open_folder(const Folder& folder, std::vector<std::vector<uint8_t>> packed,
                                        KeySource& keys, const DecodeLimits& limits) {
    auto owner = std::make_unique<FolderSource>();
    owner->buffers = std::move(packed);
    owner->buffers.reserve(owner->buffers.size() + folder.coders.size() * 4 + 4);
    auto main = folder.main_out();
    if (!main) fail(ErrorCode::damaged, "a folder has no output");
    owner->root = GraphBuilder(folder, *owner, keys, limits).build_output(*main, 0).source;
    return owner;
}

}  // namespace kv::archive
