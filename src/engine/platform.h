// What the engine's startup needs from Windows. The Win32 layer implements it; tests use a
// double that works on plain folders.
#pragma once

#include "changes/component_store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::engine {

class Platform {
public:
    virtual ~Platform() = default;

    // Registers the engine as a host application with the shell (Windows 7 and later).
    virtual void integrate_with_shell(std::u16string_view engine_file) = 0;
    // The user's temporary folder in its long form, with a trailing backslash; created if missing.
    virtual std::u16string temp_folder() = 0;
    // Creates a folder; false when it exists already (or cannot be created).
    virtual bool create_folder(std::u16string_view path) = 0;
    virtual bool folder_exists(std::u16string_view path) = 0;
    virtual bool file_exists(std::u16string_view path) = 0;
    // Raises std::runtime_error naming the file when it cannot be read or written.
    virtual std::vector<uint8_t> read_file(std::u16string_view path) = 0;
    virtual void write_file(std::u16string_view path, std::span<const uint8_t> bytes) = 0;
    // The names (without folder) of the files in `folder` (with a trailing backslash) whose
    // names start with `prefix`, compared without regard to case, in the order the folder
    // lists them.
    virtual std::vector<std::u16string> list_files(std::u16string_view folder, std::u16string_view prefix) { return {}; }
    virtual void delete_file(std::u16string_view path) = 0;
    // Copies, replacing the target, and gives the copy normal attributes.
    virtual void copy_file(std::u16string_view from, std::u16string_view to) = 0;
    // Deletes what the folder holds (read-only files included; files in use are marked for
    // deletion), in the given number of passes, then the folder itself.
    virtual void delete_folder_tree(std::u16string_view path, int passes) = 0;
    // Unpacks a whole archive into a folder; answers an error text, empty on success.
    virtual std::u16string extract_archive(std::u16string_view archive, std::u16string_view folder) = 0;
    virtual void show_error(std::u16string_view caption, std::u16string_view text) = 0;

    // The wizard's dialogs: prepared for the support folder, then each dialog file loaded under
    // the index of its "Display Dialog" statement (raising std::runtime_error naming the file
    // when it is missing or damaged), and freed when the script has ended.
    virtual void init_dialogs(std::u16string_view support_folder) {}
    // The splash and preparation windows while the setup gets ready: shown once the support
    // folder exists, counting the dialogs as they load, closed before the script runs. show
    // answers a note for the trace log, empty when all went well.
    virtual std::u16string show_preparation(std::u16string_view engine_folder, std::u16string_view support_folder) { return {}; }
    virtual void count_dialogs(size_t loaded, size_t total) {}
    virtual void close_preparation() {}
    virtual void load_dialog(size_t statement_index, std::u16string_view dialog_file) {}
    virtual void free_dialogs() {}
    // The run's component store, for the dialogs' component trees and space texts.
    virtual void attach_components(changes::TComponentStore& components) {}
};

}  // namespace kv::engine
