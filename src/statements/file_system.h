// What the file and text-file statements ask of the machine. The Win32 layer implements it;
// tests use a double over a temporary folder or memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::statements {

struct FolderEntry {
    std::u16string name;
    bool folder = false;
    bool link = false;  // a junction, symbolic link or other reparse point: never entered
};

// Four 16-bit version numbers, most significant first.
using FileVersion = std::array<uint16_t, 4>;

enum class DiskFigure { FreeToCaller, Total };

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool file_exists(std::u16string_view path) = 0;    // a file, not a folder
    virtual bool folder_exists(std::u16string_view path) = 0;
    virtual std::optional<std::string> read(std::u16string_view path) = 0;
    virtual bool write(std::u16string_view path, std::string_view bytes) = 0;
    // Clears read-only, hidden and system.
    virtual void set_normal_attributes(std::u16string_view path) = 0;
    virtual bool delete_file(std::u16string_view path) = 0;
    virtual bool move(std::u16string_view from, std::u16string_view to) = 0;       // never over an existing file
    virtual bool copy(std::u16string_view from, std::u16string_view to) = 0;       // overwrites
    virtual bool remove_empty_folder(std::u16string_view path) = 0;
    // The folder's entries in the system's order, without "." and "..", whose names match
    // `mask` (folders are listed whatever the mask when `all_folders`); nothing when the
    // folder cannot be read.
    virtual std::vector<FolderEntry> list(std::u16string_view folder, std::u16string_view mask, bool all_folders) = 0;
    // Nothing when the system cannot answer.
    virtual std::optional<uint64_t> disk_space(std::u16string_view path, DiskFigure figure) = 0;
    // The engine's temporary folder, with a trailing backslash.
    virtual std::u16string temporary_folder() = 0;
    // A new empty file with a unique name in `folder`; empty when none could be made.
    virtual std::u16string create_temporary_file(std::u16string_view folder) = 0;
    // The fixed version of the file's version resource; nothing without one.
    virtual std::optional<FileVersion> file_version(std::u16string_view path) = 0;
    // The Windows folder, without a trailing backslash.
    virtual std::u16string windows_folder() = 0;
    // Takes ownership of the entry and grants full access, so that it can be removed.
    virtual void override_permissions(std::u16string_view path) = 0;
    // Text in the system's ANSI code page, as UTF-16.
    virtual std::u16string from_ansi(std::string_view bytes) = 0;

    // File-system redirection of a 32-bit process on a 64-bit system, for the calling thread:
    // turned off answers a token for restore; systems without redirection answer nothing.
    virtual std::optional<uintptr_t> suspend_redirection() { return std::nullopt; }
    virtual void restore_redirection(uintptr_t) {}
};

// Turns redirection off for the calling thread while it lives, when the script is in a 64-bit
// mode, and always restores it, also when a statement fails with an exception.
class RedirectionGuard {
public:
    RedirectionGuard(FileSystem& files, std::u16string_view bitness_mode) : m_files(files) {
        if (bitness_mode != u"Win32") m_token = files.suspend_redirection();
    }
    ~RedirectionGuard() {
        if (m_token) m_files.restore_redirection(*m_token);
    }
    RedirectionGuard(const RedirectionGuard&) = delete;
    RedirectionGuard& operator=(const RedirectionGuard&) = delete;

private:
    FileSystem& m_files;
    std::optional<uintptr_t> m_token;
};

}  // namespace kv::statements
