// Checks against 7-Zip's own tool, both ways. Skipped where 7zz is not installed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/archive_error.h"
#include "archive/operations.h"
#include "base/text.h"
#include "archive/writer_operations.h"
#include "archive_test_support.h"

namespace kv::archive {
namespace {

using namespace test;

// 7zz runs on the build machine only. There a missing 7zz skips the oracle tests, visibly,
// and under CI (CI set) fails them.
#ifdef _WIN32
#define KV_NEED_7ZZ() GTEST_SKIP() << "7zz runs on the build machine only"
#else
// The macro expands to a bare if statement, so FAIL and GTEST_SKIP return from the test that uses
// it and nothing after it runs.
#define KV_NEED_7ZZ()                                                                   \
    if (std::system("7zz i >/dev/null 2>&1") != 0) {                                   \
        if (std::getenv("CI")) FAIL() << "7zz is not installed, and CI needs its checks"; \
        GTEST_SKIP() << "7zz is not installed";                                        \
    }
#endif

// Output is discarded and the raw std::system result returned, so callers only compare it with 0.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Single quotes make the shell pass a path with spaces as one word.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(Oracle, ArchivesMadeBy7zzExtractIdentically) {
    KV_NEED_7ZZ();
    struct Case { const char* what; const char* switches; const char* password; };
    // The bcj2 case binds the BCJ2 filter's four output streams to one LZMA2 and two LZMA coders
    // with -mb; the non-ASCII UTF-8 password checks that the name is converted the same way on
    // both sides.
    const Case cases[] = {
        {"lzma", "-m0=LZMA", nullptr},
        {"lzma2", "-m0=LZMA2", nullptr},
        {"bcj-lzma2", "-m0=BCJ -m1=LZMA2", nullptr},
        {"bcj2", "-m0=BCJ2 -m1=LZMA2 -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3", nullptr},
        {"bcj2-filter", "-mf=BCJ2", nullptr},
        {"copy", "-m0=Copy", nullptr},
        {"non-solid", "-ms=off", nullptr},
        {"solid-ultra", "-ms=on -mx9", nullptr},
        {"encrypted-headers", "-mhe=on", "s\xC3\xA9same"},
        {"encrypted-copy", "-m0=Copy -mhe=off", "pw"},
        {"plain-header", "-mhc=off", nullptr},
    };
    TempFolder temp;
    make_sample_tree(temp / "src");
    for (auto& c : cases) {
        fs::path archive = temp / (std::string(c.what) + ".7z");
        // The password follows -p with no space, inside single quotes so the shell passes it
        // unchanged.
        std::string pw = c.password ? std::string(" '-p") + c.password + "'" : "";
        // Archiving "." from inside src stores names relative to src, which is what the snapshot
        // comparison needs.
        ASSERT_EQ(shell("cd " + quoted(temp / "src") + " && 7zz a -bd " + quoted(archive) + " . " + c.switches + pw), 0)
            << c.what;
        ExtractOptions x;
        x.destination = (temp / c.what).u16string();
        std::optional<std::u16string> password;
        if (c.password) password = from_utf8(c.password);
        // The provider returns the same optional on each call; it is empty when the case has no
        // password.
        x.password = [password] { return password; };
        extract_archive(archive.u16string(), x);
        EXPECT_EQ(snapshot(temp / c.what), snapshot(temp / "src")) << c.what;
    }
}

TEST(Oracle, ArchivesWeMakeTestAndExtractWith7zz) {
    KV_NEED_7ZZ();
    struct Case { const char* what; int level; const char* password; uint64_t block; };
    // A block size of 1 puts each file in its own block; 64 << 20 is 64 MiB, large enough for one
    // solid block here.
    const Case cases[] = {
        {"store", 0, nullptr, 64 << 20},
        {"lzma2", 5, nullptr, 64 << 20},
        {"lzma2-per-file", 7, nullptr, 1},
        {"encrypted", 5, "s\xC3\xA9same", 64 << 20},
        {"encrypted-store", 0, "pw", 64 << 20},
    };
    TempFolder temp;
    make_sample_tree(temp / "src");
    for (auto& c : cases) {
        WriteOptions options;
        options.level = c.level;
        options.solid_block_size = c.block;
        if (c.password) options.password = from_utf8(c.password);
        fs::path archive = temp / (std::string(c.what) + ".7z");
        create_archive(archive.u16string(), items_of(temp / "src"), options);
        std::string pw = c.password ? std::string(" '-p") + c.password + "'" : "";
        // EXPECT rather than ASSERT, so a failed test run still goes on to show what extraction
        // produces.
        EXPECT_EQ(shell("7zz t " + quoted(archive) + pw), 0) << c.what;
        ASSERT_EQ(shell("7zz x -y " + quoted(archive) + " -o" + quoted(temp / c.what) + pw), 0) << c.what;
        EXPECT_EQ(snapshot(temp / c.what), snapshot(temp / "src")) << c.what;
    }
}

// What we cannot read is refused with its reason before a single folder or file is written.
TEST(Oracle, ArchivesWeCannotReadFailBeforeAnythingIsWritten) {
    KV_NEED_7ZZ();
    struct Case { const char* what; const char* switches; const char* file; const char* reason; };
    // -v20k splits the archive into volumes, so 7zz writes volumes.7z.001 and the case opens that
    // name instead of the archive name.
    const Case cases[] = {
        {"ppmd", "-m0=PPMd", "ppmd.7z", "PPMd"},
        {"deflate", "-m0=Deflate", "deflate.7z", "Deflate"},
        {"bzip2", "-m0=BZip2", "bzip2.7z", "BZip2"},
        {"volumes", "-mx0 -v20k", "volumes.7z.001", "multi-volume"},
    };
    TempFolder temp;
    make_sample_tree(temp / "src");
    for (auto& c : cases) {
        fs::path archive = temp / (std::string(c.what) + ".7z");
        ASSERT_EQ(shell("cd " + quoted(temp / "src") + " && 7zz a -bd " + quoted(archive) + " . " + c.switches), 0) << c.what;
        ExtractOptions x;
        x.destination = (temp / "out" / c.what).u16string();
        try {
            // c.file, not archive, is opened, because only the volumes case names a file different
            // from the one passed to 7zz.
            extract_archive((temp / c.file).u16string(), x);
            ADD_FAILURE() << c.what << ": extracted";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.code(), ErrorCode::unsupported) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // The destination must not even exist, which shows the refusal came before any folder was
        // made.
        EXPECT_FALSE(fs::exists(x.destination)) << c.what;
    }
}

}  // namespace
}  // namespace kv::archive
