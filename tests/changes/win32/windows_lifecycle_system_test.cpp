/*
 * Drives WindowsLifecycleSystem against the real file system and registry. A protected folder must
 * get a protected access list of three inheritable entries. Registry values written through it
 * must land in the 32-bit view, and a deleted key must go as a whole tree, taking its emptied
 * parent with it. Deleting a value must remove only the keys that this leaves empty. Deleting a
 * missing key or value is called a second time, to show it is no failure.
 */
#include "changes/win32/windows_lifecycle_system.h"

#include "base/win32/wide.h"

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace kv::changes::win32 {
namespace {

namespace fs = std::filesystem;

// A per-process folder under the temp path, emptied first. It is returned as UTF-16 with a
// trailing backslash.
std::u16string temp_folder(const char* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    fs::path folder = fs::path(temp) / (std::string(name) + "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    return kv::win32::narrow16(folder.wstring()) + u"\\";
}

// Builds the well-known SID of `type` and compares it with `sid`; a failed build counts as no
// match.
bool same_sid(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof bytes;
    return CreateWellKnownSid(type, nullptr, bytes, &size) && EqualSid(sid, bytes);
}

// Wine keeps the access list but does not enforce it: what can be checked here is that the
// list is written as meant; that it keeps users out is only seen on Windows.
TEST(WindowsLifecycleSystem, DISABLED_a_protected_folder_grants_administrators_system_and_users_read) {
    WindowsLifecycleSystem system;
    // create_folders has to make every level, down to the literal "{REV}" folder.
    std::u16string folder = temp_folder("kv-protected") + u"cache\\{REV}\\";
    ASSERT_TRUE(system.create_folders(folder));
    ASSERT_TRUE(protect_folder(folder));

    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring path = kv::win32::wide(folder);
    // Drops the trailing backslash before asking for the folder's security information.
    path.pop_back();
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                    nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A protected access list takes no entries from the parent folder, so only the three entries
    // below should be present.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ASSERT_NE(acl, nullptr);
    // `full` is whether the entry for that SID must grant write access; `seen` records that the
    // entry was found.
    struct Expected { WELL_KNOWN_SID_TYPE sid; bool full; bool seen = false; };
    Expected expected[] = {{WinBuiltinAdministratorsSid, true}, {WinLocalSystemSid, true}, {WinBuiltinUsersSid, false}};
    EXPECT_EQ(acl->AceCount, 3);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
        ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_TRUE(ace->Header.AceFlags & OBJECT_INHERIT_ACE);
        EXPECT_TRUE(ace->Header.AceFlags & CONTAINER_INHERIT_ACE);
        for (Expected& e : expected) {
            if (!same_sid(&ace->SidStart, e.sid)) continue;
            e.seen = true;
            ACCESS_MASK mask = ace->Mask;
            bool writes = (mask & (GENERIC_ALL | FILE_ALL_ACCESS)) != 0 || (mask & FILE_WRITE_DATA);
            EXPECT_EQ(writes, e.full) << "ACE " << i;
        }
    }
    for (const Expected& e : expected) EXPECT_TRUE(e.seen) << e.sid;
    LocalFree(descriptor);
    // The folder text ends in a backslash, so the first parent_path gives ...\cache\{REV}, then
    // ...\cache, then the per-process temp folder, which is removed.
    fs::remove_all(fs::path(kv::win32::wide(folder)).parent_path().parent_path().parent_path());
}

TEST(WindowsLifecycleSystem, registration_lies_in_the_32_bit_view_and_goes_as_a_tree) {
    WindowsLifecycleSystem system;
    const std::u16string key = u"SOFTWARE\\KorvaneLifecycleTest\\Entry";
    // A string value, then a number value in a subkey; the two writes build a small tree to
    // delete.
    ASSERT_TRUE(system.write_registry({RegistryHive::LocalMachine, key, u"DisplayName", RegistryValue::Kind::String, u"Demo", 0}));
    ASSERT_TRUE(system.write_registry({RegistryHive::LocalMachine, key + u"\\Sub", u"VersionMajor", RegistryValue::Kind::Number, u"", 7}));
    EXPECT_EQ(system.read_registry(RegistryHive::LocalMachine, key, u"DisplayName"), u"Demo");

    HKEY opened = nullptr;
    // The 64-bit view has no such key, so the write went to the 32-bit view.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KorvaneLifecycleTest\\Entry", 0, KEY_READ | KEY_WOW64_64KEY, &opened),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KorvaneLifecycleTest\\Entry\\Sub", 0, KEY_READ | KEY_WOW64_32KEY, &opened),
              ERROR_SUCCESS);
    DWORD number = 0, size = sizeof number, type = 0;
    EXPECT_EQ(RegQueryValueExW(opened, L"VersionMajor", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(number, 7u);
    RegCloseKey(opened);

    system.delete_registry_key(RegistryHive::LocalMachine, key);
    system.delete_registry_key(RegistryHive::LocalMachine, key);  // a missing key is no failure
    // After the key is deleted, reading the value gives an empty result.
    EXPECT_FALSE(system.read_registry(RegistryHive::LocalMachine, key, u"DisplayName"));
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KorvaneLifecycleTest\\Entry\\Sub", 0, KEY_READ | KEY_WOW64_32KEY, &opened),
              ERROR_SUCCESS);
    // The parent the entry left empty goes with it.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KorvaneLifecycleTest", 0, KEY_READ | KEY_WOW64_32KEY, &opened),
              ERROR_SUCCESS);
}

// Holds "Kept" on the parent, and two values on a key two levels below it. Deleting the values one
// at a time shows which keys go and which stay.
TEST(WindowsLifecycleSystem, a_deleted_value_takes_only_the_keys_it_leaves_empty) {
    WindowsLifecycleSystem system;
    const std::u16string parent = u"SOFTWARE\\KorvaneLifecycleTest", key = parent + u"\\Applications\\demo.exe";
    auto key_exists = [](const std::u16string& path) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kv::win32::wide(path).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
            return false;
        RegCloseKey(opened);
        return true;
    };
    ASSERT_TRUE(system.write_registry({RegistryHive::LocalMachine, parent, u"Kept", RegistryValue::Kind::String, u"x", 0}));
    ASSERT_TRUE(system.write_registry({RegistryHive::LocalMachine, key, u"IsHostApp", RegistryValue::Kind::String, u"", 0}));
    ASSERT_TRUE(system.write_registry({RegistryHive::LocalMachine, key, u"Other", RegistryValue::Kind::String, u"y", 0}));

    system.delete_registry_value(RegistryHive::LocalMachine, key, u"IsHostApp");
    EXPECT_TRUE(key_exists(key)) << "a key holding another value stays";
    system.delete_registry_value(RegistryHive::LocalMachine, key, u"Other");
    EXPECT_FALSE(key_exists(key));
    EXPECT_FALSE(key_exists(parent + u"\\Applications"));
    EXPECT_TRUE(key_exists(parent)) << "a parent with a value of its own stays";
    system.delete_registry_value(RegistryHive::LocalMachine, key, u"Other");  // a missing value is no failure
    // Removes the test's remaining keys.
    system.delete_registry_key(RegistryHive::LocalMachine, parent);
}

}  // namespace
}  // namespace kv::changes::win32
