/*
 * Implements the FileSystem interface with direct Win32 calls. Paths arrive as UTF-16 texts and
 * are widened for each call. Failures come back as false, std::nullopt or an empty text, and the
 * void members report nothing. File-system redirection for 32-bit processes is switched through
 * kernel32 functions found at run time, since only 64-bit systems have them.
 */
#include "statements/win32/windows_file_system.h"

#include "base/paths.h"
#include "base/win32/files.h"
#include "base/win32/handles.h"
#include "base/win32/file_version.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <aclapi.h>

namespace kv::statements::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

using Handle = kv::win32::FileHandle;

// Wow64DisableWow64FsRedirection and its partner, present only on 64-bit systems.
using DisableCall = BOOL(WINAPI*)(PVOID*);
using RevertCall = BOOL(WINAPI*)(PVOID);

// kernel32.dll is always loaded in a process, so GetModuleHandleW needs no LoadLibrary. A missing
// export gives nullptr.
template <typename Call>
Call kernel_call(const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

bool WindowsFileSystem::file_exists(std::u16string_view path) { return kv::win32::file_exists(path); }
bool WindowsFileSystem::folder_exists(std::u16string_view path) { return kv::win32::folder_exists(path); }

std::optional<std::string> WindowsFileSystem::read(std::u16string_view path) {
    // Others may keep the file open for reading or writing while it is read.
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    LARGE_INTEGER size;
    // Files larger than 0x7FFFFFFF bytes are refused, so the size fits the DWORD that ReadFile
    // takes.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file skips ReadFile and answers an empty byte string. A short read counts as
    // failure.
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size()))
        return std::nullopt;
    return bytes;
}

bool WindowsFileSystem::write(std::u16string_view path, std::string_view bytes) {
    // CREATE_ALWAYS creates the file or truncates an existing one, and no sharing is allowed while
    // writing.
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    // Succeeds only when every byte was written.
    return WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

void WindowsFileSystem::set_normal_attributes(std::u16string_view path) {
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

bool WindowsFileSystem::delete_file(std::u16string_view path) { return DeleteFileW(wide(path).c_str()); }

bool WindowsFileSystem::move(std::u16string_view from, std::u16string_view to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0);
}

bool WindowsFileSystem::copy(std::u16string_view from, std::u16string_view to) {
    return CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE);
}

bool WindowsFileSystem::remove_empty_folder(std::u16string_view path) { return RemoveDirectoryW(wide(path).c_str()); }

std::vector<FolderEntry> WindowsFileSystem::list(std::u16string_view folder, std::u16string_view mask, bool all_folders) {
    std::vector<FolderEntry> entries;
    // Example: folder "C:\\x" with mask "*.txt" searches "C:\\x\\*.txt". With all_folders the mask
    // is ignored and every entry is searched, keeping folders only.
    std::wstring pattern = wide(with_backslash(std::u16string(folder))) + wide(all_folders ? u"*" : mask);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        std::u16string name = narrow16(found.cFileName);
        // The "." and ".." entries that a search returns are skipped.
        if (name == u"." || name == u"..") continue;
        bool is_folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (all_folders && !is_folder) continue;
        // Each entry records whether it is a reparse point, such as a junction or symbolic link.
        entries.push_back({name, is_folder, (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::optional<uint64_t> WindowsFileSystem::disk_space(std::u16string_view path, DiskFigure figure) {
    ULARGE_INTEGER free_to_caller, total, free_total;
    if (!GetDiskFreeSpaceExW(wide(path).c_str(), &free_to_caller, &total, &free_total)) return std::nullopt;
    // FreeToCaller is the space available to this user, which can be less than the free space when
    // quotas apply. Every other figure answers the total size.
    return figure == DiskFigure::FreeToCaller ? free_to_caller.QuadPart : total.QuadPart;
}

std::u16string WindowsFileSystem::temporary_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A length of 0 means failure and gives the empty text. Otherwise the folder always ends in a
    // backslash.
    return length ? with_backslash(narrow16(std::wstring_view(buffer, length))) : std::u16string();
}

std::u16string WindowsFileSystem::create_temporary_file(std::u16string_view folder) {
    wchar_t name[MAX_PATH];
    // With 0 as the unique number, GetTempFileNameW creates an empty file whose name starts with
    // "qor". The file therefore exists when its name is returned.
    if (!GetTempFileNameW(wide(folder).c_str(), L"qor", 0, name)) return {};
    return narrow16(name);
}

std::optional<FileVersion> WindowsFileSystem::file_version(std::u16string_view path) {
    auto version = kv::win32::file_version(path);
    if (!version) return std::nullopt;
    // The four version parts are copied in order.
    return FileVersion{(*version)[0], (*version)[1], (*version)[2], (*version)[3]};
}

std::u16string WindowsFileSystem::windows_folder() {
    wchar_t buffer[MAX_PATH + 1];
    UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    // The answer carries no trailing backslash.
    return without_backslash(narrow16(std::wstring_view(buffer, length)));
}

// Ownership to the administrators, then full access for them, so that an entry a setup left
// locked can be removed. A link is left alone: its rights would be those of what it points at.
void WindowsFileSystem::override_permissions(std::u16string_view path) {
    std::wstring name = wide(path);
    // A missing entry is left alone too.
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // The built-in Administrators group SID is made of two sub-authorities: the built-in domain
    // and the administrators alias.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return;
    // Ownership comes first, since an owner may rewrite the access list even when that list denies
    // it. The result of each SetNamedSecurityInfoW call is not checked.
    SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators, nullptr, nullptr, nullptr);
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(administrators);
    PACL acl = nullptr;
    // With no existing list given, the new access list holds only the administrators' entry, and
    // setting it replaces the entry's whole DACL.
    if (SetEntriesInAclW(1, &access, nullptr, &acl) == ERROR_SUCCESS) {
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
        LocalFree(acl);
    }
    FreeSid(administrators);
}

std::u16string WindowsFileSystem::from_ansi(std::string_view bytes) {
    if (bytes.empty()) return {};
    // The first call measures the UTF-16 length and the second converts into a buffer of that
    // size, using the system ANSI code page.
    int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), out.data(), length);
    return narrow16(out);
}

std::optional<uintptr_t> WindowsFileSystem::suspend_redirection() {
    static const auto disable = kernel_call<DisableCall>("Wow64DisableWow64FsRedirection");
    PVOID old = nullptr;
    // The old redirection value goes back to the caller as an opaque number. nullopt means the
    // function is missing or failed, so there is nothing to restore.
    if (!disable || !disable(&old)) return std::nullopt;
    return reinterpret_cast<uintptr_t>(old);
}

void WindowsFileSystem::restore_redirection(uintptr_t token) {
    static const auto revert = kernel_call<RevertCall>("Wow64RevertWow64FsRedirection");
    // Without the function, redirection was never suspended, so there is nothing to undo.
    if (revert) revert(reinterpret_cast<PVOID>(token));
}

}  // namespace kv::statements::win32
