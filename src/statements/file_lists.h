// The file lists of "Find All Files" and "Delete Files Recursive".
#pragma once

#include "statements/file_system.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::statements {

enum class Subfolders { Skip, Search };
enum class ListFolders { No, Yes };

struct WalkEvents {
    std::function<bool()> stop_requested = [] { return false; };
    std::function<void()> entered_folder = [] {};
    std::function<void(const std::u16string&)> added_file = [](const std::u16string&) {};
};

// Everything below the folder of `folder_and_mask` (its last component is the mask), each
// folder's contents before the folder itself and the files of a level after its subfolders.
// Links (junctions, symbolic links) are listed but never entered, so a walk cannot leave the
// folder it was given or go round in a circle. A stop request ends the walk after the
// subfolder or file in hand; the list found so far is answered.
std::vector<std::u16string> find_files(FileSystem& files, std::u16string_view folder_and_mask, Subfolders subfolders,
                                       ListFolders list_folders, const WalkEvents& events = {});

// Why "Delete Files Recursive" refuses a folder; empty when it may go ahead.
std::u16string refused_deletion_folder(std::u16string_view folder, std::u16string_view windows_folder);

enum class OverridePermissions { No, Yes };

// Deletes what matches, files first, then the emptied folders, repeating while a pass changes
// the count. Answers false when the folder was refused (nothing is touched then).
bool delete_files_recursive(FileSystem& files, std::u16string_view folder_and_mask, OverridePermissions override);

}  // namespace kv::statements
