/*
 * Tests changes to existing archives: deleting entries, adding files that replace same-named ones,
 * collecting inputs that include a dangling symbolic link, progress over a rewrite, and failures.
 * Each test builds an archive with create_archive first and then checks its entries, extracted
 * content, progress calls or unchanged bytes. The checks on the number of items in the temp folder
 * show that a rewrite leaves no temporary file behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archive/archive_error.h"
#include "base/text.h"
#include "archive/operations.h"
#include "archive/writer_operations.h"
#include "archive_test_support.h"

namespace kv::archive {
namespace {

using namespace test;

// The provider captures pw by value; names are sorted so comparisons do not depend on stored
// order.
std::vector<std::string> names_in(const fs::path& archive, std::optional<std::u16string> pw = std::nullopt) {
    std::vector<std::string> names;
    for (auto& e : list_archive(archive.u16string(), [pw] { return pw; }).entries) names.push_back(to_utf8(e.name));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Update, DeleteKeepsTheRestIntactInSolidAndSeparateBlocks) {
    // A block size of 1 gives each file its own block and 64 MiB puts all in one solid block, so
    // deletion is tried on both layouts, with a password each time.
    for (uint64_t block : {uint64_t(1), uint64_t(64) << 20}) {
        TempFolder temp;
        make_sample_tree(temp / "src");
        WriteOptions options;
        options.solid_block_size = block;
        options.password = u"pw";
        create_archive((temp / "a.7z").u16string(), items_of(temp / "src"), options);
        // Naming the folder "bin" removes it with its contents; the source tree is cut the same
        // way so the snapshots can be compared.
        delete_from_archive((temp / "a.7z").u16string(), {u"readme.txt", u"bin"}, options);
        fs::remove(temp / "src" / "readme.txt");
        fs::remove_all(temp / "src" / "bin");

        ExtractOptions x;
        x.destination = (temp / "out").u16string();
        x.password = [] { return std::optional<std::u16string>(u"pw"); };
        extract_archive((temp / "a.7z").u16string(), x);
        EXPECT_EQ(snapshot(temp / "out"), snapshot(temp / "src")) << block;
        // Only src, out and a.7z may remain in the temp folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 3) << "temporary file left";
    }
}

TEST(Update, AddReplacesSameNamesAndKeepsOthers) {
    TempFolder temp;
    write_file(temp / "v1" / "a.txt", "old a");
    write_file(temp / "v1" / "b.txt", "old b");
    create_archive((temp / "a.7z").u16string(), items_of(temp / "v1"), WriteOptions{});
    write_file(temp / "v2" / "A.TXT", "new a");
    write_file(temp / "v2" / "c.txt", "new c");
    // A.TXT replaces a.txt because names match regardless of letter case, and the stored name
    // takes the new file's case.
    add_to_archive((temp / "a.7z").u16string(), items_of(temp / "v2"), WriteOptions{});

    EXPECT_EQ(names_in(temp / "a.7z"), (std::vector<std::string>{"A.TXT", "b.txt", "c.txt"}));
    ExtractOptions x;
    x.destination = (temp / "out").u16string();
    extract_archive((temp / "a.7z").u16string(), x);
    EXPECT_EQ(read_file(temp / "out" / "A.TXT"), "new a");
    EXPECT_EQ(read_file(temp / "out" / "b.txt"), "old b");
}

// A symbolic link to nothing inside a folder is left out with a warning; the rest is stored.
TEST(Update, DanglingLinkIsSkippedWithAWarning) {
    TempFolder temp;
    write_file(temp / "src" / "kept.txt", "kept");
    std::error_code ec;
    // The link points at a file never created; where links cannot be made, for lack of rights for
    // instance, the test is skipped.
    fs::create_symlink(temp / "src" / "gone.txt", temp / "src" / "link.txt", ec);
    if (ec) GTEST_SKIP() << "cannot make a symbolic link here: " << ec.message();
    std::vector<std::string> warnings;
    auto items = collect_inputs({(temp / "src").u16string()}, [&](const std::string& w) { warnings.push_back(w); });
    create_archive((temp / "a.7z").u16string(), items, WriteOptions{});
    // Names start with "src" because the folder itself is collected, not just its contents.
    EXPECT_EQ(names_in(temp / "a.7z"), (std::vector<std::string>{"src", "src/kept.txt"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("link.txt"), std::string::npos) << warnings[0];
}

// Progress over a rewrite counts the entries kept and the files added, once each, so that it
// runs up to its total and never starts again.
TEST(Update, ProgressRunsOnceOverKeptAndAddedData) {
    TempFolder temp;
    // Sizes set the totals: adding c.txt gives 3000 + 5000 + 700 = 8700, and deleting a.txt
    // afterwards keeps 5000 + 700 = 5700, since the cases run in order on the same archive.
    write_file(temp / "v1" / "a.txt", std::string(3000, 'a'));
    write_file(temp / "v1" / "b.bin", std::string(5000, 'b'));
    WriteOptions separate;
    separate.solid_block_size = 1;
    create_archive((temp / "a.7z").u16string(), items_of(temp / "v1"), separate);
    write_file(temp / "v2" / "c.txt", std::string(700, 'c'));
    struct Case { const char* what; std::function<void(const WriteOptions&)> run; uint64_t total; };
    const Case cases[] = {
        {"add", [&](const WriteOptions& o) { add_to_archive((temp / "a.7z").u16string(), items_of(temp / "v2"), o); }, 8700},
        {"delete", [&](const WriteOptions& o) { delete_from_archive((temp / "a.7z").u16string(), {u"a.txt"}, o); }, 5700},
    };
    for (auto& c : cases) {
        std::vector<std::pair<uint64_t, uint64_t>> calls;
        // A copy of separate keeps one block per file for both rewrites.
        WriteOptions watched = separate;
        watched.progress = [&](const std::u16string&, uint64_t done, uint64_t total) {
            calls.emplace_back(done, total);
            return true;
        };
        c.run(watched);
        ASSERT_FALSE(calls.empty()) << c.what;
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].second, c.total) << c.what;
        // done must rise strictly from call to call, so progress never goes back or starts again.
        for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first) << c.what;
    }
}

TEST(Update, FailuresLeaveTheArchiveUnchanged) {
    TempFolder temp;
    write_file(temp / "src" / "a.txt", "alpha");
    write_file(temp / "src" / "b.txt", "beta");
    create_archive((temp / "a.7z").u16string(), items_of(temp / "src"), WriteOptions{});
    auto before = read_file(temp / "a.7z");
    WriteOptions stopping;
    // Returning false on the first progress call cancels the operation.
    stopping.progress = [](const std::u16string&, uint64_t, uint64_t) { return false; };
    struct Case { const char* what; std::function<void()> run; ErrorCode code; };
    // Each case fails in its own way: an unknown entry name, a source path that does not exist,
    // and a cancel from progress.
    const Case cases[] = {
        {"unknown name", [&] { delete_from_archive((temp / "a.7z").u16string(), {u"missing.txt"}, {}); }, ErrorCode::not_found},
        {"missing source", [&] { add_to_archive((temp / "a.7z").u16string(), collect_inputs({(temp / "nothing").u16string()}), {}); }, ErrorCode::not_found},
        {"delete cancelled by its progress", [&] { delete_from_archive((temp / "a.7z").u16string(), {u"a.txt"}, stopping); },
         ErrorCode::cancelled},
    };
    for (auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what;
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
        }
        // The archive's bytes must match the copy taken before any case ran.
        EXPECT_EQ(read_file(temp / "a.7z"), before) << c.what;
    }
    // Only src and a.7z may remain, so no failed rewrite left a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace kv::archive
