// Small file-system questions that several Win32 layers ask.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct _GUID;

namespace kv::win32 {

bool file_exists(std::u16string_view path);    // a file, not a folder
bool folder_exists(std::u16string_view path);
// Empties the folder in `passes` rounds (a file in use goes at the next restart), then removes it.
void delete_folder_tree(std::u16string_view path, int passes);
// A known shell folder with a trailing backslash; empty when the system has none.
std::u16string known_folder(const _GUID& id);
// The shell's folder browser over the active window, with `prompt` above the tree; nothing
// when the user cancelled or chose no file-system folder. Call it on a thread with windows.
std::optional<std::u16string> browse_for_folder(std::u16string_view prompt);

}  // namespace kv::win32
