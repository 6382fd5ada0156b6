// The native engine's Windows machine, in process under Wine: each call against the real file
// system, registry and shell, in a scratch folder and a scratch key.
#include "changes/native/win32/windows_native_system.h"

#include "base/text.h"
#include "base/win32/wide.h"
#include "script/win32/main_thread_calls.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kv::changes::native::win32 {
namespace {

namespace fs = std::filesystem;
using kv::win32::narrow16;

std::u16string text_of(const fs::path& path) { return path.u16string(); }

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / ("kv-native-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_key = u"Software\\KorvaneTests\\Native" + from_utf8(std::to_string(GetCurrentProcessId()));
    }
    void TearDown() override {
        std::error_code ignored;
        for (auto& entry : fs::recursive_directory_iterator(m_folder, ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(m_folder, ignored);
        for (RegistryView view : {RegistryView::Bits32, RegistryView::Bits64})
            m_machine.delete_key_tree({RegistryRoot::LocalMachine, u"", m_key, view});
    }
    std::u16string path(const std::string& name) { return text_of(m_folder / name); }
    void put(const std::string& name, const std::string& bytes) { std::ofstream(m_folder / name, std::ios::binary) << bytes; }

    WindowsNativeSystem m_machine;
    fs::path m_folder;
    std::u16string m_key;
};

TEST_F(MachineTest, copies_keep_attributes_and_never_replace_unless_asked) {
    put("source.txt", "new");
    put("target.txt", "old");
    ASSERT_TRUE(m_machine.set_file_attributes(path("source.txt"), attribute::hidden).ok());
    Status refused = m_machine.copy_file(path("source.txt"), path("target.txt"), ReplaceExisting::No, {});
    EXPECT_EQ(refused.code, error_code::file_exists);
    EXPECT_EQ(*m_machine.read_file(path("target.txt")), "old");

    uint64_t reported = 0;
    TransferProgress progress = [&](uint64_t bytes) { return reported = bytes, true; };
    ASSERT_TRUE(m_machine.copy_file(path("source.txt"), path("copy.txt"), ReplaceExisting::No, progress).ok());
    EXPECT_EQ(*m_machine.read_file(path("copy.txt")), "new");
    EXPECT_TRUE(*m_machine.file_attributes(path("copy.txt")) & attribute::hidden);
    EXPECT_EQ(m_machine.modification_time(path("copy.txt")), m_machine.modification_time(path("source.txt")));
    ASSERT_TRUE(m_machine.copy_file(path("source.txt"), path("target.txt"), ReplaceExisting::Yes, {}).ok());
    EXPECT_EQ(*m_machine.read_file(path("target.txt")), "new");
    EXPECT_EQ(m_machine.file_size(path("target.txt")), 3u);

    put("other.txt", "other");
    EXPECT_FALSE(m_machine.move_file(path("other.txt"), path("target.txt"), {}).ok());
    EXPECT_EQ(*m_machine.read_file(path("target.txt")), "new");
    ASSERT_TRUE(m_machine.move_file(path("copy.txt"), path("moved.txt"), {}).ok());
    EXPECT_FALSE(m_machine.file_exists(path("copy.txt")));
    EXPECT_TRUE(m_machine.delete_file(path("moved.txt")).ok());
    EXPECT_EQ(m_machine.delete_file(path("moved.txt")).code, error_code::file_not_found);
    EXPECT_FALSE(m_machine.system_message(error_code::file_not_found).empty());
}

TEST_F(MachineTest, placeholders_are_created_exclusively_and_in_use_files_are_told_apart) {
    EXPECT_TRUE(m_machine.create_new_file(path("move.0")).ok());
    EXPECT_EQ(m_machine.create_new_file(path("move.0")).code, error_code::file_exists);
    ASSERT_TRUE(m_machine.create_folder(path("sub")).ok());
    EXPECT_NE(m_machine.create_new_file(path("sub")).code, 0u);  // a folder is something, too

    EXPECT_TRUE(m_machine.can_open_exclusively(path("move.0")));
    HANDLE held = CreateFileW((m_folder / "move.0").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(m_machine.can_open_exclusively(path("move.0")));
    CloseHandle(held);
    EXPECT_FALSE(m_machine.can_open_exclusively(path("missing")));
}

TEST_F(MachineTest, folders_are_made_listed_and_removed_one_level_at_a_time) {
    EXPECT_EQ(m_machine.create_folder(path("a/b")).code, error_code::path_not_found);
    ASSERT_TRUE(m_machine.create_folder(path("a")).ok());
    ASSERT_TRUE(m_machine.create_folder(path("a\\b")).ok());
    EXPECT_TRUE(m_machine.folder_exists(path("a\\b")));
    EXPECT_FALSE(m_machine.file_exists(path("a\\b")));
    put("a/one.dll", "1");
    put("a/two.txt", "22");
    EXPECT_FALSE(m_machine.folder_is_empty(path("a")));
    EXPECT_EQ(m_machine.remove_folder(path("a")).code, error_code::dir_not_empty);
    std::vector<FolderEntry> all = m_machine.list_folder(path("a"), u"*");
    EXPECT_EQ(all.size(), 3u);
    std::vector<FolderEntry> dlls = m_machine.list_folder(path("a") + u"\\", u"*.DLL");
    ASSERT_EQ(dlls.size(), 1u);
    EXPECT_EQ(dlls[0].name, u"one.dll");
    EXPECT_EQ(dlls[0].size, 1u);
    EXPECT_TRUE(m_machine.list_folder(path("none"), u"*").empty());
    EXPECT_TRUE(m_machine.folder_is_empty(path("a\\b")));
    EXPECT_TRUE(m_machine.remove_folder(path("a\\b")).ok());
}

// Every value type goes in and comes back byte for byte, in the view it was written to only.
TEST_F(MachineTest, registry_values_round_trip_in_their_own_view) {
    const RegistryValue values[] = {
        {value_type::string, std::string("a\0b\0\0\0", 6)},
        {value_type::expand_string, std::string("%\0T\0%\0\0\0", 8)},
        {value_type::binary, std::string("\x00\xff\x10", 3)},
        {value_type::dword, std::string("\x2a\0\0\0", 4)},
        {value_type::dword_big_endian, std::string("\0\0\0\x2a", 4)},
        {value_type::multi_string, std::string("x\0\0\0y\0\0\0\0\0", 10)},
        {value_type::qword, std::string("\1\2\3\4\5\6\7\x08", 8)},
        {value_type::none, std::string()},
    };
    RegistryKey key32{RegistryRoot::LocalMachine, u"", m_key + u"\\Deeper\\Still", RegistryView::Bits32};
    RegistryKey key64 = key32;
    key64.view = RegistryView::Bits64;
    for (size_t i = 0; i < std::size(values); ++i) {
        std::u16string name = u"v" + from_utf8(std::to_string(i));
        ASSERT_TRUE(m_machine.write_value(key32, name, values[i]).ok()) << i;
        Status status;
        EXPECT_EQ(m_machine.read_value(key32, name, status), values[i]) << i;
        EXPECT_TRUE(status.ok());
    }
    Status status;
    EXPECT_FALSE(m_machine.read_value(key32, u"absent", status));
    EXPECT_TRUE(status.ok());
    // HKLM\Software of the 32-bit view is Wow6432Node on 64-bit Windows.
    EXPECT_FALSE(m_machine.key_exists(key64));
    EXPECT_FALSE(m_machine.read_value(key64, u"v0", status));

    RegistryKey parent = key32;
    parent.path = m_key + u"\\Deeper";
    EXPECT_FALSE(m_machine.key_is_empty(parent));
    EXPECT_NE(m_machine.delete_key(parent).code, 0u);  // it has a subkey
    EXPECT_TRUE(m_machine.delete_value(key32, u"v0").ok());
    EXPECT_EQ(m_machine.delete_value(key32, u"v0").code, error_code::file_not_found);
    EXPECT_TRUE(m_machine.delete_key_tree(parent).ok());
    EXPECT_FALSE(m_machine.key_exists(key32));
    EXPECT_TRUE(m_machine.key_is_empty(key32));  // a missing key counts as empty
}

TEST_F(MachineTest, settings_files_tell_a_missing_key_from_an_empty_one) {
    std::u16string file = path("settings.ini");
    ASSERT_TRUE(m_machine.write_ini(file, u"Main", u"Empty", u"").ok());
    ASSERT_TRUE(m_machine.write_ini(file, u"Main", u"List", u"a, b").ok());
    EXPECT_TRUE(m_machine.ini_key_exists(file, u"Main", u"empty"));
    EXPECT_FALSE(m_machine.ini_key_exists(file, u"Main", u"Absent"));
    EXPECT_EQ(m_machine.read_ini(file, u"Main", u"List"), u"a, b");
    ASSERT_TRUE(m_machine.delete_ini_key(file, u"Main", u"List").ok());
    EXPECT_FALSE(m_machine.ini_key_exists(file, u"Main", u"List"));
    EXPECT_EQ(m_machine.read_ini(file, u"Main", u"List"), u"");
}

TEST_F(MachineTest, shell_links_carry_every_field) {
    put("program.exe", "MZ");
    ShellLink link{path("App.lnk"), path("program.exe"), text_of(m_folder) + u"\\", u"--start", u"The app", 1, path("program.exe"), 2};
    ASSERT_TRUE(m_machine.create_shell_link(link).ok());
    EXPECT_TRUE(m_machine.set_link_property(link.link_file, LinkProperty::RunAsAdministrator, u"", 0).ok());

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* read = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&read)));
    IPersistFile* file = nullptr;
    read->QueryInterface(IID_IPersistFile, (void**)&file);
    ASSERT_TRUE(SUCCEEDED(file->Load(kv::win32::wide(link.link_file).c_str(), STGM_READ)));
    wchar_t text[MAX_PATH];
    read->GetPath(text, MAX_PATH, nullptr, 0);
    EXPECT_EQ(narrow16(text), link.target);
    read->GetArguments(text, MAX_PATH);
    EXPECT_EQ(narrow16(text), u"--start");
    read->GetDescription(text, MAX_PATH);
    EXPECT_EQ(narrow16(text), u"The app");
    int index = 0;
    read->GetIconLocation(text, MAX_PATH, &index);
    EXPECT_EQ(index, 2);
    IShellLinkDataList* data = nullptr;
    read->QueryInterface(IID_IShellLinkDataList, (void**)&data);
    DWORD flags = 0;
    data->GetFlags(&flags);
    // Wine does not save the run-as flag; Windows does.
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        EXPECT_TRUE(flags & SLDF_RUNAS_USER);
    }
    data->Release(), file->Release(), read->Release();
    CoUninitialize();

    Status failed = m_machine.create_shell_link({.link_file = path("no-such-folder\\x.lnk"), .target = path("program.exe")});
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.text.empty());
}

TEST_F(MachineTest, journal_files_append_flush_and_truncate) {
    Status status;
    auto file = m_machine.open_append(path("j.log"), status);
    ASSERT_TRUE(file && status.ok());
    EXPECT_TRUE(file->append("one\r\n").ok());
    EXPECT_TRUE(file->append("two\r\n").ok());
    EXPECT_TRUE(file->flush().ok());
    EXPECT_EQ(file->size(), 10u);
    EXPECT_EQ(*m_machine.read_file(path("j.log")), "one\r\ntwo\r\n");  // readable while held open
    EXPECT_TRUE(file->truncate(5).ok());
    EXPECT_TRUE(file->append("three\r\n").ok());
    file.reset();
    EXPECT_EQ(*m_machine.read_file(path("j.log")), "one\r\nthree\r\n");
    auto again = m_machine.open_append(path("j.log"), status);
    ASSERT_TRUE(again);
    again->append("four\r\n");
    again.reset();
    EXPECT_EQ(*m_machine.read_file(path("j.log")), "one\r\nthree\r\nfour\r\n");
    EXPECT_FALSE(m_machine.open_append(path("missing\\j.log"), status));
    EXPECT_EQ(status.code, error_code::path_not_found);
}

TEST_F(MachineTest, file_facts_of_program_images) {
    std::u16string kernel = m_machine.system_folder() + u"kernel32.dll";
    EXPECT_TRUE(m_machine.is_64bit_image(kernel));  // this test runs as a 64-bit program
    std::optional<FileVersion> version = m_machine.file_version(kernel);
    ASSERT_TRUE(version);
    EXPECT_GT(version->major, 0);
    put("plain.txt", "MZ but nothing more");
    EXPECT_FALSE(m_machine.is_64bit_image(path("plain.txt")));
    EXPECT_FALSE(m_machine.file_version(path("plain.txt")));
    EXPECT_FALSE(m_machine.format_file_time(*m_machine.modification_time(path("plain.txt"))).empty());
    std::u16string guid = m_machine.new_guid();
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_NE(guid, m_machine.new_guid());
}

// Restart operations land in the session manager's list, which Windows (and Wine's wineboot)
// carry out at the next start.
TEST_F(MachineTest, restart_operations_are_queued) {
    put("old.dll", "old");
    put("move.0", "new");
    ASSERT_TRUE(m_machine.replace_at_restart(path("move.0"), path("old.dll")).ok());
    ASSERT_TRUE(m_machine.delete_at_restart(path("old.dll")).ok());
    Status status;
    RegistryKey session{RegistryRoot::LocalMachine, u"", u"System\\CurrentControlSet\\Control\\Session Manager",
                        RegistryView::Bits64};
    std::optional<RegistryValue> pending = m_machine.read_value(session, u"PendingFileRenameOperations", status);
    ASSERT_TRUE(pending);
    std::u16string text(reinterpret_cast<const char16_t*>(pending->bytes.data()), pending->bytes.size() / 2);
    EXPECT_NE(text.find(u"move.0"), std::u16string::npos);
    // Leave the prefix as it was: the operations concern this test's scratch files only.
    m_machine.delete_value(session, u"PendingFileRenameOperations");
}

TEST_F(MachineTest, security_is_read_taken_over_and_given_back) {
    put("guarded.txt", "x");
    SecuredObject object{.type = SecuredObject::Type::File, .file = path("guarded.txt")};
    SecurityRead read = m_machine.read_security(object);
    ASSERT_TRUE(read.status.ok()) << read.status.code;
    EXPECT_TRUE(m_machine.take_over(object, TakeOver::OwnershipAndFullAccess).ok());
    EXPECT_TRUE(m_machine.restore_security(object, *read.saved).ok());
    EXPECT_FALSE(m_machine.read_security({.type = SecuredObject::Type::File, .file = path("missing.txt")}).status.ok());

    RegistryKey key{RegistryRoot::LocalMachine, u"", m_key, RegistryView::Bits64};
    ASSERT_TRUE(m_machine.write_value(key, u"v", {value_type::string, std::string("\0\0", 2)}).ok());
    SecuredObject secured_key{SecuredObject::Type::RegistryKey, u"", key};
    SecurityRead key_read = m_machine.read_security(secured_key);
    ASSERT_TRUE(key_read.status.ok());
    EXPECT_TRUE(m_machine.restore_security(secured_key, *key_read.saved).ok());
}

// A worker's call runs on the main thread, which picks it up while it pumps messages.
TEST(MainThreadCalls, a_worker_call_runs_on_the_main_thread_and_passes_failures_back) {
    script::win32::MainThreadCalls calls;
    DWORD main = GetCurrentThreadId(), ran_on = 0;
    bool failure_seen = false;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        calls.run([&] { ran_on = GetCurrentThreadId(); });
        try {
            calls.run([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error&) {
            failure_seen = true;
        }
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    worker.join();
    EXPECT_EQ(ran_on, main);
    EXPECT_TRUE(failure_seen);
    calls.run([&] { ran_on = 0; });  // on the main thread itself: at once
    EXPECT_EQ(ran_on, 0u);
}

}  // namespace
}  // namespace kv::changes::native::win32
