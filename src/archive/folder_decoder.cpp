/*
 * Builds a folder's decoding pipeline. open_folder first refuses any coder method outside the
 * supported set. GraphBuilder then walks the coder graph backward from the folder's main output,
 * turning each coder output into a ByteSource whose inputs are other coders' outputs (through bind
 * pairs) or the caller's packed streams. Each packed stream is moved into the one coder that reads
 * it. The shared KeySource asks for a password and derives keys only when an AES coder is built.
 */
#include "archive/folder_decoder.h"

#include <algorithm>

#include "archive/archive_error.h"
#include "archive/bcj2_decoder.h"
#include "archive/bcj_x86.h"
#include "archive/lzma_decoder.h"

namespace kv::archive {

// The provider is called at most once per KeySource, even when it yields no password, so later
// encrypted folders fail at once without asking again. Keys are cached by salt and cycles power,
// so folders sharing both reuse one derivation.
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

bool is_supported(const std::vector<uint8_t>& id) {
    for (const auto* known : {&method::copy, &method::lzma, &method::lzma2, &method::bcj_x86, &method::bcj2, &method::aes})
        if (id == *known) return true;
    return false;
}

// Names the methods 7-Zip writes that we do not decode, for a message the user can act on.
std::string method_name(const std::vector<uint8_t>& id) {
    struct Known { std::vector<uint8_t> id; const char* name; };
    static const Known others[] = {
        {{0x03, 0x04, 0x01}, "PPMd"}, {{0x04, 0x01, 0x08}, "Deflate"}, {{0x04, 0x01, 0x09}, "Deflate64"},
        {{0x04, 0x02, 0x02}, "BZip2"}, {{0x03}, "Delta"},               {{0x0A}, "ARM64"},
        {{0x03, 0x03, 0x05, 0x01}, "ARM"},
    };
    for (auto& known : others)
        if (known.id == id) return known.name;
    // An unknown id falls back to its bytes in hex, two uppercase digits each; for example, {0x12,
    // 0xAB} gives "method 12AB".
    std::string hex = "method ";
    for (uint8_t b : id) hex += {"0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 15]};
    return hex;
}

[[noreturn]] void refuse_method(const std::vector<uint8_t>& id) {
    fail(ErrorCode::unsupported, "the archive uses " + method_name(id) + " compression, which this library does not support");
}

}  // namespace

// Checking every coder before the graph is built means an unsupported method is reported before
// any password is requested for a folder that could not be decoded anyway.
void check_methods(const Folder& folder) {
    for (const Coder& coder : folder.coders)
        if (!is_supported(coder.method)) refuse_method(coder.method);
}

namespace {

using Stream = std::unique_ptr<ByteSource>;

class GraphBuilder {
public:
    GraphBuilder(const Folder& folder, std::vector<Stream> packed, KeySource& keys, const DecodeLimits& limits)
        : m_folder(folder), m_packed(std::move(packed)), m_keys(keys), m_limits(limits) {}

    // Outputs are numbered across coders in order, so the owning coder is found by accumulating
    // num_out. For example, with one output per coder, out_index 2 falls in the third coder, whose
    // inputs start at the sum of the earlier coders' num_in. Each bind pair followed adds one to
    // depth, and an acyclic chain cannot be longer than the coder count, so a larger depth means
    // the bind pairs loop.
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
    // A bound input is fed by another coder's output. Otherwise, its position in packed_streams is
    // the index of the caller's packed source.
    Stream build_input(uint32_t in_index, size_t depth) {
        for (const BindPair& b : m_folder.bind_pairs)
            if (b.in_index == in_index) return build_output(b.out_index, depth + 1);
        auto& indices = m_folder.packed_streams;
        auto it = std::find(indices.begin(), indices.end(), in_index);
        if (it == indices.end()) fail(ErrorCode::damaged, "a coder input has no data");
        Stream& packed = m_packed.at(size_t(it - indices.begin()));
        // The source is moved out on first use, so a null slot means a second input names the same
        // packed stream.
        if (!packed) fail(ErrorCode::damaged, "a packed stream feeds two coders");
        return std::move(packed);
    }

    Stream make_coder(const Coder& coder, std::vector<Stream> in, uint64_t size) {
        const auto& id = coder.method;
        auto single = [&] {
            if (in.size() != 1) fail(ErrorCode::damaged, "wrong number of inputs for a coder");
            return std::move(in[0]);
        };
        if (id == method::copy) return single();
        if (id == method::lzma) return std::make_unique<LzmaSource>(single(), coder.properties, size, m_limits.max_window);
        if (id == method::lzma2) return std::make_unique<Lzma2Source>(single(), coder.properties, size, m_limits.max_window);
        if (id == method::bcj_x86) return std::make_unique<BcjX86Source>(single());
        // The four inputs keep the coder's input order, which is the order Bcj2Source receives
        // them in.
        if (id == method::bcj2) {
            if (in.size() != 4) fail(ErrorCode::damaged, "BCJ2 needs four inputs");
            std::array<Stream, 4> sources;
            for (size_t i = 0; i < 4; ++i) sources[i] = std::move(in[i]);
            return std::make_unique<Bcj2Source>(std::move(sources), size);
        }
        if (id == method::aes) {
            AesProperties props = parse_aes_properties(coder.properties);
            // The key is requested only here, so a folder with no AES coder never triggers the
            // password provider.
            return std::make_unique<AesDecryptSource>(single(), m_keys.key_for(props), props.iv, size);
        }
        refuse_method(id);
    }

    const Folder& m_folder;
    std::vector<Stream> m_packed;
    KeySource& m_keys;
    const DecodeLimits& m_limits;
};

}  // namespace

std::unique_ptr<ByteSource> open_folder(const Folder& folder, std::vector<std::unique_ptr<ByteSource>> packed,
                                        KeySource& keys, const DecodeLimits& limits) {
    auto main = folder.main_out();
    if (!main) fail(ErrorCode::damaged, "a folder has no output");
    check_methods(folder);
    return GraphBuilder(folder, std::move(packed), keys, limits).build_output(*main, 0);
}

}  // namespace kv::archive
