// The binary interface of qor.lib, shared by the library and the engine's wrapper: export
// signatures, callbacks and the listing record. Everything uses the system calling convention.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kv::archive::qor {

// A list of paths or entry names the caller owns for the duration of a call.
struct TargetFileList {
    const wchar_t* const* items;
    int32_t count;
};

// One listed entry; the library owns the array until CloseListArchive.
struct ArchiveEntryRecord {
    union {
        const wchar_t* path;
        uint64_t path_slot;  // keeps the record's layout the same in 32- and 64-bit builds
    };
    uint64_t size;
    uint64_t packed_size;  // packed bytes of the entry's block, on its first entry; 0 otherwise
    uint32_t crc;
    uint32_t flags;        // entry_flag_* below
    uint64_t mtime;        // Windows file time, UTC
    uint32_t attributes;
    uint32_t reserved;
};
static_assert(sizeof(ArchiveEntryRecord) == 48);
static_assert(offsetof(ArchiveEntryRecord, size) == 8 && offsetof(ArchiveEntryRecord, packed_size) == 16);
static_assert(offsetof(ArchiveEntryRecord, mtime) == 32 && offsetof(ArchiveEntryRecord, attributes) == 40);

constexpr uint32_t entry_flag_directory = 1;
constexpr uint32_t entry_flag_encrypted = 2;

// Characters the password buffer holds, the terminating zero included.
constexpr int32_t k_password_capacity = 512;

// Fills `buffer` (capacity characters, zero-terminated) and answers 1; 0 when there is no
// password; -1 when the password does not fit (the call then fails with "password too long").
using PasswordCallback = int32_t(WINAPI*)(wchar_t* buffer, int32_t capacity);
// Answers 1 to go on, 0 to stop.
using ProgressCallback = int32_t(WINAPI*)(const wchar_t* file, uint64_t done, uint64_t total);
// Reserved: this library does not ask questions; the engine answers 1.
using QuestionCallback = int32_t(WINAPI*)(int32_t kind, const wchar_t* text);
// Asked before an existing file is replaced: 4 replaces it, 1 keeps it, 0 cancels the call.
using OverwriteCallback = int32_t(WINAPI*)(const wchar_t* existing_path, uint64_t existing_size,
                                           uint64_t existing_mtime, const wchar_t* entry_name, uint64_t entry_size,
                                           uint64_t entry_mtime, int32_t reserved1, int32_t reserved2,
                                           int32_t reserved3, int32_t reserved4);

constexpr int32_t k_overwrite_replace = 4;
constexpr int32_t k_overwrite_keep = 1;

// Compression values (argument 2 of CreateArchive) and the LZMA2 levels they select.
constexpr int32_t k_compression_values[7] = {0, 5, 4, 6, 130, 132, 1};
constexpr int k_compression_levels[7] = {0, 1, 3, 5, 7, 8, 9};

// Modes (argument 5 of CreateArchive).
constexpr int32_t k_mode_update = 0;     // add; entries of the same names are replaced
constexpr int32_t k_mode_new = 1;        // write a new archive, replacing an existing one
constexpr int32_t k_mode_add_only = 2;   // add; entries already in the archive are kept

using Set7zipDllDirectoryFn = void(WINAPI*)(const wchar_t* folder);
using ExtractArchiveFn = BOOL(WINAPI*)(const wchar_t* archive, int32_t operation, const wchar_t* destination,
                                       const TargetFileList* files, int32_t keep_folders, const wchar_t* password,
                                       PasswordCallback, ProgressCallback, QuestionCallback, OverwriteCallback);
using CreateArchiveFn = BOOL(WINAPI*)(const wchar_t* archive, int32_t compression, const TargetFileList* files,
                                      const TargetFileList* excluded, int32_t mode, const wchar_t* base_folder,
                                      const wchar_t* password, ProgressCallback, QuestionCallback, int32_t reserved);
using DeleteFromArchiveFn = BOOL(WINAPI*)(const wchar_t* archive, int32_t operation, const TargetFileList* entries,
                                          int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                          const wchar_t* password, int32_t reserved4, ProgressCallback,
                                          QuestionCallback);
using TestArchiveFn = BOOL(WINAPI*)(const wchar_t* archive, int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                    int32_t reserved4, const wchar_t* password, PasswordCallback, ProgressCallback);
using OpenListArchiveFn = intptr_t(WINAPI*)(const wchar_t* archive, int32_t reserved1, PasswordCallback,
                                            int32_t reserved2, int32_t reserved3, int32_t reserved4,
                                            const wchar_t* password, ArchiveEntryRecord** first, int32_t* count);
using CloseListArchiveFn = void(WINAPI*)(intptr_t handle);
using GetLastArchiveErrorFn = int32_t(WINAPI*)();

}  // namespace kv::archive::qor
