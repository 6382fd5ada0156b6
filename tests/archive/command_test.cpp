/*
 * Drives run_7z_command with string arguments and captured output and error streams, then checks
 * exit status and text. Usage errors return 7, while failures such as a wrong password or a
 * missing archive return 2. The tests also check that a password never appears in either stream,
 * and archives are created with the current folder moved into the source tree because the command
 * names entries relative to it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "archive/command.h"
#include "archive_test_support.h"

namespace kv::archive {
namespace {

using namespace test;

struct Outcome {
    int status;
    std::string out, err;
};

// Runs one command line with fresh streams and returns its status and both outputs.
Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = run_7z_command(args, out, err);
    return {status, out.str(), err.str()};
}

// Turns a path into UTF-8 bytes in a std::string, so non-ASCII temporary paths survive as
// arguments.
std::string u8(const fs::path& p) {
    auto s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Runs with the current folder set to `folder` (the command names entries relative to it).
struct InFolder {
    // Initialised before the constructor body runs, so it holds the old folder; the destructor
    // restores it even when an ASSERT leaves the scope early.
    fs::path saved = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(saved); }
};

TEST(Command, BadCommandLinesAreUsageErrors) {
    // Each fails in its own way: no command, no archive, an unknown command, -p without a value,
    // an out-of-range -mx, an unknown switch, and add with nothing to add.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"a"}, {"q", "x.7z"}, {"x", "x.7z", "-p"}, {"a", "x.7z", "-mx", "12"}, {"x", "x.7z", "-zz"}, {"a", "x.7z"},
    };
    for (auto& args : bad) {
        Outcome r = run(args);
        EXPECT_EQ(r.status, 7) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(Command, AddListTestExtractDelete) {
    TempFolder temp;
    make_sample_tree(temp / "src");
    fs::path archive = temp / "a.7z";
    {
        InFolder here(temp / "src");
        // The password contains a space and is given joined here and as a separate argument ("-p",
        // "se cret") below; both forms must work.
        ASSERT_EQ(run({"a", u8(archive), ".", "-pse cret", "-mx", "1"}).status, 0);
    }
    Outcome listed = run({"l", u8(archive), "-p", "se cret"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("readme.txt"), std::string::npos);
    EXPECT_EQ(listed.out.find("se cret"), std::string::npos);
    EXPECT_EQ(run({"t", u8(archive), "-pse cret"}).status, 0);

    Outcome wrong = run({"x", u8(archive), "-pnope", "-o", u8(temp / "bad")});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("wrong password"), std::string::npos);
    EXPECT_EQ(wrong.err.find("nope"), std::string::npos);

    // -o is joined to the path here and a separate argument above.
    ASSERT_EQ(run({"x", u8(archive), "-pse cret", "-o" + u8(temp / "out")}).status, 0);
    EXPECT_EQ(snapshot(temp / "out"), snapshot(temp / "src"));

    ASSERT_EQ(run({"d", u8(archive), "readme.txt", "-pse cret"}).status, 0);
    EXPECT_EQ(run({"l", u8(archive), "-pse cret"}).out.find("readme.txt"), std::string::npos);
    EXPECT_EQ(run({"l", u8(temp / "missing.7z")}).status, 2);
}

TEST(Command, FolderArgumentKeepsItsRelativeName) {
    TempFolder temp;
    write_file(temp / "tree" / "inner" / "f.txt", "f");
    {
        InFolder here(temp.path());
        ASSERT_EQ(run({"a", "x.7z", "tree"}).status, 0);
    }
    Outcome listed = run({"l", u8(temp / "x.7z")});
    EXPECT_NE(listed.out.find("tree/inner/f.txt"), std::string::npos);
    // Folders are listed with a D marker, size 0 and a tab before the name.
    EXPECT_NE(listed.out.find("D 0\ttree/inner\n"), std::string::npos);
}

}  // namespace
}  // namespace kv::archive
