// What the file and shell controls read from the file system: folder entries, drives and the
// system's small icons.
#pragma once

#include "base/paths.h"

#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

namespace kv::wizard::win32 {

struct FolderEntry {
    std::u16string name;
    bool folder = false;
};

// The entries of a folder (without "." and ".."), folders first, each group sorted by name
// without regard to case. Hidden and system entries are left out.
std::vector<FolderEntry> folder_entries(const std::u16string& folder);
// The roots of the drives ("C:\").
std::vector<std::u16string> drive_roots();
// The process's current folder.
std::u16string current_folder();

// The system's list of small icons, and the index of a path's icon in it.
HIMAGELIST system_small_icons();
int icon_index(const std::u16string& path, bool folder);

}  // namespace kv::wizard::win32
