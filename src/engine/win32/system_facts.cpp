/*
 * Reads the machine and user facts the startup records: administrator status, registered owner and
 * organization, the Program Files folder, the parent of Documents, whether glass is on, and the
 * user's default language with its English name. A failing Windows call gives false or an empty
 * text instead of an error.
 */
#include "engine/win32/system_facts.h"

#include "base/win32/files.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <shlobj.h>
#include <dwmapi.h>
#include <uxtheme.h>

namespace kv::engine::win32 {

using kv::win32::narrow16;

namespace {

bool is_elevated() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // Elevated only when the token query succeeds and the token reports elevation; a failed query
    // counts as not elevated.
    bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

bool is_administrator() {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    BOOL member = FALSE;
    CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    // True only when the caller is a member of the built-in Administrators group and the process
    // token is also elevated.
    return member && is_elevated();
}

// Read from the 64-bit view: a 32-bit engine would otherwise see the redirected copy.
std::u16string registered(const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return {};
    wchar_t buffer[512] = {};
    // One wide character is held back so a value that fills the buffer still ends on the zeroed
    // terminator.
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // Only REG_SZ values are taken; any other type, or a missing value, gives an empty text.
    return status == ERROR_SUCCESS && type == REG_SZ ? narrow16(buffer) : std::u16string();
}

// Drops the last character, then keeps everything up to and including the last backslash:
// "C:\Users\x\Documents" becomes "C:\Users\x\"; with no backslash the shortened text is returned,
// and empty stays empty.
std::u16string parent_folder(std::u16string folder) {
    if (!folder.empty()) folder.pop_back();
    size_t slash = folder.find_last_of(u'\\');
    return slash == std::u16string::npos ? folder : folder.substr(0, slash + 1);
}

bool glass_enabled() {
    BOOL composition = FALSE;
    // Desktop composition counts as glass; without it, an active visual theme also does.
    if (SUCCEEDED(DwmIsCompositionEnabled(&composition)) && composition) return true;
    return IsThemeActive() != FALSE;
}

}  // namespace

script::SystemFacts read_system_facts() {
    script::SystemFacts facts;
    facts.administrator = is_administrator();
    facts.registered_owner = registered(L"RegisteredOwner");
    facts.registered_organization = registered(L"RegisteredOrganization");
    facts.program_files_folder = kv::win32::known_folder(FOLDERID_ProgramFiles);
    facts.documents_parent_folder = parent_folder(kv::win32::known_folder(FOLDERID_Documents));
    facts.glass = glass_enabled();
    return facts;
}

language::UserLanguage read_user_language() {
    language::UserLanguage user;
    LANGID identifier = GetUserDefaultLangID();
    user.identifier = identifier;
    wchar_t name[128] = {};
    // The English language name stays empty when the locale lookup fails.
    if (GetLocaleInfoW(MAKELCID(identifier, SORT_DEFAULT), LOCALE_SENGLANGUAGE, name, 128) > 0) user.english_name = narrow16(name);
    return user;
}

}  // namespace kv::engine::win32
