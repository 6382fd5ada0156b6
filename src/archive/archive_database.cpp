/*
 * Derives facts about a folder's coder graph from its coder and bind-pair records: the stream
 * counts, the one output no bind pair consumes (the folder's result), that output's size, and
 * whether any coder is AES.
 */
#include "archive/archive_database.h"

#include <algorithm>

namespace kv::archive {

uint32_t Folder::total_in() const {
    uint32_t n = 0;
    for (auto& c : coders) n += c.num_in;
    return n;
}

uint32_t Folder::total_out() const {
    uint32_t n = 0;
    for (auto& c : coders) n += c.num_out;
    return n;
}

std::optional<uint32_t> Folder::main_out() const {
    for (uint32_t i = 0, n = total_out(); i < n; ++i)
        if (std::none_of(bind_pairs.begin(), bind_pairs.end(), [&](const BindPair& b) { return b.out_index == i; }))
            return i;
    return std::nullopt;
}

uint64_t Folder::unpack_size() const {
    auto out = main_out();
    // A folder with no unbound output, or with fewer sizes than outputs, reports 0.
    return out && *out < unpack_sizes.size() ? unpack_sizes[*out] : 0;
}

bool Folder::is_encrypted() const {
    return std::any_of(coders.begin(), coders.end(), [](const Coder& c) { return c.method == method::aes; });
}

}  // namespace kv::archive
