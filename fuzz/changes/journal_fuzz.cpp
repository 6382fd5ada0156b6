// Four journal files cut from the input at 0xFF bytes: reading them answers elements or a
// reason and never crashes, and elements that were read write back to files that read the same.
#include "changes/native/journal_element.h"

#include <cstddef>
#include <cstdint>
#include <array>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::changes::native;
    std::array<std::string, 4> files;
    size_t file = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && file < 3) {
            ++file;
            continue;
        }
        files[file].push_back(char(data[i]));
    }
    ParsedJournal parsed = parse_journal(files);
    if (!parsed.error.empty()) {
        if (!parsed.elements.empty()) std::abort();
        return 0;
    }
    std::array<std::string, 4> written;
    for (const JournalElement& element : parsed.elements) {
        auto lines = format_element(element);
        for (size_t f = 0; f < 4; ++f) written[f] += lines[f];
    }
    ParsedJournal again = parse_journal(written);
    if (!again.error.empty() || again.elements.size() != parsed.elements.size()) std::abort();
    for (size_t n = 0; n < again.elements.size(); ++n) {
        // Bitness lines other than the three modes read as Win32 and stay so.
        if (again.elements[n] != parsed.elements[n]) std::abort();
    }
    return 0;
}
