// An in-memory file system for state file tests: paths are plain keys, the folder listing keeps
// the order files were created in, and redirection switches are recorded.
#pragma once

#include "changes/component_state_file.h"

#include <map>
#include <string>
#include <vector>

namespace kv::changes::testing {

class MemoryFiles : public StateFileSystem {
public:
    // Lookup goes through find, so paths match exactly, with case and separators compared as they
    // are.
    bool exists(std::u16string_view path) override { return find(path) != m_files.end(); }
    std::optional<std::string> read(std::u16string_view path) override {
        auto it = find(path);
        if (it == m_files.end()) return std::nullopt;
        return it->second;
    }
    // Throws before touching anything when fail_writes is set; a new path is appended at the end,
    // which keeps list_folder in creation order, while rewriting an existing path keeps its place.
    void write(std::u16string_view path, std::string_view bytes) override {
        if (fail_writes) throw StateFileError("disk full");
        auto it = find(path);
        if (it == m_files.end()) m_files.emplace_back(std::u16string(path), std::string(bytes));
        else it->second = bytes;
    }
    // Precondition: from exists. The bytes go through write, so a target not yet present is placed
    // at the end of the creation order.
    void replace(std::u16string_view from, std::u16string_view to) override {
        std::string bytes = *read(from);
        m_files.erase(find(from));
        write(to, bytes);
    }
    Lines list_folder(std::u16string_view folder) override {
        Lines names;
        for (auto const& [path, bytes] : m_files)
            if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                path.find(u'\\', folder.size()) == std::u16string::npos)
                names.push_back(path.substr(folder.size()));
        return names;
    }
    void set_redirection(Redirection mode) override { redirection_log.push_back(mode); }

    // Precondition: the path exists; the returned reference lets tests edit stored bytes directly.
    std::string& at(std::u16string_view path) { return find(path)->second; }
    size_t count() const { return m_files.size(); }

    bool fail_writes = false;
    // Each set_redirection call is appended here in call order.
    std::vector<Redirection> redirection_log;

private:
    using Entry = std::pair<std::u16string, std::string>;
    std::vector<Entry>::iterator find(std::u16string_view path) {
        for (auto it = m_files.begin(); it != m_files.end(); ++it)
            if (it->first == path) return it;
        return m_files.end();
    }
    std::vector<Entry> m_files;
};

}  // namespace kv::changes::testing
