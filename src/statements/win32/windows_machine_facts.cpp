/*
 * Answers machine and account facts from Win32: the system version, the token's groups and user,
 * memory, screen, language, registry values, folders and hardware texts. Registry reads go through
 * a WindowsQuerySystem built per call on the local machine, and root 2 and root 1 select the local
 * machine and current user keys. Token facts look at the thread's impersonation token first and
 * the process token after that. Each failed query gives an empty, zero or nullopt answer instead
 * of raising.
 */
#include "statements/win32/windows_machine_facts.h"

#include "base/paths.h"
#include "base/win32/wide.h"
#include "statements/win32/registry_key.h"
#include "statements/win32/windows_file_system.h"
#include "statements/win32/windows_query_system.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace kv::statements::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// Only the Read status counts. Every other status, such as a missing key or value, gives nullopt.
std::optional<RegistryValue> read(int root, std::u16string_view key, std::u16string_view value, RegistryView view) {
    WindowsQuerySystem registry;
    RegistryValue read_value;
    RegistryKey where{u"", root, std::u16string(key), view};
    if (registry.read_value(where, value, read_value) != RegistryStatus::Read) return std::nullopt;
    return read_value;
}

std::optional<std::u16string> text_value(int root, std::u16string_view key, std::u16string_view value, RegistryView view) {
    auto read_value = read(root, key, value, view);
    // Values of any type other than the two string types give nullopt.
    if (!read_value || (read_value->type != k_reg_sz && read_value->type != k_reg_expand_sz)) return std::nullopt;
    return registry_value_text(*read_value);
}

HANDLE query_token() {
    HANDLE token = nullptr;
    // A thread impersonating someone answers for that identity. The TRUE asks for the access check
    // to use the process's own identity.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
    return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ? token : nullptr;
}

std::vector<char> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    // The first call only measures the size. An empty buffer means the information could not be
    // read.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (!size || !GetTokenInformation(token, kind, buffer.data(), size, &size)) buffer.clear();
    return buffer;
}

// The token user's account name and domain.
std::pair<std::u16string, std::u16string> token_account() {
    HANDLE token = query_token();
    if (!token) return {};
    std::vector<char> user = token_information(token, TokenUser);
    CloseHandle(token);
    if (user.empty()) return {};
    wchar_t name[256], domain[256];
    DWORD name_length = 256, domain_length = 256;
    SID_NAME_USE use;
    // The name and domain buffers hold 256 characters each. Any failure gives two empty texts.
    if (!LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, name, &name_length, domain,
                           &domain_length, &use))
        return {};
    return {narrow16(name), narrow16(domain)};
}

std::u16string joined_values(std::u16string_view key, std::u16string_view first, std::u16string_view second) {
    std::u16string a = text_value(2, key, first, RegistryView::Bits64).value_or(u"");
    std::u16string b = text_value(2, key, second, RegistryView::Bits64).value_or(u"");
    // Missing values become empty, so two missing values give a single space.
    return a + u" " + b;
}

}  // namespace

WindowsVersion WindowsMachineFacts::windows_version() {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // The system's own answer: GetVersionEx answers what the manifest claims to know.
    auto call = reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // RtlGetVersion answers 0 on success. Without it, or on failure, a default WindowsVersion is
    // returned.
    if (!call || call(&info) != 0) return {};
    // The last field is true for every product type except workstation, so domain controllers
    // count as servers.
    return {info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion, info.dwMinorVersion,
            narrow16(info.szCSDVersion), info.wProductType != VER_NT_WORKSTATION};
}

GroupMembership WindowsMachineFacts::groups() {
    GroupMembership membership;
    HANDLE token = query_token();
    if (!token) return membership;
    std::vector<char> buffer = token_information(token, TokenGroups);
    CloseHandle(token);
    if (buffer.empty()) return membership;
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    // Builds the built-in alias SID for `rid` and looks for it among the token's groups, whatever
    // each group's attributes.
    auto member = [&](DWORD rid) {
        PSID sid = nullptr;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &sid)) return false;
        bool found = false;
        for (DWORD i = 0; i < groups->GroupCount && !found; ++i) found = EqualSid(groups->Groups[i].Sid, sid);
        FreeSid(sid);
        return found;
    };
    membership.administrators = member(DOMAIN_ALIAS_RID_ADMINS);
    membership.users = member(DOMAIN_ALIAS_RID_USERS);
    membership.guests = member(DOMAIN_ALIAS_RID_GUESTS);
    membership.power_users = member(DOMAIN_ALIAS_RID_POWER_USERS);
    return membership;
}

uint64_t WindowsMachineFacts::memory_bytes_32() {
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    // The fallback when GlobalMemoryStatusEx fails.
    GlobalMemoryStatus(&status);
    return status.dwTotalPhys;
}

uint64_t WindowsMachineFacts::memory_bytes() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : memory_bytes_32();
}

std::pair<int, int> WindowsMachineFacts::screen_size() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

int WindowsMachineFacts::colour_depth() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    // Bits per pixel times colour planes. A screen whose device context cannot be had answers 0.
    int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

int WindowsMachineFacts::dots_per_inch() {
    HDC screen = GetDC(nullptr);
    // The horizontal pixels per logical inch. Without a screen device context, the answer is -1.
    if (!screen) return -1;
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

uint16_t WindowsMachineFacts::system_language() {
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    std::wstring file = std::wstring(path, length) + L"\\winver.exe";
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<char> block(size);
    WORD* translation = nullptr;
    UINT translation_size = 0;
    // The first word of the first translation entry in winver.exe's version resource is its
    // language. Without one, the system default UI language is used.
    if (size && GetFileVersionInfoW(file.c_str(), 0, size, block.data()) &&
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &translation_size) &&
        translation_size >= sizeof(WORD))
        return translation[0];
    return GetSystemDefaultUILanguage();
}

std::u16string WindowsMachineFacts::language_name(uint16_t language) {
    wchar_t name[256];
    DWORD length = VerLanguageNameW(language, name, 256);
    // A failed lookup answers length 0 and so the empty text.
    return narrow16(std::wstring_view(name, length));
}

std::optional<std::u16string> WindowsMachineFacts::machine_text(std::u16string_view key, std::u16string_view value, RegistryView view) {
    return text_value(2, key, value, view);
}

std::optional<uint32_t> WindowsMachineFacts::machine_number(std::u16string_view key, std::u16string_view value, RegistryView view) {
    auto read_value = read(2, key, value, view);
    if (!read_value || read_value->type != k_reg_dword || read_value->data.size() < 4) return std::nullopt;
    uint32_t n = 0;
    // The DWORD's bytes are stored low byte first. Example: bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(read_value->data[size_t(i)]);
    return n;
}

std::optional<std::u16string> WindowsMachineFacts::user_text(std::u16string_view key, std::u16string_view value) {
    return text_value(1, key, value, RegistryView::Bits64);
}

std::optional<FileVersion> WindowsMachineFacts::library_version(std::u16string_view name) {
    wchar_t path[MAX_PATH];
    DWORD length = SearchPathW(nullptr, wide(name).c_str(), nullptr, MAX_PATH, path, nullptr);
    // A length of MAX_PATH or more means the found path does not fit the buffer.
    if (!length || length >= MAX_PATH) return std::nullopt;
    return WindowsFileSystem().file_version(narrow16(std::wstring_view(path, length)));
}

// Each of these two calls opens the token and looks up the account separately.
std::u16string WindowsMachineFacts::user_name() { return token_account().first; }
std::u16string WindowsMachineFacts::user_domain() { return token_account().second; }

std::u16string WindowsMachineFacts::computer_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &length) ? narrow16(std::wstring_view(name, length)) : std::u16string();
}

bool WindowsMachineFacts::wow64() {
    BOOL wow = FALSE;
    // True only for a 32-bit process on 64-bit Windows. Failure also answers false.
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

bool WindowsMachineFacts::tablet_pc() { return GetSystemMetrics(SM_TABLETPC) != 0; }
bool WindowsMachineFacts::media_center() { return GetSystemMetrics(SM_MEDIACENTER) != 0; }

bool WindowsMachineFacts::elevated() {
    HANDLE token = query_token();
    if (!token) return false;
    std::vector<char> elevation = token_information(token, TokenElevation);
    CloseHandle(token);
    return !elevation.empty() && reinterpret_cast<TOKEN_ELEVATION*>(elevation.data())->TokenIsElevated;
}

std::u16string WindowsMachineFacts::bios_text() {
    return joined_values(u"HARDWARE\\DESCRIPTION\\System\\BIOS", u"SystemManufacturer", u"SystemProductName");
}

std::u16string WindowsMachineFacts::baseboard_text() {
    return joined_values(u"HARDWARE\\DESCRIPTION\\System\\BIOS", u"BaseBoardManufacturer", u"BaseBoardProduct");
}

std::u16string WindowsMachineFacts::processor_architecture() {
    SYSTEM_INFO info = {};
    // The native information describes the machine, not the process, so a 32-bit process on a
    // 64-bit system still sees AMD64.
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return u"X86";
    case PROCESSOR_ARCHITECTURE_IA64: return u"IA64";
    case PROCESSOR_ARCHITECTURE_AMD64: return u"AMD64";
    default: return u"UNKNOWN";
    }
}

int WindowsMachineFacts::processors() {
    SYSTEM_INFO info = {};
    GetNativeSystemInfo(&info);
    return int(info.dwNumberOfProcessors);
}

// The web server's administration objects belong to the web-server statements; without them
// the account is not known.
std::u16string WindowsMachineFacts::web_server_anonymous_user(std::u16string_view) { return {}; }

std::u16string WindowsMachineFacts::special_folder(int id) {
    wchar_t path[MAX_PATH];
    // `id` is a shell folder identifier, and the folder's current location is asked for.
    if (FAILED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return narrow16(path);
}

std::u16string WindowsMachineFacts::system_folder(bool wow64_folder) {
    wchar_t path[MAX_PATH];
    UINT length = wow64_folder ? GetSystemWow64DirectoryW(path, MAX_PATH) : GetSystemDirectoryW(path, MAX_PATH);
    // Where there is no 32-bit system folder, GetSystemWow64DirectoryW fails and the ordinary
    // system folder is answered.
    if (!length && wow64_folder) length = GetSystemDirectoryW(path, MAX_PATH);
    return narrow16(std::wstring_view(path, length));
}

std::u16string WindowsMachineFacts::windows_folder() { return WindowsFileSystem().windows_folder(); }

std::u16string WindowsMachineFacts::first_cd_drive() {
    DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        // Bit n of the drive mask stands for letter 'A' + n. The answer is the root of the
        // lowest-lettered CD drive, such as "D:\\", or empty when there is none.
        if (!(drives & (1u << letter))) continue;
        wchar_t root[] = {wchar_t(L'A' + letter), L':', L'\\', 0};
        if (GetDriveTypeW(root) == DRIVE_CDROM) return narrow16(root);
    }
    return {};
}

std::u16string WindowsMachineFacts::expand_environment(std::u16string_view text) {
    return WindowsQuerySystem().expand_environment(text);
}

}  // namespace kv::statements::win32
