/*
 * Tests the path text helpers and the file system wrappers. The pure text cases spell paths with
 * '/' and pass them through here(), so they hold for either separator. FilesTest creates a
 * uniquely named root under TEMP or TMPDIR, whose name has non-ASCII characters, and removes it
 * recursively on destruction. The file calls return an error that tests false on success and
 * carries a non-empty message on failure, apart from set_modification_time, which returns true on
 * success.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/files.h"
#include "base/text.h"

namespace kv {
namespace {

// Paths in the cases are written with '/'; each becomes the platform's spelling.
std::u16string here(std::u16string_view path) {
    std::u16string s(path);
    std::replace(s.begin(), s.end(), u'/', k_path_separator);
    return s;
}

TEST(PathText, SplitsAndJoinsSteps) {
    struct Case { std::u16string_view path, parent, last; };
    // The root is its own parent and has an empty last step. A path without separators has an
    // empty parent.
    const Case cases[] = {
        {u"a/b/c.txt", u"a/b", u"c.txt"},
        {u"a//b", u"a", u"b"},          // doubled separators are one
        {u"name", u"", u"name"},
        {u"/top", u"/", u"top"},        // the root stays
        {u"/", u"/", u""},
        {u"a/b/", u"a/b", u""},         // a trailing separator ends an empty last step
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parent_path(here(c.path)), here(c.parent)) << to_utf8(c.path);
        EXPECT_EQ(last_step(here(c.path)), c.last) << to_utf8(c.path);
    }
    // join_path adds a separator only when the left side is non-empty and does not already end in
    // one.
    EXPECT_EQ(join_path(here(u"a/"), u"b"), here(u"a/b"));
    EXPECT_EQ(join_path(u"a", u"b"), here(u"a/b"));
    EXPECT_EQ(join_path(u"", u"b"), u"b");
}

TEST(PathText, NormalStepsDropDotsAndCancelParents) {
    struct Case { std::u16string_view path; std::vector<std::u16string> steps; };
    // Each ".." cancels the step before it; those with nothing left to cancel stay at the front,
    // and "." alone leaves no steps.
    const Case cases[] = {
        {u"./a/./b", {u"a", u"b"}},
        {u"a/../b", {u"b"}},
        {u"../../a", {u"..", u"..", u"a"}},  // nothing before them to cancel
        {u"a/b/../../..", {u".."}},
        {u".", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(normal_steps(here(c.path)), c.steps) << to_utf8(c.path);
}

class FilesTest : public ::testing::Test {
protected:
    FilesTest() {
        const char* temp = std::getenv("TEMP");
        if (!temp) temp = std::getenv("TMPDIR");
        // Without either variable the fallback is "/tmp" where the separator is '/', and the
        // current folder otherwise.
        std::u16string base = temp ? from_utf8(temp) : std::u16string(k_path_separator == u'/' ? u"/tmp" : u".");
        // A random number keeps concurrent or leftover runs apart. The non-ASCII characters make
        // every file call pass through non-ASCII path text.
        m_root = join_path(base, u"kv-files-test-" + from_utf8(std::to_string(std::random_device()())) + u"-\u00FC\u20AC");
        EXPECT_FALSE(make_folders(m_root));
    }
    ~FilesTest() override { remove_tree(m_root); }
    std::u16string at(std::u16string_view relative) const { return join_path(m_root, here(relative)); }

private:
    // Descends before removing, because a folder must be empty to be removed. The status is read
    // without following links, so a link to a folder is removed as a link and not entered.
    // Failures are ignored.
    static void remove_tree(const std::u16string& path) {
        std::vector<std::u16string> names;
        if (file_status(path, Links::not_followed).kind == FileKind::folder && !list_folder(path, names))
            for (auto& name : names) remove_tree(join_path(path, name));
        (void)remove_path(path);
    }
    std::u16string m_root;
};

TEST_F(FilesTest, WritesReadsListsRenamesAndRemoves) {
    ASSERT_FALSE(make_folders(at(u"deep/er/still")));
    ASSERT_FALSE(make_folders(at(u"deep/er/still")));  // an existing folder is no error
    // The length argument keeps the embedded zero byte; built from the literal alone the string
    // would stop at it.
    ASSERT_FALSE(write_file_bytes(at(u"deep/a.bin"), std::string("x\0y", 3)));
    // Append mode adds "z" after the existing three bytes, giving four, as the size check below
    // confirms.
    ASSERT_FALSE(write_file_bytes(at(u"deep/a.bin"), "z", WriteMode::append));
    EXPECT_EQ(read_file_bytes(at(u"deep/a.bin")), std::string("x\0yz", 4));
    FileStatus status = file_status(at(u"deep/a.bin"));
    EXPECT_EQ(status.kind, FileKind::file);
    EXPECT_EQ(status.size, 4u);
    EXPECT_EQ(file_status(at(u"deep/er")).kind, FileKind::folder);
    EXPECT_EQ(file_status(at(u"deep/none")).kind, FileKind::missing);

    ASSERT_FALSE(write_file_bytes(at(u"deep/b.bin"), "old"));
    ASSERT_FALSE(rename_path(at(u"deep/a.bin"), at(u"deep/b.bin")));  // replaces the file there
    EXPECT_EQ(read_file_bytes(at(u"deep/b.bin")), std::string("x\0yz", 4));
    std::vector<std::u16string> names;
    ASSERT_FALSE(list_folder(at(u"deep"), names));
    // The tests do not rely on listing order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"b.bin", u"er"}));

    EXPECT_FALSE(remove_path(at(u"deep/b.bin")));
    EXPECT_FALSE(remove_path(at(u"deep/b.bin")));  // already gone: no error
    EXPECT_FALSE(remove_path(at(u"deep/er/still")));
    // Removing a folder that still holds "er" fails, so remove_path does not delete recursively.
    EXPECT_TRUE(remove_path(at(u"deep")));         // not empty
    // read_file_bytes tests false for a missing file, as it was removed above.
    EXPECT_FALSE(read_file_bytes(at(u"deep/b.bin")));
}

TEST_F(FilesTest, FailuresCarryTheSystemsReason) {
    ASSERT_FALSE(write_file_bytes(at(u"file"), "x"));
    std::vector<std::u16string> names;
    const FileError errors[] = {
        make_folders(at(u"file/below")),            // a file where a folder should be
        write_file_bytes(at(u"missing/x"), "x"),
        rename_path(at(u"missing"), at(u"other")),
        list_folder(at(u"missing"), names),
    };
    // Only the presence of a message is checked, not its wording.
    for (const auto& e : errors) EXPECT_FALSE(e.message.empty());
}

TEST_F(FilesTest, ModificationTimesRoundTrip) {
    constexpr uint64_t k_start_of_2020 = 132223104000000000;  // 2020-01-01, a Windows file time
    ASSERT_FALSE(write_file_bytes(at(u"f"), "x"));
    ASSERT_FALSE(make_folders(at(u"d")));
    for (auto name : {u"f", u"d"}) {
        // File times count 100-nanosecond units, so the offset of 12345670 is 1.234567 seconds.
        // The fractional part must survive for both a file and a folder.
        ASSERT_TRUE(set_modification_time(at(name), k_start_of_2020 + 12345670));
        EXPECT_EQ(file_status(at(name)).modified, k_start_of_2020 + 12345670) << to_utf8(name);
    }
    EXPECT_FALSE(set_modification_time(at(u"missing"), k_start_of_2020));
}

}  // namespace
}  // namespace kv
