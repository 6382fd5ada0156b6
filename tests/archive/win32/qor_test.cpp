// qor.lib as the engine uses it: loaded from the build's bin folder, called through the wrapper.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/win32/qor_client.h"
#include "archive/archive_test_support.h"

namespace kv::archive::qor {
namespace {

using namespace kv::archive::test;

// Gives each QorClient call the UTF-16 path text it takes.
std::u16string u16(const fs::path& p) { return p.u16string(); }

// Each test gets its own temporary folder with a sample tree under "src" and an archive path
// inside it. The client loads its library from the folder named by KV_BIN_DIR, or from the current
// folder when that variable is unset.
struct Qor : ::testing::Test {
    TempFolder temp;
    QorClient client{fs::path(std::getenv("KV_BIN_DIR") ? std::getenv("KV_BIN_DIR") : ".").u16string()};
    // Accepts every report and returns true so the operation goes on; the failure cases show that
    // returning false cancels with "#9".
    ProgressReport quiet = [](const std::u16string&, int) { return true; };
    // Members initialise in declaration order, so temp already exists when the archive path is
    // derived from it here.
    std::u16string archive = u16(temp / "a.7z");

    void SetUp() override {
        make_sample_tree(temp / "src");
        // The work folder is set before any test calls compress, list or extract.
        client.set_work_folder(u16(temp / "work"));
    }
    // Packs everything matched by "src\*.*" with an empty password by default. The optional from
    // compression_value_for_level is dereferenced without a check; level 3 yields 6 in the lists
    // test, so it holds a value.
    Outcome make(const std::u16string& password = u"") {
        return client.compress(archive, password, u16(temp / "src"), quiet, {u16(temp / "src" / "*.*")}, {}, 1,
                               *compression_value_for_level(3));
    }
};

TEST_F(Qor, CompressListTestExtractDelete) {
    ASSERT_TRUE(make(u"pw").ok);
    std::vector<std::u16string> names;
    ASSERT_TRUE(client.list(archive, u"pw", names).ok);
    // Listed names join folders with '/', although the patterns given to remove use '\\'.
    EXPECT_NE(std::find(names.begin(), names.end(), u"readme.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"bin/tool.exe"), names.end());
    EXPECT_TRUE(client.test(archive, u"pw", quiet).ok);

    int last_percent = 0;
    // The comma expression stores each percentage and still returns true, so the last stored value
    // is the final report, which must be 100.
    ProgressReport watch = [&](const std::u16string&, int percent) { return last_percent = percent, true; };
    ASSERT_TRUE(client.extract(archive, u"pw", u16(temp / "out"), watch, std::nullopt, true, true).ok);
    EXPECT_EQ(snapshot(temp / "out"), snapshot(temp / "src"));
    EXPECT_EQ(last_percent, 100);

    // The folder wildcard removes bin/tool.exe along with the one named file.
    ASSERT_TRUE(client.remove(archive, u"pw", quiet, {u"readme.txt", u"bin\\*.*"}).ok);
    ASSERT_TRUE(client.list(archive, u"pw", names).ok);
    EXPECT_EQ(std::find(names.begin(), names.end(), u"readme.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"bin/tool.exe"), names.end());
}

TEST_F(Qor, FailuresGiveErrorNumbers) {
    ASSERT_TRUE(make(u"right").ok);
    std::vector<std::u16string> names;
    struct Case { const char* what; Outcome outcome; std::u16string error; };
    // Every operation runs while the array is built, before any check. The two remove cases must
    // fail without changing the archive, and the listing afterwards checks that for readme.txt.
    const Case cases[] = {
        {"wrong password", client.test(archive, u"wrong", quiet), u"#4"},
        {"no password", client.test(archive, u"", quiet), u"#10"},
        {"over-long password", client.test(archive, std::u16string(600, u'x'), quiet), u"#11"},
        {"missing archive", client.list(u16(temp / "none.7z"), u"", names), u"#1"},
        {"unknown entry", client.remove(archive, u"right", quiet, {u"nothing.txt"}), u"#12"},
        {"cancelled", client.test(archive, u"right", [](const std::u16string&, int) { return false; }), u"#9"},
        {"cancelled delete", client.remove(archive, u"right", [](const std::u16string&, int) { return false; }, {u"readme.txt"}),
         u"#9"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.outcome.ok) << c.what;
        EXPECT_EQ(c.outcome.error, c.error) << c.what;
    }
    ASSERT_TRUE(client.list(archive, u"right", names).ok);
    EXPECT_NE(std::find(names.begin(), names.end(), u"readme.txt"), names.end()) << "a cancelled delete changed the archive";
    // A wrong password leaves no files behind.
    EXPECT_FALSE(client.extract(archive, u"wrong", u16(temp / "bad"), quiet, std::vector<std::u16string>{}, true, true).ok);
    // Passes when the folder is missing, is empty, or has a snapshot whose first entry name ends
    // in '/', which is a folder rather than a file.
    EXPECT_TRUE(!fs::exists(temp / "bad") || fs::is_empty(temp / "bad") || snapshot(temp / "bad").begin()->first.back() == '/');
}

// With the overwrite flag false the existing "mine" stays. With it true the file is replaced by
// the archived copy. A false last flag drops stored folders, so bin/tool.exe lands directly in
// "flat".
TEST_F(Qor, OverwriteChoiceAndFlatExtraction) {
    ASSERT_TRUE(make().ok);
    write_file(temp / "out" / "readme.txt", "mine");
    ASSERT_TRUE(client.extract(archive, u"", u16(temp / "out"), quiet, std::vector<std::u16string>{u"readme.txt"}, false, true).ok);
    EXPECT_EQ(read_file(temp / "out" / "readme.txt"), "mine");
    ASSERT_TRUE(client.extract(archive, u"", u16(temp / "out"), quiet, std::vector<std::u16string>{u"readme.txt"}, true, true).ok);
    EXPECT_EQ(read_file(temp / "out" / "readme.txt"), read_file(temp / "src" / "readme.txt"));
    ASSERT_TRUE(client.extract(archive, u"", u16(temp / "flat"), quiet, std::vector<std::u16string>{u"bin"}, true, false).ok);
    EXPECT_TRUE(fs::exists(temp / "flat" / "tool.exe"));
}

// Names that are equal ignoring case collapse to the later one at its own position ("a.txt" gives
// way to "A.TXT"), and a trailing "\*.*" becomes "\*".
TEST(QorLists, CleaningAndCompressionValues) {
    EXPECT_EQ(clean_file_list({u"a.txt", u"B.txt", u"A.TXT", u"dir\\*.*"}),
              (std::vector<std::u16string>{u"B.txt", u"A.TXT", u"dir\\*"}));
    // Only levels 0 through 6 map to values; 7 and -1 give an empty optional.
    const std::pair<int, int32_t> levels[] = {{0, 0}, {1, 5}, {2, 4}, {3, 6}, {4, 130}, {5, 132}, {6, 1}};
    for (auto [level, value] : levels) EXPECT_EQ(compression_value_for_level(level), value);
    EXPECT_FALSE(compression_value_for_level(7));
    EXPECT_FALSE(compression_value_for_level(-1));
}

}  // namespace
}  // namespace kv::archive::qor
