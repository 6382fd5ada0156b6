/*
 * Builds and rewrites 7z archives on disk. collect_inputs and collect_input walk files and folders
 * into InputItem lists with archive names. create_archive writes items to a temporary file beside
 * the target and renames it into place, while add_to_archive and delete_from_archive go through
 * update. update opens the old archive, asks a selection which entries to keep, and lets rewrite
 * copy fully kept blocks whole, repack partly kept ones and append new items. write_new_items
 * packs new file data into solid blocks, executable names apart from other files, and adds folders
 * and empty files without data; a false progress answer cancels with an error.
 */
#include "archive/writer_operations.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "archive/archive_error.h"
#include "archive/archive_writer.h"
#include "archive/operations.h"
#include "archive/wildcard.h"
#include "base/files.h"
#include "base/text.h"

namespace kv::archive {
namespace {

constexpr uint32_t k_attribute_archive = 0x20;

// Joins steps with '/', so [a, b] gives "a/b"; no steps give an empty name.
std::u16string archive_name(const std::vector<std::u16string>& steps) {
    std::u16string name;
    for (auto& step : steps) {
        if (!name.empty()) name += u'/';
        name += step;
    }
    return name;
}

bool is_dangling_link(const std::u16string& path) {
    return file_status(path, Links::not_followed).is_link && file_status(path).kind == FileKind::missing;
}

// A missing source fails with not_found; folders recurse through their children in sorted order,
// and each file's size comes from its status at collection time.
void add_item(std::vector<InputItem>& items, const std::u16string& source, std::u16string name, const WarningFunction& warn) {
    FileStatus status = file_status(source);
    if (status.kind == FileKind::missing) fail(ErrorCode::not_found, "cannot find '" + path_text(source) + "'");
    InputItem item;
    item.source = source;
    item.name = std::move(name);
    item.mtime = status.modified;
    item.is_directory = status.kind == FileKind::folder;
    item.attributes = item.is_directory ? k_attribute_directory : k_attribute_archive;
    if (!item.is_directory) item.size = status.size;
    bool folder = item.is_directory;
    std::u16string prefix = item.name;
    // An empty name (a path with no steps) adds no item for the folder itself, but its children
    // are still added under their bare names.
    if (!item.name.empty()) items.push_back(std::move(item));
    if (!folder) return;
    std::vector<std::u16string> children;
    if (FileError e = list_folder(source, children))
        fail(ErrorCode::cannot_open, "cannot list folder '" + path_text(source) + "': " + e.message);
    std::sort(children.begin(), children.end());
    for (auto& child : children) {
        std::u16string path = join_path(source, child);
        // A link to nothing inside a folder is skipped, as 7-Zip does, instead of failing the
        // whole archive.
        if (is_dangling_link(path)) {
            if (warn) warn("skipped '" + path_text(path) + "': a symbolic link whose target does not exist");
            continue;
        }
        // A child's name is the parent's name plus '/' and the child's own name, so nesting
        // reproduces the folder tree inside the archive.
        add_item(items, path, prefix.empty() ? child : prefix + u'/' + child, warn);
    }
}

// Keeps the last item of each name. Names that differ only in case are different files on the
// file systems that can hold both, so both are kept, as 7-Zip does.
std::vector<InputItem> without_duplicates(std::vector<InputItem> items) {
    std::set<std::u16string> seen;
    std::vector<bool> keep(items.size());
    // Walking backwards makes the first sighting of a name its last occurrence, and backslashes
    // count as '/'; [x (first), y, x (second)] keeps y and the second x, in that order.
    for (size_t i = items.size(); i-- > 0;) {
        std::u16string name = items[i].name;
        std::replace(name.begin(), name.end(), u'\\', u'/');
        keep[i] = seen.insert(std::move(name)).second;
    }
    std::vector<InputItem> result;
    for (size_t i = 0; i < items.size(); ++i)
        if (keep[i]) result.push_back(std::move(items[i]));
    return result;
}

Entry entry_for(const InputItem& item) {
    Entry e;
    e.name = item.name;
    e.is_directory = item.is_directory;
    e.size = item.is_directory ? 0 : item.size;
    e.mtime = item.mtime;
    e.attributes = item.attributes;
    return e;
}

// Appends to data rather than replacing it, because one buffer holds a whole solid block; exactly
// the recorded size is read, so a file that shrank since collection fails and one that grew is cut
// at the old size.
void read_file_into(const InputItem& item, std::vector<uint8_t>& data) {
    std::FILE* f = open_file(item.source, "rb");
    if (!f) fail(ErrorCode::cannot_open, "cannot open '" + path_text(item.source) + "'");
    size_t old = data.size();
    data.resize(old + size_t(item.size));
    size_t got = std::fread(data.data() + old, 1, size_t(item.size), f);
    std::fclose(f);
    if (got != item.size) fail(ErrorCode::cannot_open, "'" + path_text(item.source) + "' changed while it was read");
}

uint64_t total_size(const std::vector<InputItem>& items) {
    uint64_t total = 0;
    for (auto& item : items) total += item.size;
    return total;
}

// Progress over the whole of one write: entries kept from the old archive, then new items.
struct WriteProgress {
    // report is held by reference and must outlive the object; step reports before the item's
    // bytes are added to done.
    const ProgressFunction& report;
    uint64_t total = 0;
    uint64_t done = 0;
    void step(const std::u16string& name) const {
        if (report && !report(name, done, total)) fail(ErrorCode::cancelled, "cancelled");
    }
};

// Writes new items in solid blocks: executables together (BCJ), everything else together.
void write_new_items(ArchiveWriter& writer, const std::vector<InputItem>& items, uint64_t block_size,
                     WriteProgress& progress) {
    // Two passes over items, non-executables first and then executables, each with its own run of
    // blocks and its own flag to add_block.
    for (bool executables : {false, true}) {
        std::vector<Entry> entries;
        std::vector<uint8_t> data;
        auto flush = [&] {
            if (!entries.empty()) writer.add_block(std::move(entries), std::move(data), executables);
            entries.clear();
            data.clear();
        };
        for (auto& item : items) {
            if (item.is_directory || item.size == 0 || is_executable_name(item.name) != executables) continue;
            // A block closes before an item would push it past block_size, unless the block is
            // still empty: with block_size 100, files of 60 and 50 go into two blocks, and a
            // single file of 150 gets a block of its own.
            if (!data.empty() && data.size() + item.size > block_size) flush();
            // Reporting before the read means a cancel stops before the file is opened.
            progress.step(item.name);
            read_file_into(item, data);
            progress.done += item.size;
            entries.push_back(entry_for(item));
        }
        flush();
    }
    // Folders and empty files carry no data and are added after all data blocks.
    for (auto& item : items)
        if (item.is_directory || item.size == 0) writer.add_empty(entry_for(item));
}

std::u16string temporary_beside(const std::u16string& archive) {
    std::random_device random;
    // The temporary file sits in the archive's own folder, so the final rename stays on one
    // volume.
    return archive + u".kvtmp" + from_utf8(std::to_string(random() % 1000000));
}

void replace_file(const std::u16string& temp, const std::u16string& archive) {
    FileError e = rename_path(temp, archive);
    if (!e) return;
    // Where a rename cannot replace a file, the old one goes first; should the rename still
    // fail, the new archive stays under its temporary name rather than being lost.
    FileError removed = remove_path(archive);
    if (!removed) e = rename_path(temp, archive);
    if (!e) return;
    // If the old archive is still there, the temporary file is removed and the old archive stays;
    // otherwise the temporary file is kept and its name is reported.
    if (path_exists(archive)) {
        (void)remove_path(temp);
        fail(ErrorCode::write_failed, "cannot replace '" + path_text(archive) + "': " + e.message);
    }
    fail(ErrorCode::write_failed, "cannot rename the new archive '" + path_text(temp) + "': " + e.message);
}

// Collects the data of kept entries from a folder that must be rewritten.
class KeptData final : public EntrySink {
public:
    // m_keep is indexed over all entries of the database and must outlive the sink; data appends
    // the bytes of wanted entries in order into one buffer for a new block.
    explicit KeptData(const std::vector<bool>& keep) : m_keep(keep) {}
    bool wants(size_t entry) override { return m_keep[entry]; }
    void begin(size_t) override {}
    void data(size_t, std::span<const uint8_t> bytes) override { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }
    void verified(size_t) override {}
    std::vector<uint8_t> take() { return std::move(m_data); }

private:
    const std::vector<bool>& m_keep;
    std::vector<uint8_t> m_data;
};

// Writes the new contents of `archive` to a temporary file beside it: the entries `keep` marks,
// then `items`. Returns the temporary file's path.
std::u16string rewrite(const std::u16string& archive, const std::vector<bool>& keep, ArchiveReader& reader, ArchiveInput& input,
                 const std::vector<InputItem>& items, const WriteOptions& options) {
    const Database& db = reader.database();
    WriteProgress progress{options.progress, total_size(items)};
    // The total counts the new items plus every kept entry, so progress runs over copying and
    // adding together.
    for (size_t i = 0; i < db.entries.size(); ++i)
        if (keep[i]) progress.total += db.entries[i].size;
    std::u16string temp = temporary_beside(archive);
    ArchiveWriter writer(temp, options);
    for (uint32_t f = 0; f < db.folders.size(); ++f) {
        const auto& members = reader.folder_entries(f);
        std::vector<Entry> kept;
        for (size_t i : members)
            if (keep[i]) kept.push_back(db.entries[i]);
        if (kept.empty()) continue;
        progress.step(kept.front().name);
        for (const Entry& e : kept) progress.done += e.size;
        // A folder whose entries are all kept is copied as packed bytes without decoding; a partly
        // kept folder is decoded and packed again, with the executable flag only when every kept
        // entry has an executable name.
        if (kept.size() == members.size()) {
            writer.copy_folder(input, db, f, std::move(kept));
            continue;
        }
        KeptData sink(keep);
        reader.read_folder(f, sink);
        bool executables = std::all_of(kept.begin(), kept.end(), [](const Entry& e) { return is_executable_name(e.name); });
        writer.add_block(std::move(kept), sink.take(), executables);
    }
    // Kept entries without a stream belong to no folder, so the loop above never reaches them and
    // they are added here.
    for (size_t i = 0; i < db.entries.size(); ++i)
        if (keep[i] && !db.entries[i].has_stream) writer.add_empty(db.entries[i]);
    write_new_items(writer, items, options.solid_block_size, progress);
    writer.finish();
    return temp;
}

// The marks of the entries to keep, and the new items, for an archive that is open.
using Selection = std::function<std::vector<bool>(const Database&)>;

// Rewrites `archive`; the old file is closed before the new one takes its place (Windows
// cannot replace an open file).
void update(const std::u16string& archive, const Selection& select, const std::vector<InputItem>& items,
            const WriteOptions& options) {
    std::u16string temp;
    {
        // input is a second open handle used to copy packed bytes while the reader reads through
        // its own; both live only in this scope, so both are closed before replace_file runs.
        FileInput input(archive);
        ArchiveReader reader(std::make_unique<FileInput>(archive), [p = options.password] { return p; });
        // select runs before rewrite begins, so a selection that fails leaves the archive
        // untouched and creates no temporary file.
        temp = rewrite(archive, select(reader.database()), reader, input, items, options);
    }
    replace_file(temp, archive);
}

}  // namespace

// Case-insensitive suffix match: "setup.EXE" counts, a bare "exe" without the dot does not.
bool is_executable_name(std::u16string_view name) {
    static constexpr std::u16string_view extensions[] = {u".exe", u".dll", u".sys", u".ocx", u".cpl", u".scr",
                                                         u".drv", u".com", u".efi", u".ax", u".mui"};
    std::u16string lowered = lower(name);
    return std::any_of(std::begin(extensions), std::end(extensions), [&](auto ext) { return lowered.ends_with(ext); });
}

std::vector<InputItem> collect_inputs(const std::vector<std::u16string>& paths, const WarningFunction& warn) {
    std::vector<InputItem> items;
    for (auto& path : paths) {
        std::vector<std::u16string> steps = normal_steps(path);
        // Absolute paths and paths starting with ".." keep only their last step as name, while a
        // relative path with steps [a, b] keeps the name "a/b".
        bool outside = is_absolute_path(path) || (!steps.empty() && steps.front() == u"..");
        if (outside && !steps.empty()) steps.erase(steps.begin(), steps.end() - 1);
        add_item(items, path, archive_name(steps), warn);
    }
    return without_duplicates(std::move(items));
}

std::vector<InputItem> collect_input(const std::u16string& path, const std::u16string& name, const WarningFunction& warn) {
    std::vector<InputItem> items;
    add_item(items, path, name, warn);
    return items;
}

// The writer is finished and closed in its own scope before the rename.
void create_archive(const std::u16string& archive, const std::vector<InputItem>& items, const WriteOptions& options) {
    std::u16string temp = temporary_beside(archive);
    {
        ArchiveWriter writer(temp, options);
        std::vector<InputItem> unique = without_duplicates(items);
        WriteProgress progress{options.progress, total_size(unique)};
        write_new_items(writer, unique, options.solid_block_size, progress);
        writer.finish();
    }
    replace_file(temp, archive);
}

void add_to_archive(const std::u16string& archive, const std::vector<InputItem>& items, const WriteOptions& options) {
    if (!path_exists(archive)) return create_archive(archive, items, options);
    auto unique = without_duplicates(items);
    // Every existing entry whose name matches a new item by same_entry_name is dropped, so the new
    // item takes its place.
    update(archive, [&](const Database& db) {
        std::vector<bool> keep(db.entries.size(), true);
        for (size_t i = 0; i < db.entries.size(); ++i)
            for (auto& item : unique)
                if (same_entry_name(db.entries[i].name, item.name)) keep[i] = false;
        return keep;
    }, unique, options);
}

void delete_from_archive(const std::u16string& archive, const std::vector<std::u16string>& names, const WriteOptions& options) {
    update(archive, [&](const Database& db) {
        std::vector<bool> keep(db.entries.size(), true);
        for (auto& name : names) {
            bool matched = false;
            for (size_t i = 0; i < db.entries.size(); ++i) {
                // A name with wildcards is matched as a pattern against each entry name; any other
                // name goes through entry_selected.
                bool hit = has_wildcard(name) ? wildcard_match(name, db.entries[i].name) : entry_selected(db.entries[i].name, {name});
                if (hit) keep[i] = false;
                matched |= hit;
            }
            if (!matched) fail(ErrorCode::not_found, "no entry '" + to_utf8(name) + "' in the archive");
        }
        return keep;
    }, {}, options);
}

}  // namespace kv::archive
