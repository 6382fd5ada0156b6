// A file system in memory for the file statements: files and folders in the order they were
// made, links that point elsewhere, and a record of the redirection calls.
#pragma once

#include "base/text.h"
#include "statements/file_system.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace kv::statements::testing {

// '*' and '?' as the system's file search reads them, without regard to case.
inline bool wildcard_match(std::u16string_view mask, std::u16string_view name) {
    // An empty mask matches only an empty name, and each other character is compared through
    // to_lower, so "*.TXT" matches "a.txt".
    if (mask.empty()) return name.empty();
    // A star first tries to match nothing, then takes one more character of the name and tries
    // again, so "a*c" against "abbc" succeeds once the star has taken "bb".
    if (mask[0] == u'*') return wildcard_match(mask.substr(1), name) || (!name.empty() && wildcard_match(mask, name.substr(1)));
    if (name.empty()) return false;
    if (mask[0] != u'?' && to_lower(mask[0]) != to_lower(name[0])) return false;
    return wildcard_match(mask.substr(1), name.substr(1));
}

// Paths are stored whole and compared without regard to case. A folder's contents are the entries
// whose path starts with the folder's path and a backslash, so no tree is kept and removing one
// entry leaves the others where they are.
class MemoryFileSystem : public FileSystem {
public:
    // link marks a folder that list will not look into and that remove_empty_folder removes even
    // with entries beneath it; version is what file_version returns.
    struct Entry {
        std::u16string path;
        bool folder = false;
        bool link = false;
        std::string bytes;
        std::optional<FileVersion> version;
    };
    // New entries go to the end and paths() reports this order, so tests can compare whole
    // listings in creation order.
    std::vector<Entry> entries;
    // Besides the kinds named below, set_normal_attributes adds "normal <path>", move adds "move
    // <from> <to>" and remove_empty_folder adds "rmdir <path>".
    std::vector<std::u16string> calls;  // "suspend", "restore", "override <path>", "delete <path>"
    // Called at the start of every list call, before any entry is read, so a test can watch or
    // change what the listing sees.
    std::function<void(std::u16string_view)> on_list = [](std::u16string_view) {};
    // Bumped before use, so the first temporary file is qor1.tmp and the second qor2.tmp.
    int temp_count = 0;

    void add_file(std::u16string path, std::string bytes = {}, std::optional<FileVersion> version = {}) {
        entries.push_back({std::move(path), false, false, std::move(bytes), version});
    }
    void add_folder(std::u16string path, bool link = false) { entries.push_back({std::move(path), true, link, {}, {}}); }
    // Returns the first entry whose path equals the given one ignoring case; the pointer goes
    // stale once entries grows or shrinks.
    Entry* find(std::u16string_view path) {
        auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return equals_ignore_case(e.path, path); });
        return at == entries.end() ? nullptr : &*at;
    }
    std::vector<std::u16string> paths() const {
        std::vector<std::u16string> out;
        for (auto const& e : entries) out.push_back(e.path);
        return out;
    }

    bool file_exists(std::u16string_view path) override { return find(path) && !find(path)->folder; }
    bool folder_exists(std::u16string_view path) override { return find(path) && find(path)->folder; }
    std::optional<std::string> read(std::u16string_view path) override {
        Entry* e = find(path);
        if (!e || e->folder) return std::nullopt;
        return e->bytes;
    }
    // An unknown path becomes a new file at the end of entries; a known one keeps its place and
    // only its bytes change. Always reports success.
    bool write(std::u16string_view path, std::string_view bytes) override {
        if (Entry* e = find(path)) e->bytes = bytes;
        else add_file(std::u16string(path), std::string(bytes));
        return true;
    }
    void set_normal_attributes(std::u16string_view path) override { calls.push_back(u"normal " + std::u16string(path)); }
    bool delete_file(std::u16string_view path) override {
        Entry* e = find(path);
        if (!e || e->folder) return false;
        calls.push_back(u"delete " + std::u16string(path));
        entries.erase(entries.begin() + (e - entries.data()));
        return true;
    }
    // Fails when the source is missing or any entry already has the target path. Only the entry
    // itself is renamed: entries beneath a folder keep their old paths.
    bool move(std::u16string_view from, std::u16string_view to) override {
        Entry* e = find(from);
        if (!e || find(to)) return false;
        calls.push_back(u"move " + std::u16string(from) + u" " + std::u16string(to));
        e->path = to;
        return true;
    }
    bool copy(std::u16string_view from, std::u16string_view to) override {
        Entry* e = find(from);
        if (!e) return false;
        // The bytes are copied out first because write may add an entry and move the vector's
        // storage, leaving e dangling.
        std::string bytes = e->bytes;
        write(to, bytes);
        return true;
    }
    bool remove_empty_folder(std::u16string_view path) override {
        Entry* e = find(path);
        if (!e || !e->folder) return false;
        // The trailing backslash keeps "C:\AB" from counting as content of "C:\A": the prefix is
        // "c:\a\".
        std::u16string prefix = lower(e->path) + u"\\";
        // A link goes as itself; a folder only when empty.
        if (!e->link && std::any_of(entries.begin(), entries.end(), [&](const Entry& x) { return lower(x.path).starts_with(prefix); }))
            return false;
        calls.push_back(u"rmdir " + std::u16string(path));
        entries.erase(entries.begin() + (e - entries.data()));
        return true;
    }
    std::vector<FolderEntry> list(std::u16string_view folder, std::u16string_view mask, bool all_folders) override {
        on_list(folder);
        std::vector<FolderEntry> out;
        // Only direct children come back: for folder "C:\d" the entry "C:\d\x" is listed as "x",
        // while "C:\d\x\y" is skipped because a backslash follows the prefix.
        std::u16string prefix = lower(folder) + u"\\";
        Entry* self = find(folder);
        if (self && self->link) return out;  // what a link points at is not ours to see
        for (auto const& e : entries) {
            std::u16string low = lower(e.path);
            if (!low.starts_with(prefix) || low.find(u'\\', prefix.size()) != std::u16string::npos) continue;
            std::u16string name = e.path.substr(prefix.size());
            // With all_folders every child folder is returned whatever the mask and files are left
            // out; otherwise the mask alone decides, for files and folders alike.
            if (all_folders ? !e.folder : !wildcard_match(mask, name)) continue;
            out.push_back({name, e.folder, e.link});
        }
        return out;
    }
    std::optional<uint64_t> disk_space(std::u16string_view path, DiskFigure figure) override {
        // Only paths on drive C have figures: 1000 free to the caller, 5000 for any other figure.
        if (!lower(path).starts_with(u"c:")) return std::nullopt;
        return figure == DiskFigure::FreeToCaller ? 1000 : 5000;
    }
    std::u16string temporary_folder() override { return u"C:\\Temp\\"; }
    // temporary_folder ends in a backslash, so the name is appended directly, giving
    // "C:\Temp\qor1.tmp" as a new empty file.
    std::u16string create_temporary_file(std::u16string_view folder) override {
        std::u16string path = std::u16string(folder) + u"qor" + from_utf8(std::to_string(++temp_count)) + u".tmp";
        add_file(path);
        return path;
    }
    std::optional<FileVersion> file_version(std::u16string_view path) override {
        Entry* e = find(path);
        return e ? e->version : std::nullopt;
    }
    std::u16string windows_folder() override { return u"C:\\Windows"; }
    void override_permissions(std::u16string_view path) override { calls.push_back(u"override " + std::u16string(path)); }
    std::u16string from_ansi(std::string_view bytes) override {
        std::u16string out;
        // Each byte becomes the code unit of the same value; the cast through unsigned char keeps
        // byte 0xE9 as U+00E9 instead of sign-extending it to 0xFFE9.
        for (char c : bytes) out += char16_t(static_cast<unsigned char>(c));
        return out;
    }
    // Always succeeds with token 7, and restore_redirection records plain "restore" only for that
    // token. Both hold m_lock while appending to calls.
    std::optional<uintptr_t> suspend_redirection() override {
        std::lock_guard hold(m_lock);
        calls.push_back(u"suspend");
        return 7;
    }
    void restore_redirection(uintptr_t token) override {
        std::lock_guard hold(m_lock);
        calls.push_back(token == 7 ? u"restore" : u"restore with a wrong token");
    }

private:
    std::mutex m_lock;
};

}  // namespace kv::statements::testing
