// qor.lib: the archive library the engine imports, over our own 7z implementation.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>

#include "archive/archive_error.h"
#include "archive/operations.h"
#include "archive/wildcard.h"
#include "archive/win32/qor_abi.h"
#include "archive/writer_operations.h"
#include "base/files.h"
#include "base/text.h"
#include "base/win32/wide.h"

namespace {

using namespace kv::archive;
using namespace kv::archive::qor;
using namespace kv;

// Thread-local, so GetLastArchiveError reports the outcome of the last export made on the calling
// thread; guarded sets it to 0 on success.
thread_local int32_t t_last_error = 0;
std::wstring g_work_folder;

// Runs one export: its outcome becomes the thread's last error number.
template <typename Body>
BOOL guarded(Body body) {
    // An ArchiveError keeps its own code, bad_alloc becomes out_of_memory and any other
    // std::exception becomes bad_arguments; each case returns FALSE.
    try {
        body();
        t_last_error = 0;
        return TRUE;
    } catch (const ArchiveError& e) {
        t_last_error = int32_t(e.code());
    } catch (const std::bad_alloc&) {
        t_last_error = int32_t(ErrorCode::out_of_memory);
    } catch (const std::exception&) {
        t_last_error = int32_t(ErrorCode::bad_arguments);
    }
    return FALSE;
}

std::wstring text(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }
// Widens each wchar_t to one char16_t, which is an exact copy with Windows' 16-bit wchar_t.
std::u16string u16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }
std::u16string path_of(const wchar_t* s) {
    // A null or empty path fails with bad_arguments, which guarded turns into FALSE.
    if (!s || !*s) fail(ErrorCode::bad_arguments, "no path given");
    return u16(s);
}

std::vector<std::wstring> list_of(const TargetFileList* list) {
    std::vector<std::wstring> items;
    // A null list, null items or a count of 0 or less yields no items; null or empty strings
    // inside are skipped, so {"a", "", null} gives ["a"].
    if (!list || !list->items || list->count <= 0) return items;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->items[i] && *list->items[i]) items.emplace_back(list->items[i]);
    return items;
}

// The password argument when given, otherwise what the callback hands over (once).
PasswordProvider password_of(const wchar_t* password, PasswordCallback callback) {
    std::wstring given = text(password);
    // The direct password is checked when the provider is built, so an over-long argument fails
    // before any archive is opened; 511 characters is the most that passes.
    if (given.size() >= size_t(k_password_capacity)) fail(ErrorCode::password_too_long, "the password is too long");
    // The lambda holds copies of the password and the callback; when no direct password was given,
    // it calls the callback each time it is invoked.
    return [given, callback]() -> std::optional<std::u16string> {
        if (!given.empty()) return u16(given);
        if (!callback) return std::nullopt;
        // The buffer starts zeroed and the terminator is searched for, so a callback that fills
        // all 512 characters without a zero is refused as too long rather than read past its end.
        std::vector<wchar_t> buffer(k_password_capacity, L'\0');
        int32_t answer = callback(buffer.data(), k_password_capacity);
        if (answer < 0) fail(ErrorCode::password_too_long, "the password is too long");
        if (answer == 0) return std::nullopt;
        auto end = std::find(buffer.begin(), buffer.end(), L'\0');
        if (end == buffer.end()) fail(ErrorCode::password_too_long, "the password is too long");
        return u16(std::wstring(buffer.begin(), end));
    };
}

ProgressFunction progress_of(ProgressCallback callback) {
    // No callback gives an empty function, so readers can test it before calling; a nonzero answer
    // from the callback means go on.
    if (!callback) return {};
    return [callback](const std::u16string& file, uint64_t done, uint64_t total) {
        std::wstring name(file.begin(), file.end());
        return callback(name.c_str(), done, total) != 0;
    };
}

// Reverse lookup across the two parallel tables: compression 4 sits at index 2 and gives level 3,
// and a value absent from the table gives level 5.
int level_of(int32_t compression) {
    for (size_t i = 0; i < std::size(k_compression_values); ++i)
        if (k_compression_values[i] == compression) return k_compression_levels[i];
    return 5;
}

// The name a file gets inside the archive: its path below the base folder, or its file name
// when there is no base folder or the file lies outside it. The paths are compared as written.
std::u16string name_below(const std::u16string& path, const std::u16string& base) {
    std::vector<std::u16string> steps = normal_steps(path), base_steps = normal_steps(base);
    // The base's steps must form a strict prefix of the path's steps, compared case-insensitively
    // through upper, and both paths must be absolute or both relative; steps [x, y, z] under base
    // [x] give "y/z", while a path equal to the base has no more steps and gets only its last
    // step.
    bool inside = !base.empty() && is_absolute_path(path) == is_absolute_path(base) && steps.size() > base_steps.size() &&
                  std::equal(base_steps.begin(), base_steps.end(), steps.begin(),
                             [](const std::u16string& a, const std::u16string& b) { return upper(a) == upper(b); });
    if (!inside) return last_step(path);
    std::u16string name;
    for (size_t i = base_steps.size(); i < steps.size(); ++i) name += (name.empty() ? u"" : u"/") + steps[i];
    return name;
}

// Files named by one list entry: a path, or a wildcard in its last part.
std::vector<InputItem> inputs_for(const std::u16string& path, const std::u16string& base) {
    // Only the last step may hold a wildcard; a plain path goes to collect_input whole, which for
    // a folder also collects everything below it.
    std::u16string last = last_step(path);
    if (!has_wildcard(last)) return collect_input(path, name_below(path, base));
    std::vector<InputItem> items;
    std::u16string folder = parent_path(path);
    std::vector<std::u16string> children;
    // A folder that cannot be listed fails the whole call with not_found; a pattern that matches
    // no child yields no items and leaves the empty result to CreateArchive.
    if (FileError e = list_folder(folder, children))
        fail(ErrorCode::not_found, "cannot list the folder of a wildcard: " + e.message);
    for (auto& child : children) {
        if (!wildcard_match(last, child)) continue;
        std::u16string found = join_path(folder, child);
        auto more = collect_input(found, name_below(found, base));
        items.insert(items.end(), more.begin(), more.end());
    }
    return items;
}

// A pattern excludes an item when it matches the item's last name step, its source path or its
// whole archive name; each item is tested on its own, so excluding a folder's item drops the items
// below it only if the pattern matches them too.
bool excluded(const InputItem& item, const std::vector<std::wstring>& patterns) {
    for (auto& pattern : patterns) {
        std::u16string p = u16(pattern);
        std::u16string leaf = last_step(item.name);
        if (wildcard_match(p, leaf) || wildcard_match(p, item.source) || wildcard_match(p, item.name))
            return true;
    }
    return false;
}

// A listing handed out by OpenListArchive.
struct Listing {
    std::vector<std::wstring> names;
    std::vector<ArchiveEntryRecord> records;
};

}  // namespace

extern "C" {

__declspec(dllexport) void WINAPI Set7zipDllDirectory(const wchar_t* folder) { g_work_folder = text(folder); }

__declspec(dllexport) int32_t WINAPI GetLastArchiveError() { return t_last_error; }

__declspec(dllexport) BOOL WINAPI ExtractArchive(const wchar_t* archive, int32_t, const wchar_t* destination,
                                                 const TargetFileList* files, int32_t keep_folders,
                                                 const wchar_t* password, PasswordCallback ask_password,
                                                 ProgressCallback progress, QuestionCallback,
                                                 OverwriteCallback overwrite) {
    // All arguments are converted inside guarded, so a bad path or an over-long password makes the
    // export return FALSE with the error number set.
    return guarded([&] {
        ExtractOptions options;
        options.destination = path_of(destination);
        for (auto& f : list_of(files)) options.only.push_back(u16(f));
        options.folders = keep_folders ? Folders::keep : Folders::drop;
        // A password passed as an argument takes precedence; the callback is asked only when that
        // argument is empty.
        options.password = password_of(password, ask_password);
        options.progress = progress_of(progress);
        if (overwrite) {
            options.overwrite = Overwrite::ask;
            // The callback gets the existing file's size and modification time, 0 when unknown,
            // then the entry's; an answer of 0 cancels the whole extraction, 4 replaces the file
            // and any other value keeps it.
            options.ask = [overwrite](const std::u16string& existing, const Entry& entry) {
                FileStatus status = file_status(existing);
                std::wstring name(entry.name.begin(), entry.name.end());
                int32_t answer = overwrite(kv::win32::wide(existing).c_str(), status.size, status.modified.value_or(0), name.c_str(),
                                           entry.size, entry.mtime.value_or(0), 0, 0, 0, 0);
                if (answer == 0) fail(ErrorCode::cancelled, "cancelled");
                return answer == k_overwrite_replace;
            };
        }
        extract_archive(path_of(archive), options);
    });
}

__declspec(dllexport) BOOL WINAPI CreateArchive(const wchar_t* archive, int32_t compression,
                                                const TargetFileList* files, const TargetFileList* excluded_list,
                                                int32_t mode, const wchar_t* base_folder, const wchar_t* password,
                                                ProgressCallback progress, QuestionCallback, int32_t) {
    return guarded([&] {
        std::u16string target = path_of(archive);
        // A missing base folder becomes empty, which makes name_below give every file its bare
        // name.
        std::u16string base = u16(text(base_folder));
        auto patterns = list_of(excluded_list);
        auto named = list_of(files);
        // Nothing to add is refused rather than written: in mode 1 it would replace an archive
        // by an empty one.
        if (named.empty()) fail(ErrorCode::bad_arguments, "no files to add");
        std::vector<InputItem> items;
        for (auto& f : named)
            for (auto& item : inputs_for(u16(f), base))
                if (!excluded(item, patterns)) items.push_back(std::move(item));
        // Items that were all excluded, or wildcards that matched nothing, fail with not_found
        // before anything is written.
        if (items.empty()) fail(ErrorCode::not_found, "no file matches the files to add");
        WriteOptions options;
        options.level = level_of(compression);
        std::wstring pw = text(password);
        // Same 511-character limit as the callback path, checked here because CreateArchive takes
        // no password callback.
        if (pw.size() >= size_t(k_password_capacity)) fail(ErrorCode::password_too_long, "the password is too long");
        if (!pw.empty()) options.password = u16(pw);
        options.progress = progress_of(progress);
        bool exists = path_exists(target);
        // Mode new, or an archive that does not exist yet in any mode, writes a fresh archive;
        // every other mode value except add_only goes straight to add_to_archive, which replaces
        // entries of the same names.
        if (mode == k_mode_new || !exists) return create_archive(target, items, options);
        if (mode == k_mode_add_only) {
            // The existing archive is listed with the same password the write will use, and items
            // whose names match an entry by same_entry_name are dropped before adding.
            Database db = list_archive(target, [&] { return options.password; });
            std::erase_if(items, [&](const InputItem& item) {
                return std::any_of(db.entries.begin(), db.entries.end(),
                                   [&](const Entry& e) { return same_entry_name(e.name, item.name); });
            });
        }
        add_to_archive(target, items, options);
    });
}

__declspec(dllexport) BOOL WINAPI DeleteFromArchive(const wchar_t* archive, int32_t, const TargetFileList* entries,
                                                    int32_t, int32_t, int32_t, const wchar_t* password, int32_t,
                                                    ProgressCallback progress, QuestionCallback) {
    return guarded([&] {
        std::vector<std::u16string> names;
        for (auto& e : list_of(entries)) names.push_back(u16(e));
        // An empty list is refused so that a call never rewrites the archive with nothing removed.
        if (names.empty()) fail(ErrorCode::bad_arguments, "no entries to delete");
        WriteOptions options;
        std::wstring pw = text(password);
        if (pw.size() >= size_t(k_password_capacity)) fail(ErrorCode::password_too_long, "the password is too long");
        if (!pw.empty()) options.password = u16(pw);
        options.progress = progress_of(progress);
        // Each name must match at least one entry; otherwise the delete fails with not_found and
        // the archive is left untouched.
        delete_from_archive(path_of(archive), names, options);
    });
}

__declspec(dllexport) BOOL WINAPI TestArchive(const wchar_t* archive, int32_t, int32_t, int32_t, int32_t,
                                              const wchar_t* password, PasswordCallback ask_password,
                                              ProgressCallback progress) {
    return guarded([&] { test_archive(path_of(archive), password_of(password, ask_password), progress_of(progress)); });
}

__declspec(dllexport) intptr_t WINAPI OpenListArchive(const wchar_t* archive, int32_t, PasswordCallback ask_password,
                                                      int32_t, int32_t, int32_t, const wchar_t* password,
                                                      ArchiveEntryRecord** first, int32_t* count) {
    // The listing is created outside guarded so it can be released to the caller on success; on
    // failure the unique_ptr frees it and 0 is returned.
    auto listing = std::make_unique<Listing>();
    BOOL ok = guarded([&] {
        if (!first || !count) fail(ErrorCode::bad_arguments, "no place for the listing");
        Database db = list_archive(path_of(archive), password_of(password, ask_password));
        listing->names.reserve(db.entries.size());
        // Only the first entry of each folder carries the block's packed size, summed over its
        // packed streams; later entries report 0, so adding up packed_size over all records counts
        // each block once.
        std::vector<bool> first_of_folder(db.folders.size(), true);
        for (const Entry& e : db.entries) {
            listing->names.emplace_back(e.name.begin(), e.name.end());
            ArchiveEntryRecord r{};
            r.size = e.size;
            if (e.folder && first_of_folder[*e.folder]) {
                first_of_folder[*e.folder] = false;
                const Folder& f = db.folders[*e.folder];
                for (size_t i = 0; i < f.packed_streams.size(); ++i) r.packed_size += db.pack_sizes[f.first_pack_stream + i];
            }
            r.crc = e.crc.value_or(0);
            r.flags = (e.is_directory ? entry_flag_directory : 0) |
                      (e.folder && db.folders[*e.folder].is_encrypted() ? entry_flag_encrypted : 0);
            r.mtime = e.mtime.value_or(0);
            // With no stored attributes, a directory gets the directory attribute and a file gets
            // 0.
            r.attributes = e.attributes.value_or(e.is_directory ? k_attribute_directory : 0);
            listing->records.push_back(r);
        }
        // The pointers are taken only after both vectors are complete, so no later push_back can
        // move the strings they point into.
        for (size_t i = 0; i < listing->records.size(); ++i) listing->records[i].path = listing->names[i].c_str();
        *first = listing->records.empty() ? nullptr : listing->records.data();
        *count = int32_t(listing->records.size());
    });
    return ok ? reinterpret_cast<intptr_t>(listing.release()) : 0;
}

// The handle must be one that OpenListArchive returned; 0 deletes nothing.
__declspec(dllexport) void WINAPI CloseListArchive(intptr_t handle) { delete reinterpret_cast<Listing*>(handle); }

}  // extern "C"
