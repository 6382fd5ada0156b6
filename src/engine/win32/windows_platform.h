// The startup's view of Windows: folders and files, the shell registration, archives, errors.
#pragma once

#include "engine/platform.h"

namespace kv::engine::win32 {

// Holds no state: every member works directly on the file system, the registry or the screen.
class WindowsPlatform : public Platform {
public:
    // Does nothing before Windows 7.
    void integrate_with_shell(std::u16string_view engine_file) override;
    // Returns the folder ending in a backslash, creating it if it is absent, and raises when the
    // system gives none.
    std::u16string temp_folder() override;
    bool create_folder(std::u16string_view path) override;
    bool folder_exists(std::u16string_view path) override;
    bool file_exists(std::u16string_view path) override;
    std::vector<uint8_t> read_file(std::u16string_view path) override;
    void write_file(std::u16string_view path, std::span<const uint8_t> bytes) override;
    void delete_file(std::u16string_view path) override;
    std::vector<std::u16string> list_files(std::u16string_view folder, std::u16string_view prefix) override;
    void copy_file(std::u16string_view from, std::u16string_view to) override;
    void delete_folder_tree(std::u16string_view path, int passes) override;
    // Returns an empty string on success and the error text otherwise.
    std::u16string extract_archive(std::u16string_view archive, std::u16string_view folder) override;
    void show_error(std::u16string_view caption, std::u16string_view text) override;
};

}  // namespace kv::engine::win32
