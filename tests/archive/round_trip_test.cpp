/*
 * Builds archives with this project's writer from a sample tree or a few small files, then lists
 * and extracts them with this project's reader and compares the result with the source. The tests
 * cover levels, solid block sizes, passwords, empty archives, selective extraction and overwrite
 * modes, modification times, names differing only in case, and cancelling through the progress
 * callback. Each test works in its own TempFolder, and snapshot turns a folder into a
 * name-to-content map so trees can be compared whole.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "archive/archive_error.h"
#include "base/files.h"
#include "archive/operations.h"
#include "archive/writer_operations.h"
#include "archive_test_support.h"

namespace kv::archive {
namespace {

using namespace test;

// The provider hands back the same optional on each call; std::nullopt means no password is
// offered.
PasswordProvider password(std::optional<std::u16string> p) {
    return [p] { return p; };
}

TEST(RoundTrip, WriterOutputExtractsIdentically) {
    struct Case {
        const char* what;
        int level;
        std::optional<std::u16string> password;
        uint64_t solid_block;
    };
    // Level 0 stores data uncompressed; a solid block size of 1 gives each file its own block; the
    // last case uses a password with non-ASCII letters and a space.
    const Case cases[] = {
        {"stored", 0, std::nullopt, 64 << 20},
        {"LZMA2 solid", 5, std::nullopt, 64 << 20},
        {"LZMA2 one block per file", 1, std::nullopt, 1},
        {"stored and encrypted", 0, u"pw", 64 << 20},
        {"LZMA2 encrypted", 5, u"p\u00e4ss w\u00f6rd", 64 << 20},
    };
    TempFolder temp;
    make_sample_tree(temp / "src");
    auto items = items_of(temp / "src");
    for (auto& c : cases) {
        WriteOptions options;
        options.level = c.level;
        options.password = c.password;
        options.solid_block_size = c.solid_block;
        fs::path archive = temp / (std::string(c.what) + ".7z");
        create_archive(archive.u16string(), items, options);

        ExtractOptions x;
        x.destination = (temp / c.what).u16string();
        x.password = password(c.password);
        extract_archive(archive.u16string(), x);
        EXPECT_EQ(snapshot(temp / c.what), snapshot(temp / "src")) << c.what;

        Database db = list_archive(archive.u16string(), password(c.password));
        // The test expects the header to be encrypted exactly when a password was given to the
        // writer.
        EXPECT_EQ(db.header_encrypted, c.password.has_value()) << c.what;
        EXPECT_EQ(db.entries.size(), items.size()) << c.what;
    }
}

TEST(RoundTrip, ListWithoutPasswordFailsOnlyForEncryptedHeaders) {
    TempFolder temp;
    write_file(temp / "src" / "a.txt", "alpha");
    WriteOptions options;
    options.password = u"secret";
    create_archive((temp / "enc.7z").u16string(), items_of(temp / "src"), options);
    // The archive has a password and so an encrypted header; listing without one must fail with
    // password_required rather than return entries.
    try {
        list_archive((temp / "enc.7z").u16string(), password(std::nullopt));
        ADD_FAILURE() << "listed an encrypted header without a password";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.code(), ErrorCode::password_required);
    }
}

TEST(RoundTrip, EmptyArchive) {
    TempFolder temp;
    create_archive((temp / "empty.7z").u16string(), {}, WriteOptions{});
    // fs::is_empty throws when the folder is missing, so extracting an empty archive must still
    // create the destination folder.
    EXPECT_TRUE(list_archive((temp / "empty.7z").u16string(), {}).entries.empty());
    ExtractOptions x;
    x.destination = (temp / "out").u16string();
    extract_archive((temp / "empty.7z").u16string(), x);
    EXPECT_TRUE(fs::is_empty(temp / "out"));
}

TEST(RoundTrip, SelectionAndOverwrite) {
    TempFolder temp;
    make_sample_tree(temp / "src");
    create_archive((temp / "a.7z").u16string(), items_of(temp / "src"), WriteOptions{});

    ExtractOptions x;
    x.destination = (temp / "part").u16string();
    x.only = {u"DATA"};  // a folder name selects its contents, letter case aside
    extract_archive((temp / "a.7z").u16string(), x);
    auto files = snapshot(temp / "part");
    // Snapshot keys use '/' separators and end in '/' for folders.
    EXPECT_EQ(files.count("data/noise.bin"), 1u);
    EXPECT_EQ(files.count("readme.txt"), 0u);

    write_file(temp / "part" / "data" / "noise.bin", "mine");
    // With Overwrite::no the locally changed file is left as it is.
    x.overwrite = Overwrite::no;
    extract_archive((temp / "a.7z").u16string(), x);
    EXPECT_EQ(read_file(temp / "part" / "data" / "noise.bin"), "mine");
    // With Overwrite::ask the callback decides; returning true lets the overwrite go ahead, and
    // the count expects two files already present from the first extraction.
    x.overwrite = Overwrite::ask;
    int asked = 0;
    // The comma expression counts the call and then returns true.
    x.ask = [&](const std::u16string&, const Entry&) { return ++asked, true; };
    extract_archive((temp / "a.7z").u16string(), x);
    EXPECT_EQ(read_file(temp / "part" / "data" / "noise.bin"), read_file(temp / "src" / "data" / "noise.bin"));
    EXPECT_EQ(asked, 2);
}

TEST(RoundTrip, ModificationTimesSurvive) {
    TempFolder temp;
    write_file(temp / "src" / "old.txt", "old");
    write_file(temp / "src" / "empty.txt", "");
    write_file(temp / "src" / "folder" / "inner.txt", "inner");
    // Windows file times count 100-nanosecond steps since the start of 1601.
    constexpr uint64_t k_start_of_2020 = 132223104000000000;  // Windows file time
    // The folder last: its files' times do not touch its own.
    const char* const names[] = {"old.txt", "empty.txt", "folder/inner.txt", "folder"};
    for (auto name : names) ASSERT_TRUE(set_modification_time((temp / "src" / name).u16string(), k_start_of_2020)) << name;
    // The expected time is read back from the file system after all times are set, so no
    // conversion between clock epochs is needed.
    auto when = fs::last_write_time(temp / "src" / "folder");
    create_archive((temp / "a.7z").u16string(), items_of(temp / "src"), WriteOptions{});
    ExtractOptions x;
    x.destination = (temp / "out").u16string();
    extract_archive((temp / "a.7z").u16string(), x);
    for (auto name : names) {
        auto got = fs::last_write_time(temp / "out" / name);
        // A one-second margin allows for file systems that store times coarsely.
        EXPECT_LT(std::chrono::abs(got - when), std::chrono::seconds(1)) << name;
    }
}

// 7-Zip stores both names from a file system that tells them apart. Where file names ignore
// case they cannot both be extracted, which is refused before anything is written.
TEST(RoundTrip, NamesDifferingOnlyInCaseAreBothStored) {
    TempFolder temp;
    write_file(temp / "one.txt", "lower");
    write_file(temp / "two.txt", "upper");
    // The items are built by hand because a file system that ignores case cannot hold both sources
    // under these names; copying items[0] keeps its size of 5, which fits both "lower" and
    // "upper".
    std::vector<InputItem> items(2);
    items[0].name = u"dir/a.txt";
    items[0].source = (temp / "one.txt").u16string();
    items[0].size = 5;
    items[1] = items[0];
    items[1].name = u"dir/A.txt";
    items[1].source = (temp / "two.txt").u16string();
    create_archive((temp / "a.7z").u16string(), items, WriteOptions{});
    EXPECT_EQ(list_archive((temp / "a.7z").u16string(), {}).entries.size(), 2u);
    ExtractOptions x;
    x.destination = (temp / "out").u16string();
#ifdef _WIN32
    // Where names ignore case the second entry would overwrite the first, so extraction must fail
    // with write_failed and leave the destination uncreated.
    try {
        extract_archive((temp / "a.7z").u16string(), x);
        ADD_FAILURE() << "extracted two entries into one file";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.code(), ErrorCode::write_failed) << e.what();
    }
    EXPECT_FALSE(fs::exists(temp / "out"));
#else
    // Elsewhere both names are distinct files and each gets its own content.
    extract_archive((temp / "a.7z").u16string(), x);
    EXPECT_EQ(read_file(temp / "out" / "dir" / "a.txt"), "lower");
    EXPECT_EQ(read_file(temp / "out" / "dir" / "A.txt"), "upper");
#endif
}

TEST(RoundTrip, ProgressCanCancel) {
    TempFolder temp;
    make_sample_tree(temp / "src");
    create_archive((temp / "a.7z").u16string(), items_of(temp / "src"), WriteOptions{});
    ExtractOptions x;
    x.destination = (temp / "out").u16string();
    uint64_t last_total = 0;
    // Returning false from the first call cancels the extraction; the total seen is kept to show
    // the callback ran with one.
    x.progress = [&](const std::u16string&, uint64_t, uint64_t total) { return last_total = total, false; };
    try {
        extract_archive((temp / "a.7z").u16string(), x);
        ADD_FAILURE() << "not cancelled";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.code(), ErrorCode::cancelled);
    }
    EXPECT_GT(last_total, 0u);
    // Any file present after the cancel must match its source whole, so a cancel may stop between
    // files but never leave one partly written; folders, whose names end in '/', are skipped.
    for (auto& [name, content] : snapshot(temp / "out")) {
        if (name.back() == '/') continue;
        EXPECT_EQ(content, read_file(temp / "src" / u8path(name))) << name;
    }
}

}  // namespace
}  // namespace kv::archive
