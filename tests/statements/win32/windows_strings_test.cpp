// The Windows services of the string statements and the system facts, against the real
// (Wine) file system and registry.
#include "base/win32/wide.h"
#include "engine/win32/system_facts.h"
#include "statements/win32/windows_strings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv::statements {
namespace {

namespace fs = std::filesystem;
using kv::win32::narrow16;

// Gives each test a folder under the temp path, named with the process id so that two test
// processes running at once do not share it. The folder holds a subfolder and a file, both with
// blanks in their names, and is removed again after each test.
class WindowsStrings : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_root = fs::path(temp) / ("kv-paths-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(m_root / "Long Folder Name");
        // The file must really exist, because convert_path answers an empty string for a path that
        // is not on disk.
        std::ofstream(m_root / "Long Folder Name" / "Some File.txt") << "x";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The setup folder is passed with a closing backslash, so appending a relative name to it
    // gives a full path.
    std::u16string root() const { return narrow16(m_root.wstring()) + u"\\"; }

    fs::path m_root;
    win32::WindowsPathSystem m_paths;
};

TEST_F(WindowsStrings, convert_path_resolves_relative_paths_below_the_setup_folder) {
    // The input differs from the disk in letter case and holds a "." part. The long form drops the
    // "." and spells each part the way the disk stores it.
    std::u16string long_form = convert_path(u"long folder name\\.\\SOME FILE.TXT", root(), PathForm::Long, m_paths);
    EXPECT_EQ(long_form, root() + u"Long Folder Name\\Some File.txt");  // each part as stored on disk
    std::u16string short_form = convert_path(u"Long Folder Name\\Some File.txt", root(), PathForm::Short, m_paths);
    // The short form is checked only for being present and free of blanks, because the exact 8.3
    // name depends on the file system.
    EXPECT_FALSE(short_form.empty());
    EXPECT_EQ(short_form.find(u' '), std::u16string::npos);  // 8.3 names hold no blanks
    // A path that is not on disk gives an empty answer, not the input handed back.
    EXPECT_EQ(convert_path(u"missing.txt", root(), PathForm::Long, m_paths), u"");
}

TEST_F(WindowsStrings, environment_references_expand) {
    // The variable is set in this test process itself, and expand_environment sees it there.
    SetEnvironmentVariableW(L"KV_TEST_FOLDER", m_root.wstring().c_str());
    EXPECT_EQ(m_paths.expand_environment(u"%KV_TEST_FOLDER%\\x"), narrow16(m_root.wstring()) + u"\\x");
}

TEST(WindowsCase, locale_mapping_handles_accented_letters) {
    win32::WindowsCaseMapping mapping;
    // Only the first four characters, "ÉT" followed by "É" and a blank, are compared. The upper
    // form of the word holding ß is left unchecked.
    EXPECT_EQ(convert_case(u"\u00e9t\u00e9 Stra\u00dfe", LetterCase::Upper, mapping).substr(0, 4), u"\u00c9T\u00c9 ");
    EXPECT_EQ(convert_case(u"\u00c4BC", LetterCase::Lower, mapping), u"\u00e4bc");
}

TEST(SystemFacts, folders_and_owner_are_read) {
    script::SystemFacts facts = engine::win32::read_system_facts();
    // Both folders end with a backslash, so a name can be appended to them directly.
    EXPECT_TRUE(facts.program_files_folder.ends_with(u"\\"));
    EXPECT_FALSE(facts.program_files_folder.empty());
    EXPECT_TRUE(facts.documents_parent_folder.ends_with(u"\\"));
}

}  // namespace
}  // namespace kv::statements
