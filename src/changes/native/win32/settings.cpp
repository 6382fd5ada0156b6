// Settings files through the profile functions, and the notices that tell the running
// programs about changed environment variables and file types.
#include "changes/native/win32/handles.h"
#include "changes/native/win32/windows_native_system.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <shlobj.h>

#include <vector>

namespace kv::changes::native::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// The engine reads a key's text with a buffer of this many characters.
constexpr DWORD k_ini_buffer = 266240;

// Waits this long for each window that does not answer the settings notice at once.
constexpr UINT k_broadcast_timeout_ms = 5000;

}  // namespace

std::u16string WindowsNativeSystem::read_ini(std::u16string_view file, std::u16string_view section,
                                             std::u16string_view key) {
    std::vector<wchar_t> buffer(k_ini_buffer);
    DWORD length = GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), L"", buffer.data(), k_ini_buffer,
                                            wide(file).c_str());
    return narrow16(std::wstring_view(buffer.data(), length));
}

// The profile functions read a missing key and an empty one alike; the section's key list
// tells them apart.
bool WindowsNativeSystem::ini_key_exists(std::u16string_view file, std::u16string_view section,
                                         std::u16string_view key) {
    std::vector<wchar_t> buffer(k_ini_buffer);
    DWORD length = GetPrivateProfileStringW(wide(section).c_str(), nullptr, L"", buffer.data(), k_ini_buffer,
                                            wide(file).c_str());
    std::u16string names = narrow16(std::wstring_view(buffer.data(), length));
    for (const std::u16string& name : split(names, u'\0'))
        if (!name.empty() && equals_ignore_case(name, key)) return true;
    return false;
}

Status WindowsNativeSystem::write_ini(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                                      std::u16string_view value) {
    return WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), wide(value).c_str(), wide(file).c_str())
               ? Status::success()
               : last_error();
}

Status WindowsNativeSystem::delete_ini_key(std::u16string_view file, std::u16string_view section,
                                           std::u16string_view key) {
    return WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), nullptr, wide(file).c_str())
               ? Status::success()
               : last_error();
}

// A hung window must not hold the installation up: each gets the timeout, then is passed over.
void WindowsNativeSystem::broadcast_environment_change() {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, k_broadcast_timeout_ms, &ignored);
}

void WindowsNativeSystem::notify_file_types_changed() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace kv::changes::native::win32
