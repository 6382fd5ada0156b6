/*
 * Walks a folder tree through the FileSystem interface to list matching files and, if asked,
 * folders, and deletes what such a list holds. find_files starts a Walk at the folder part of its
 * argument, with the last part as the mask. delete_files_recursive first screens the folder with
 * refused_deletion_folder. It then deletes the listed entries in reverse order and lists again
 * until a pass leaves the count unchanged.
 */
#include "statements/file_lists.h"

#include "base/paths.h"
#include "base/text.h"

namespace kv::statements {

namespace {

struct Walk {
    FileSystem& files;
    std::u16string mask;
    Subfolders subfolders;
    ListFolders list_folders;
    const WalkEvents& events;
    std::vector<std::u16string> found;

    // Answers false when the walk was asked to stop.
    bool folder(const std::u16string& path) {
        events.entered_folder();
        std::u16string prefix = with_backslash(path);
        // Subfolders are listed with mask * and all_folders, so they are found whatever the file
        // mask; this step is skipped when folders are neither searched nor listed.
        if (subfolders == Subfolders::Search || list_folders == ListFolders::Yes) {
            for (const FolderEntry& entry : files.list(path, u"*", true)) {
                if (!entry.folder) continue;
                // The recursion runs before push_back, which puts a folder's contents ahead of the
                // folder. A false from it means stop and is passed straight up. Links are still
                // listed but never entered.
                if (subfolders == Subfolders::Search && !entry.link && !folder(prefix + entry.name)) return false;
                if (list_folders == ListFolders::Yes) found.push_back(prefix + entry.name);
                if (events.stop_requested()) return false;
            }
        }
        for (const FolderEntry& entry : files.list(path, mask, false)) {
            if (entry.folder) continue;
            found.push_back(prefix + entry.name);
            events.added_file(found.back());
            if (events.stop_requested()) return false;
        }
        return true;
    }
};

bool same_path(std::u16string_view a, std::u16string_view b) {
    return equals_ignore_case(without_backslash(std::u16string(a)), without_backslash(std::u16string(b)));
}

}  // namespace

std::vector<std::u16string> find_files(FileSystem& files, std::u16string_view folder_and_mask, Subfolders subfolders,
                                       ListFolders list_folders, const WalkEvents& events) {
    Walk walk{files, file_name_of(folder_and_mask), subfolders, list_folders, events, {}};
    walk.folder(without_backslash(folder_of(folder_and_mask)));
    return std::move(walk.found);
}

std::u16string refused_deletion_folder(std::u16string_view folder, std::u16string_view windows_folder) {
    std::u16string f = without_backslash(std::u16string(folder));
    if (f.empty()) return u"no folder is given";
    bool drive_root = f.size() == 2 && f[1] == u':';
    // Example: \\server\share has no backslash after the one that follows server, so it counts as
    // a root, while \\server\share\x does not.
    bool share_root = f.starts_with(u"\\\\") && f.find(u'\\', f.find(u'\\', 2) + 1) == std::u16string::npos;
    if (drive_root || share_root) return u"a drive or share root is never emptied";
    if (f.find(u"..") != std::u16string::npos || f.find(u'*') != std::u16string::npos || f.find(u'?') != std::u16string::npos)
        return u"the folder must be named without wildcards or parent references";
    // The Windows folder, or a folder that holds it.
    std::u16string windows = with_backslash(std::u16string(windows_folder));
    // The added backslashes keep sibling names apart: with C:\Windows, the folder C:\Win gives
    // c:\win\, which is not a prefix of c:\windows\.
    if (!windows_folder.empty() && (same_path(f, windows_folder) || lower(windows).starts_with(lower(f + u"\\"))))
        return u"the Windows folder is never emptied";
    return {};
}

bool delete_files_recursive(FileSystem& files, std::u16string_view folder_and_mask, OverridePermissions override) {
    if (!refused_deletion_folder(folder_of(folder_and_mask), files.windows_folder()).empty()) return false;
    std::vector<std::u16string> entries = find_files(files, folder_and_mask, Subfolders::Search, ListFolders::Yes);
    while (true) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (override == OverridePermissions::Yes) files.override_permissions(*it);
            files.set_normal_attributes(*it);
            files.delete_file(*it);
        }
        // Folders are removed in a second loop, after all files are gone. Reverse order reaches a
        // parent before its subfolders, so a deeply nested folder may only empty in a later pass.
        // The loop ends at the first relisting with an unchanged count, whether or not entries
        // remain.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) files.remove_empty_folder(*it);
        std::vector<std::u16string> again = find_files(files, folder_and_mask, Subfolders::Search, ListFolders::Yes);
        if (again.size() == entries.size()) return true;
        entries = std::move(again);
    }
}

}  // namespace kv::statements
