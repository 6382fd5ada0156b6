// Files and folders named by UTF-16 paths, without the standard library's file system and
// stream machinery (which drags its whole locale support into every image). One interface;
// base/win32/files.cpp answers it with the W functions, base/posix/files.cpp with POSIX calls
// on the path's UTF-8 spelling.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

#ifdef _WIN32
inline constexpr char16_t k_path_separator = u'\\';
#else
inline constexpr char16_t k_path_separator = u'/';
#endif

// Whether `c` separates folders here: both slashes on Windows, '/' elsewhere.
constexpr bool is_path_separator(char16_t c) { return c == u'/' || (k_path_separator == u'\\' && c == u'\\'); }
// `folder` and `name` with one separator between them; an empty folder gives `name`.
std::u16string join_path(std::u16string_view folder, std::u16string_view name);
// The path without its last step and the separators before it ("a/b" gives "a", "b" gives "").
std::u16string parent_path(std::u16string_view path);
// The last step of the path, after its last separator.
std::u16string last_step(std::u16string_view path);
// Whether the path is absolute here (a root or, on Windows, a drive or share).
bool is_absolute_path(std::u16string_view path);
// The path's steps without empty and "." steps, ".." cancelling the step before it where there
// is one (the text alone decides: links are not followed).
std::vector<std::u16string> normal_steps(std::u16string_view path);
// A path for messages: UTF-8.
std::string path_text(std::u16string_view path);

// Why a call failed, in the system's words (the caller says what it was doing); empty when it
// succeeded.
struct FileError {
    std::string message;
    explicit operator bool() const { return !message.empty(); }
};

enum class FileKind { missing, file, folder, other };
enum class Links { follow, not_followed };

struct FileStatus {
    FileKind kind = FileKind::missing;
    bool is_link = false;                // only ever set when links are not followed
    uint64_t size = 0;                   // files only
    std::optional<uint64_t> modified;    // a Windows file time (100 ns units since 1601, UTC)
};

FileStatus file_status(std::u16string_view path, Links links = Links::follow);
inline bool is_file(std::u16string_view path) { return file_status(path).kind == FileKind::file; }
inline bool is_folder(std::u16string_view path) { return file_status(path).kind == FileKind::folder; }
inline bool path_exists(std::u16string_view path) { return file_status(path, Links::not_followed).kind != FileKind::missing; }

// Creates the folder and every missing folder above it; an existing folder is no error.
[[nodiscard]] FileError make_folders(std::u16string_view path);
// Moves `from` to `to`, replacing a file `to` where the system allows it.
[[nodiscard]] FileError rename_path(std::u16string_view from, std::u16string_view to);
// Removes a file or an empty folder; one that does not exist is no error.
[[nodiscard]] FileError remove_path(std::u16string_view path);
// The names in a folder (without "." and ".."), in the order the system lists them.
[[nodiscard]] FileError list_folder(std::u16string_view path, std::vector<std::u16string>& names);
// Gives a file or folder a modification time (a Windows file time); false when refused.
bool set_modification_time(std::u16string_view path, uint64_t filetime);

// fopen for any Unicode path; nullptr with errno set when it fails.
std::FILE* open_file(std::u16string_view path, const char* mode);
bool seek_file(std::FILE* file, uint64_t offset);
// The message for the errno a failed open_file or stdio call left.
std::string errno_text();

// The whole file; nothing when it cannot be opened.
std::optional<std::string> read_file_bytes(std::u16string_view path);
// Replaces the file's contents by `bytes`, or adds them at its end.
enum class WriteMode { replace, append };
[[nodiscard]] FileError write_file_bytes(std::u16string_view path, std::string_view bytes, WriteMode mode = WriteMode::replace);

}  // namespace kv
