// Feeds arbitrary bytes to the 7z reader: headers are parsed and every folder decoded with
// its CRCs checked. Only ArchiveError may come out; memory and output are capped so that a
// hostile size claim shows up as an error, not as an allocation.
#include <cstddef>
#include <cstdint>

#include "archive/archive_error.h"
#include "archive/archive_reader.h"

namespace {

class DiscardSink final : public kv::archive::EntrySink {
public:
    bool wants(size_t) override { return true; }
    void begin(size_t) override {}
    void data(size_t, std::span<const uint8_t>) override {}
    void verified(size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::archive;
    DecodeLimits limits;
    limits.max_window = size_t(16) << 20;
    limits.max_buffered = uint64_t(32) << 20;
    try {
        ArchiveReader reader(std::make_unique<MemoryInput>(std::span(data, size)), [] { return std::nullopt; }, limits);
        DiscardSink sink;
        uint64_t output = 0;
        for (uint32_t f = 0; f < reader.database().folders.size(); ++f)
            reader.read_folder(f, sink, [&](uint64_t n) { return (output += n) < (uint64_t(64) << 20); });
    } catch (const ArchiveError&) {
    }
    return 0;
}
