/*
 * Lists, tests and extracts archives through ArchiveReader. Extraction settles everything it can
 * before writing: it selects entries, maps them to safe paths under the destination, refuses case
 * clashes and checks the methods of the folders it needs, then creates folders and empty files and
 * applies the overwrite rule. It then reads each needed folder into FileSink, which writes each
 * entry to a temporary file and moves it into place only when verified is called; folder times are
 * set last. Testing reads every folder into a sink that wants no entry.
 */
#include "archive/operations.h"

#include <algorithm>
#include <map>
#include <set>

#include "archive/archive_error.h"
#include "archive/folder_decoder.h"
#include "archive/safe_path.h"
#include "base/files.h"
#include "base/text.h"

namespace kv::archive {
namespace {

#ifdef _WIN32
// Only Windows file names are treated as case-insensitive here.
constexpr bool k_file_names_ignore_case = true;
#else
constexpr bool k_file_names_ignore_case = false;
#endif

void make_folder(const std::u16string& folder) {
    if (FileError e = make_folders(folder))
        fail(ErrorCode::write_failed, "cannot create folder '" + path_text(folder) + "': " + e.message);
}

// Gives an extracted file or folder the entry's modification time; a file system that refuses
// keeps the time of extraction.
void set_file_time(const std::u16string& target, const std::optional<uint64_t>& filetime) {
    if (filetime) set_modification_time(target, *filetime);
}

// Replaces `target` by `temp`, removing an existing target when a plain rename cannot.
void move_into_place(const std::u16string& temp, const std::u16string& target) {
    // A rename that fails is retried once after removing the target.
    FileError e = rename_path(temp, target);
    if (e) {
        (void)remove_path(target);
        e = rename_path(temp, target);
    }
    if (e) {
        (void)remove_path(temp);
        fail(ErrorCode::write_failed, "cannot write '" + path_text(target) + "': " + e.message);
    }
}

// Writes verified entries to their places; an entry whose data fail stays a temporary file
// that is removed.
class FileSink final : public EntrySink {
public:
    FileSink(const std::map<size_t, std::u16string>& targets, const Database& db) : m_targets(targets), m_db(db) {}
    // Removes an unfinished temporary file, for example when reading a folder throws mid-entry.
    ~FileSink() override { discard(); }

    bool wants(size_t entry) override { return m_targets.count(entry) != 0; }
    void begin(size_t entry) override {
        const std::u16string& target = m_targets.at(entry);
        make_folder(parent_path(target));
        m_temp = target;
        // Data go to the target name plus ".kvpart", so the target is replaced only once the entry
        // is verified.
        m_temp += u".kvpart";
        m_file = open_file(m_temp, "wb");
        if (!m_file) fail(ErrorCode::write_failed, "cannot create '" + path_text(m_temp) + "': " + errno_text());
        current = entry;
    }
    void data(size_t, std::span<const uint8_t> bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            fail(ErrorCode::write_failed, "cannot write '" + path_text(m_temp) + "': " + errno_text());
    }
    void verified(size_t entry) override {
        // The file is closed before the move; if closing fails, m_temp is still set, so the
        // destructor removes it.
        bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!closed) fail(ErrorCode::write_failed, "cannot write '" + path_text(m_temp) + "'");
        move_into_place(m_temp, m_targets.at(entry));
        set_file_time(m_targets.at(entry), m_db.entries[entry].mtime);
        m_temp.clear();
    }

    // The entry that begin last opened; the extraction progress callback reads it.
    size_t current = 0;

private:
    void discard() {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        if (!m_temp.empty()) (void)remove_path(m_temp);
    }

    const std::map<size_t, std::u16string>& m_targets;
    const Database& m_db;
    std::FILE* m_file = nullptr;
    std::u16string m_temp;
};

bool keep_existing(const std::u16string& target, const Entry& entry, const ExtractOptions& options) {
    if (!path_exists(target)) return false;
    if (options.overwrite == Overwrite::no) return true;
    // With ask but no callback, the file is overwritten; a callback answering false keeps it.
    if (options.overwrite == Overwrite::ask && options.ask) return !options.ask(target, entry);
    return false;
}

void create_empty_file(const std::u16string& target) {
    make_folder(parent_path(target));
    std::FILE* f = open_file(target, "wb");
    if (!f || std::fclose(f) != 0) fail(ErrorCode::write_failed, "cannot create '" + path_text(target) + "'");
}

// The selected names, normalised once, so that checking n entries against a list of n names
// (the engine passes the whole listing) costs n look-ups, not n squared comparisons.
class Selection {
public:
    explicit Selection(const std::vector<std::u16string>& names) {
        for (auto& n : names) m_names.insert(normal(n));
    }
    bool contains(std::u16string_view entry) const {
        // An empty selection takes every entry.
        if (m_names.empty()) return true;
        std::u16string name = normal(entry);
        // Tries the whole name, then each prefix before a '/': "A/B/C" checks "A/B/C", "A/B" and
        // "A", so a selected folder takes everything below it.
        for (size_t end = name.size(); end != 0 && end != std::u16string::npos; end = name.rfind(u'/', end - 1)) {
            if (m_names.count(name.substr(0, end))) return true;
        }
        return false;
    }

private:
    static std::u16string normal(std::u16string_view name) {
        // Upper case and '/' separators make the match ignore letter case and slash style.
        std::u16string n = upper(name);
        std::replace(n.begin(), n.end(), u'\\', u'/');
        return n;
    }
    std::set<std::u16string> m_names;
};

bool differ_only_in_case(std::u16string_view a, std::u16string_view b) {
    auto slashed = [](std::u16string_view name) {
        std::u16string s(name);
        std::replace(s.begin(), s.end(), u'\\', u'/');
        return s;
    };
    // True only for names equal up to case and separators whose difference is not just the
    // separators, that is, letter case.
    return same_entry_name(a, b) && slashed(a) != slashed(b);
}

// Where file names ignore case, entries that differ only in case (which 7-Zip stores from a
// case-sensitive file system) would land in one file; the later would silently replace the
// earlier. Such a pair is refused before anything is written.
void refuse_target_clashes(const Database& db, const std::vector<std::pair<size_t, std::u16string>>& chosen) {
    if (!k_file_names_ignore_case) return;
    std::map<std::u16string, size_t> files;
    for (auto& [i, target] : chosen) {
        // Folders may share a target; only files clash.
        if (db.entries[i].is_directory) continue;
        // The first entry to claim an upper-cased target keeps it, and each later one is compared
        // with that first entry.
        auto [it, added] = files.emplace(upper(target), i);
        const std::u16string& other = db.entries[it->second].name;
        // Identical names, or names differing only in '\' versus '/', are not refused.
        if (!added && differ_only_in_case(other, db.entries[i].name))
            fail(ErrorCode::write_failed, "entries '" + to_utf8(other) + "' and '" + to_utf8(db.entries[i].name) +
                                              "' would be written to the same file (file names here ignore case)");
    }
}

}  // namespace

bool same_entry_name(std::u16string_view a, std::u16string_view b) {
    // Compares character by character after mapping '\' to '/' and upper-casing.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] == u'\\' ? u'/' : a[i], y = b[i] == u'\\' ? u'/' : b[i];
        if (to_upper(x) != to_upper(y)) return false;
    }
    return true;
}

bool entry_selected(std::u16string_view name, const std::vector<std::u16string>& selected) {
    if (selected.empty()) return true;
    for (auto& s : selected) {
        if (same_entry_name(name, s)) return true;
        // Also takes names under a selected folder: "docs/a.txt" is selected by "DOCS".
        if (name.size() > s.size() && (name[s.size()] == u'/' || name[s.size()] == u'\\') &&
            same_entry_name(name.substr(0, s.size()), s))
            return true;
    }
    return false;
}

Database list_archive(const std::u16string& archive, PasswordProvider password) {
    ArchiveReader reader(std::make_unique<FileInput>(archive), std::move(password));
    return reader.database();
}

void test_archive(const std::u16string& archive, PasswordProvider password, ProgressFunction progress) {
    ExtractOptions options;
    options.password = std::move(password);
    options.progress = std::move(progress);
    ArchiveReader reader(std::make_unique<FileInput>(archive), options.password);
    class NullSink final : public EntrySink {
        // Takes no entry, so nothing is written while each folder is read.
        bool wants(size_t) override { return false; }
        void begin(size_t) override {}
        void data(size_t, std::span<const uint8_t>) override {}
        void verified(size_t) override {}
    } sink;
    uint64_t done = 0, total = reader.total_size();
    for (uint32_t f = 0; f < reader.database().folders.size(); ++f) {
        const auto& entries = reader.folder_entries(f);
        // Progress names the folder by its first entry, or by an empty name when it has none.
        std::u16string name = entries.empty() ? u"" : reader.database().entries[entries.front()].name;
        reader.read_folder(f, sink, [&](uint64_t n) {
            done += n;
            // The callback's answer is returned to read_folder; with no callback, true is
            // returned.
            return !options.progress || options.progress(name, done, total);
        });
    }
}

void extract_archive(const std::u16string& archive, const ExtractOptions& options) {
    extract_archive(std::make_unique<FileInput>(archive), options);
}

void extract_archive(std::unique_ptr<ArchiveInput> input, const ExtractOptions& options) {
    ArchiveReader reader(std::move(input), options.password, options.limits);
    const Database& db = reader.database();
    // Every selected name is checked before anything is written.
    std::map<size_t, std::u16string> targets;
    std::vector<std::pair<size_t, std::u16string>> chosen;
    Selection selection(options.only);
    for (size_t i = 0; i < db.entries.size(); ++i) {
        const Entry& e = db.entries[i];
        // Anti entries and unselected names are skipped.
        if (e.is_anti || !selection.contains(e.name)) continue;
        std::u16string relative = safe_relative_path(e.name);
        if (options.folders == Folders::drop) {
            if (e.is_directory) continue;
            // Folders::drop keeps only the last path step and creates no folders.
            relative = last_step(relative);
        }
        chosen.emplace_back(i, join_path(options.destination, relative));
        // Only entries with data get a target in the sink; empty files and folders are created
        // below.
        if (e.has_stream) targets[i] = chosen.back().second;
    }
    refuse_target_clashes(db, chosen);
    // Methods are checked only for folders holding a wanted entry, so an unsupported method
    // elsewhere does not stop extraction.
    for (uint32_t f = 0; f < db.folders.size(); ++f)
        if (std::any_of(reader.folder_entries(f).begin(), reader.folder_entries(f).end(),
                        [&](size_t i) { return targets.count(i) != 0; }))
            check_methods(db.folders[f]);
    make_folder(options.destination);
    uint64_t total = 0;
    for (auto& [i, target] : chosen) {
        const Entry& e = db.entries[i];
        if (e.is_directory) {
            make_folder(target);
        } else if (keep_existing(target, e, options)) {
            // Dropping the target keeps the sink from wanting the entry and keeps its size out of
            // total.
            targets.erase(i);
        } else if (!e.has_stream) {
            create_empty_file(target);
            set_file_time(target, e.mtime);
        } else {
            total += e.size;
        }
    }
    FileSink sink(targets, db);
    uint64_t done = 0;
    for (uint32_t f = 0; f < db.folders.size(); ++f) {
        const auto& entries = reader.folder_entries(f);
        bool needed = false;
        // Folders without a wanted entry are not read at all.
        for (size_t i : entries) needed |= targets.count(i) != 0;
        if (!needed) continue;
        reader.read_folder(f, sink, [&](uint64_t n) {
            // Bytes of entries the sink skips are not counted, so done grows only with bytes that
            // total includes.
            if (targets.count(sink.current)) done += n;
            return !options.progress || options.progress(db.entries[sink.current].name, done, total);
        });
    }
    // Folder times last: writing the files inside changed them.
    for (auto& [i, target] : chosen)
        if (db.entries[i].is_directory) set_file_time(target, db.entries[i].mtime);
}

}  // namespace kv::archive
