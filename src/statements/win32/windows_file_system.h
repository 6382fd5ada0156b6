// The file statements' file system on Windows.
#pragma once

#include "statements/file_system.h"

namespace kv::statements::win32 {

// Each member carries out one FileSystem operation with direct Win32 calls and holds no state of
// its own, so a temporary instance can be created wherever one is needed.
class WindowsFileSystem : public FileSystem {
public:
    bool file_exists(std::u16string_view path) override;
    bool folder_exists(std::u16string_view path) override;
    // Answers the whole file as raw bytes. Decoding is left to the caller, for example through
    // text_lines and from_ansi.
    std::optional<std::string> read(std::u16string_view path) override;
    bool write(std::u16string_view path, std::string_view bytes) override;
    void set_normal_attributes(std::u16string_view path) override;
    bool delete_file(std::u16string_view path) override;
    bool move(std::u16string_view from, std::u16string_view to) override;
    bool copy(std::u16string_view from, std::u16string_view to) override;
    bool remove_empty_folder(std::u16string_view path) override;
    std::vector<FolderEntry> list(std::u16string_view folder, std::u16string_view mask, bool all_folders) override;
    std::optional<uint64_t> disk_space(std::u16string_view path, DiskFigure figure) override;
    std::u16string temporary_folder() override;
    std::u16string create_temporary_file(std::u16string_view folder) override;
    std::optional<FileVersion> file_version(std::u16string_view path) override;
    std::u16string windows_folder() override;
    void override_permissions(std::u16string_view path) override;
    std::u16string from_ansi(std::string_view bytes) override;
    // The answered token must go back to restore_redirection on the same thread, because the
    // redirection setting is per thread. nullopt means nothing needs restoring.
    std::optional<uintptr_t> suspend_redirection() override;
    void restore_redirection(uintptr_t token) override;
};

}  // namespace kv::statements::win32
