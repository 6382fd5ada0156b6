// Files of the language layer held in memory, with a count of the reads of each.
#pragma once

#include "base/text.h"
#include "engine/language/setup_language.h"

#include <map>
#include <stdexcept>
#include <string>

namespace kv::language::testing {

// Serves files from the files map, keyed by full path; reads counts the successful reads of each
// path, so tests can check that a table is not loaded twice.
class MemoryLanguageFiles : public LanguageFiles {
public:
    void put(std::u16string path, std::string_view text) { files[std::move(path)] = std::string(text); }
    bool exists(std::u16string_view path) override { return files.count(std::u16string(path)) > 0; }
    std::vector<uint8_t> read(std::u16string_view path) override {
        auto found = files.find(std::u16string(path));
        // A missing path throws before any count changes.
        if (found == files.end()) throw std::runtime_error("cannot open '" + to_utf8(path) + "'");
        ++reads[found->first];
        return {found->second.begin(), found->second.end()};
    }
    std::vector<std::u16string> list(std::u16string_view folder, std::u16string_view prefix) override {
        std::vector<std::u16string> names;
        for (const auto& [path, text] : files) {
            if (!path.starts_with(folder)) continue;
            std::u16string name = path.substr(folder.size());
            // Only names lying directly in the folder are listed, and the prefix is matched
            // without case, while the folder must match with its exact case.
            if (name.find(u'\\') == std::u16string::npos && lower(name).starts_with(lower(prefix))) names.push_back(name);
        }
        return names;
    }

    std::map<std::u16string, std::string> files;
    std::map<std::u16string, int> reads;
};

}  // namespace kv::language::testing
