/*
 * Feeds damaged or hostile archives to extract_archive and parse_header_block and checks that each
 * fails with the expected ErrorCode. The Damaged fixture builds the sample tree and a good
 * archive, then writes each variant to its own file and destination so outputs never mix. After
 * every extraction, whether it succeeded or threw, expect_only_true_files compares what was
 * written with the source tree. The Hostile tests build archives with unsafe entry names, or
 * hand-made headers with oversized counts.
 */
#include <gtest/gtest.h>

#include "archive/archive_error.h"
#include "archive/header_reader.h"
#include "archive/operations.h"
#include "archive/writer_operations.h"
#include "archive_test_support.h"

namespace kv::archive {
namespace {

using namespace test;

// Whatever an extraction of bad input leaves behind must be true copies of the originals.
void expect_only_true_files(const fs::path& out, const fs::path& original) {
    // A missing destination means nothing was written, which passes.
    if (!fs::exists(out)) return;
    for (auto& [name, content] : snapshot(out)) {
        // Folder entries end in '/' and have no content to compare.
        if (name.back() == '/') continue;
        // u8path turns the snapshot's UTF-8 name back into a path, so the non-ASCII sample file is
        // found on Windows too.
        ASSERT_TRUE(fs::exists(original / u8path(name))) << "stray file " << name;
        EXPECT_TRUE(content == read_file(original / u8path(name))) << "wrong content in " << name;
    }
}

struct Damaged : ::testing::Test {
    TempFolder temp;
    fs::path archive = temp / "good.7z";
    std::vector<uint8_t> good;

    void make(int level, std::optional<std::u16string> pw) {
        make_sample_tree(temp / "src");
        WriteOptions options;
        options.level = level;
        // A nullopt password writes an unencrypted archive.
        options.password = pw;
        create_archive(archive.u16string(), items_of(temp / "src"), options);
        good = read_bytes(archive);
    }
    ErrorCode extract_variant(const std::vector<uint8_t>& bytes, const std::string& name,
                              std::optional<std::u16string> pw = std::nullopt) {
        // Each name gets its own archive file and out- folder, so one variant's leftovers are
        // never checked against another's.
        fs::path bad = temp / (name + ".7z");
        write_bytes(bad, bytes);
        ExtractOptions x;
        x.destination = (temp / ("out-" + name)).u16string();
        // The callback hands out the same password each time it is asked; nullopt answers that
        // none is known.
        x.password = [pw] { return pw; };
        try {
            extract_archive(bad.u16string(), x);
        } catch (const ArchiveError& e) {
            // Files are checked on the failing path too, since a failure after some entries were
            // written must still leave only true copies.
            expect_only_true_files(x.destination, temp / "src");
            return e.code();
        }
        expect_only_true_files(x.destination, temp / "src");
        return ErrorCode::none;
    }
};

TEST_F(Damaged, TruncatedArchivesFailCleanly) {
    make(5, std::nullopt);
    // Keeping 0, 6, 31 and 32 bytes covers an empty file and cuts inside and just after the
    // 32-byte 7z start header; the larger cuts end inside packed data or the header at the end.
    for (size_t keep : {size_t(0), size_t(6), size_t(31), size_t(32), size_t(1000), good.size() / 2, good.size() - 1}) {
        auto cut = std::vector<uint8_t>(good.begin(), good.begin() + long(keep));
        EXPECT_NE(extract_variant(cut, "cut" + std::to_string(keep)), ErrorCode::none) << keep;
    }
}

TEST_F(Damaged, FlippedBitsNeverWriteWrongData) {
    for (int level : {0, 5}) {
        make(level, std::nullopt);
        // Bit 4 is flipped at spots from the start header to the end, for a stored (level 0) and a
        // compressed (level 5) archive; the result code is not checked, only the files left
        // behind.
        for (size_t at : {size_t(8), size_t(20), size_t(40), good.size() / 3, good.size() / 2, good.size() - 40, good.size() - 3}) {
            auto flipped = good;
            flipped[at] ^= 0x10;
            // A flip may land where nothing reads it (padding); then extraction succeeds with true files.
            extract_variant(flipped, "flip" + std::to_string(level) + "-" + std::to_string(at));
        }
    }
}

TEST_F(Damaged, WrongPasswordIsAnErrorAndWritesNothing) {
    for (int level : {0, 5}) {
        make(level, u"right");
        // The same archive gives three outcomes: a wrong password, no password, and the right one,
        // whose output must match the source.
        EXPECT_EQ(extract_variant(good, "wrong" + std::to_string(level), u"wrong"), ErrorCode::wrong_password);
        EXPECT_EQ(extract_variant(good, "none" + std::to_string(level)), ErrorCode::password_required);
        EXPECT_EQ(extract_variant(good, "right" + std::to_string(level), u"right"), ErrorCode::none);
        EXPECT_EQ(snapshot(temp / ("out-right" + std::to_string(level))), snapshot(temp / "src"));
    }
}

TEST(Hostile, EntriesOutsideTheDestinationAreRefusedBeforeAnythingIsWritten) {
    // The names cover parent escapes, absolute Unix and drive paths, a colon stream suffix, a
    // reserved device name and backslash separators.
    const std::u16string_view names[] = {u"../evil.txt", u"sub/../../evil.txt", u"/tmp/evil.txt", u"C:/evil.txt",
                                         u"good.txt:stream", u"NUL", u"sub\\..\\..\\evil.txt"};
    TempFolder temp;
    write_file(temp / "payload.txt", "payload");
    for (auto name : names) {
        // Both items read the same payload; the innocent entry comes first, so finding it
        // unwritten shows the refusal came before any file was written.
        std::vector<InputItem> items(2);
        items[0].name = u"innocent.txt";
        items[0].source = (temp / "payload.txt").u16string();
        items[0].size = 7;
        items[1] = items[0];
        items[1].name = name;
        fs::path archive = temp / "hostile.7z";
        WriteOptions stored;
        stored.level = 0;
        create_archive(archive.u16string(), items, stored);
        ExtractOptions x;
        // The destination sits two levels below temp, so an escape would land in deep or, one
        // level further, in temp; both are checked below along with /tmp.
        x.destination = (temp / "deep" / "out").u16string();
        try {
            extract_archive(archive.u16string(), x);
            ADD_FAILURE() << "extracted a hostile entry";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.code(), ErrorCode::unsafe_path);
        }
        EXPECT_FALSE(fs::exists(temp / "deep" / "out" / "innocent.txt"));
        EXPECT_FALSE(fs::exists(temp / "deep" / "evil.txt"));
        EXPECT_FALSE(fs::exists(temp / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }
}

// A plain header around one folder with a 5-byte packed stream and one entry; the counts in
// the folder exceed 32 bits and would pass their range checks if cut to 32 bits first.
TEST(Hostile, CountsAbove32BitsAreRefusedNotNarrowed) {
    // The names give the values; cut to 32 bits they become 1 and 0, counts a range check would
    // accept.
    const std::vector<uint8_t> beyond_2_32_plus_1 = {0xFF, 1, 0, 0, 0, 1, 0, 0, 0}, beyond_2_32 = {0xFF, 0, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> folder;  // pieces, joined
        std::vector<uint8_t> unpack_sizes;
    };
    const Case cases[] = {
        {"coder input count", {{1, 0x11, 0x00}, beyond_2_32_plus_1, {1}}, {5}},
        {"bind pair input index", {{2, 0x01, 0x00, 0x01, 0x00}, beyond_2_32, {1}}, {5, 5}},
    };
    for (const auto& c : cases) {
        // Declares one 5-byte packed stream and one folder; each case's pieces and unpack sizes
        // then fill that folder.
        std::vector<uint8_t> header = {property::header, property::main_streams, property::pack_info, 0, 1, property::size, 5,
                                       property::end, property::unpack_info, property::folder, 1, 0};
        for (auto& piece : c.folder) header.insert(header.end(), piece.begin(), piece.end());
        header.push_back(property::coders_unpack_size);
        header.insert(header.end(), c.unpack_sizes.begin(), c.unpack_sizes.end());
        header.insert(header.end(), {property::end, property::end, property::files_info, 1, property::end, property::end});
        try {
            parse_header_block(header);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ArchiveError& e) {
            // The oversized count must be rejected as damage, not accepted after narrowing;
            // e.what() shows which check fired.
            EXPECT_EQ(e.code(), ErrorCode::damaged) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace kv::archive
