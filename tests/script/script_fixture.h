// Builds small payloads for tests: statements with parameters, written through the payload
// writer and read back, as the engine would see them.
#pragma once

#include "script/catalogue.h"
#include "script/payload.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kv::script::testing {

struct StatementSpec {
    std::u16string name;
    std::vector<std::u16string> parameters;
    bool commented_out = false;
};

inline std::u16string test_identifier(size_t index) {
    char text[64];
    std::snprintf(text, sizeof text, "{00000000-0000-4000-8000-%012zu}", index);
    return std::u16string(text, text + 38);
}

class ScriptFixture {
public:
    ScriptFixture& add(std::u16string name, std::vector<std::u16string> parameters = {}, bool commented_out = false) {
        m_statements.push_back({std::move(name), std::move(parameters), commented_out});
        return *this;
    }
    ScriptFixture& comment_out(std::u16string name, std::vector<std::u16string> parameters = {}) {
        return add(std::move(name), std::move(parameters), true);
    }

    Payload payload() const {
        Payload p;
        p.product_code = u"{11111111-2222-3333-4444-555555555555}";
        p.revision_code = u"{66666666-7777-8888-9999-AAAAAAAAAAAA}";
        p.product_title = u"Test Product";
        p.offer_language_line = u"FALSE";
        p.default_language = u"English";
        for (size_t i = 0; i < m_statements.size(); ++i) {
            auto const& s = m_statements[i];
            p.names.push_back(s.name);
            p.identifiers.push_back(test_identifier(i));
            p.marks.push_back(s.commented_out ? u"C" : u"");
            p.media_folders.emplace_back();
            p.source_positions.push_back(u"C:\\project\\main.kvs*" + std::u16string(1, u'0' + char16_t(i % 10)));
            // Blocks are padded to the statement's slot count, as the builder writes them, so
            // that reading past the last given parameter does not run into the next block.
            std::vector<std::u16string> block = s.parameters;
            if (const StatementInfo* info = find_statement(s.name); info && block.size() < info->slots.size())
                block.resize(info->slots.size());
            if (block.empty()) continue;
            p.parameters.push_back(test_identifier(i));
            p.parameters.insert(p.parameters.end(), block.begin(), block.end());
        }
        return p;
    }

    // The payload after a trip through the writer and the reader.
    Payload round_trip() const {
        std::string bytes = write_payload(payload());
        return parse_payload({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    }

private:
    std::vector<StatementSpec> m_statements;
};

}  // namespace kv::script::testing
