// Around the build itself: the starter project, the output folder a build may clear, where
// the engines are found, and signing.
#include "builder/build_command.h"
#include "builder/check_command.h"
#include "builder/engine_folder.h"
#include "builder/new_command.h"
#include "builder/output_folder.h"
#include "builder/run_program.h"

#include "builder/builder_fixture.h"
#include "script/payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kv::builder {
namespace {

using namespace testing;

// Exit status and both streams, each kept whole as one string.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the build command in this process with captured streams; every test in this file builds
// through it.
Outcome build(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = run_build_command(args, out, err);
    return {status, out.str(), err.str()};
}

// A minimal project with no base-name, so its setup is named setup.exe. Extra lines go between the
// title and the source line; calling it again rewrites setup.kvproj and main.kvs in place and
// leaves other files as they are.
void make_project(const fs::path& dir, const std::string& extra = "") {
    put(dir / "setup.kvproj", "title = Out\n" + extra + "source = main.kvs\n");
    put(dir / "main.kvs", "Terminate Install\n");
}

TEST(NewProject, the_starter_builds_as_it_is_without_a_warning) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    std::ostringstream out, err;
    // The folder name has a blank, so every path below tests quoting as well.
    ASSERT_EQ(run_new_command({path_text(scratch / "My App")}, out, err), 0) << err.str();
    // The suggested command can be pasted as it is, blanks and all.
    EXPECT_NE(out.str().find("kvbuild build \"" + path_text(scratch / "My App") + "\" -o \""), std::string::npos) << out.str();
    std::string project = contents(scratch / "My App/setup.kvproj");
    EXPECT_NE(project.find("\ntitle = My App\n"), std::string::npos);
    // The title keeps the folder name as given, while base-name is "my-app": "My App" in lower
    // case with the blank made a hyphen, which names the setup my-app.exe below.
    EXPECT_NE(project.find("\nbase-name = my-app\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(scratch / "My App/forms/welcome.dfm"));
    EXPECT_TRUE(fs::exists(scratch / "My App/translations/German.lang"));
    // Something to install, so that the first build installs and removes a product.
    for (const char* file : {"files/readme.txt", "files/hello.cmd"}) EXPECT_TRUE(fs::exists(scratch / "My App" / file)) << file;

    Outcome r = build({path_text(scratch / "My App"), "-o", path_text(scratch / "out"), "--engine-dir",
                       path_text(scratch / "engine")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The starter must build with no warning either, not just with status 0.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(scratch / "out/my-app.exe"));
    // The installed files travel beside the setup, each once (beside the empty file that marks
    // the folder as the product's installation source).
    std::vector<std::string> carried;
    // Files are collected by file name alone, so a file carried twice would show up twice in the
    // sorted list.
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "out/data"))
        if (entry.is_regular_file() && entry.file_size() > 0) carried.push_back(path_text(entry.path().filename()));
    std::sort(carried.begin(), carried.end());
    EXPECT_EQ(carried, (std::vector<std::string>{"hello.cmd", "readme.txt"}));
}

// A folder that holds a file gets status 2 and its file stays as it was; with no folder named at
// all the command also gives 2.
TEST(NewProject, refuses_a_folder_that_holds_files) {
    ScratchFolder scratch;
    put(scratch / "taken/notes.txt", "mine");
    std::ostringstream out, err;
    EXPECT_EQ(run_new_command({path_text(scratch / "taken")}, out, err), 2);
    EXPECT_NE(err.str().find("exists and is not empty"), std::string::npos) << err.str();
    EXPECT_EQ(contents(scratch / "taken/notes.txt"), "mine");
    EXPECT_EQ(run_new_command({}, out, err), 2);
}

TEST(OutputFolder, a_rebuild_removes_what_the_last_build_wrote_and_nothing_else) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    make_project(scratch / "p");
    // A data file and a picture, both copied to the output, which the second build must take away
    // again once the project drops them.
    put(scratch / "p/data/old.txt", "old");
    put(scratch / "p/setup.bmp", "BM");
    std::vector<std::string> args{path_text(scratch / "p"), "-o", path_text(scratch / "out"), "--engine-dir",
                                  path_text(scratch / "engine")};
    ASSERT_EQ(build(args).status, 0);
    // The manifest lists exactly the files the build wrote.
    std::string written;
    std::vector<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "out"))
        if (entry.is_regular_file() && entry.path().filename() != std::string(k_manifest_name))
            present.push_back(path_text(entry.path().lexically_relative(scratch / "out")));
    std::sort(present.begin(), present.end());
    for (const std::string& file : present) written += file + "\n";
    // Paths relative to the output folder, sorted, one per line, each ending in a newline.
    EXPECT_EQ(contents(scratch / "out" / std::string(k_manifest_name)), written);
    // Without base-name the setup is setup.exe and setup.res, beside qor.lib, the picture and the
    // data file.
    for (const char* file : {"data/old.txt", "qor.lib", "setup.bmp", "setup.exe", "setup.res"})
        EXPECT_NE(std::find(present.begin(), present.end(), file), present.end()) << file;

    // The project drops its data file and picture and changes its base name: nothing stale stays.
    fs::remove_all(scratch / "p/data");
    fs::remove(scratch / "p/setup.bmp");
    make_project(scratch / "p", "base-name = renamed\n");
    ASSERT_EQ(build(args).status, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "out"))
        left.push_back(path_text(entry.path().lexically_relative(scratch / "out")));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{std::string(k_manifest_name), "qor.lib", "renamed.exe", "renamed.res"}));
}

// setup.exe is a name a build writes, yet with no manifest listing it the file counts as foreign:
// status 2, and both files keep their content.
TEST(OutputFolder, a_folder_with_files_no_build_wrote_is_refused_untouched) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    make_project(scratch / "p");
    put(scratch / "out/report.docx", "mine");
    put(scratch / "out/setup.exe", "an older setup, not listed");
    Outcome r = build({path_text(scratch / "p"), "-o", path_text(scratch / "out"), "--engine-dir", path_text(scratch / "engine")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("which no earlier build wrote there; empty the folder or choose another"), std::string::npos) << r.err;
    EXPECT_EQ(contents(scratch / "out/report.docx"), "mine");
    EXPECT_EQ(contents(scratch / "out/setup.exe"), "an older setup, not listed");
}

// prepare() clears what the manifest lists, but entries that climb out with ".." or give an
// absolute path must not delete anything outside the folder.
TEST(OutputFolder, a_manifest_cannot_remove_files_outside_the_folder) {
    ScratchFolder scratch;
    put(scratch / "keep.txt", "outside");
    put(scratch / "out" / std::string(k_manifest_name), "../keep.txt\n" + path_text(scratch / "keep.txt") + "\n");
    OutputFolder folder(scratch / "out");
    folder.prepare();
    EXPECT_EQ(contents(scratch / "keep.txt"), "outside");
}

// engine_folders_beside gives candidate folders for a kvbuild path, both for an installed layout
// (share/korvane/engines) and for a build tree (engines two levels up); find_engine_folder returns
// the first that has the requested architecture, or nullopt.
TEST(EngineFolder, found_beside_an_installed_or_a_build_tree_kvbuild) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "install/share/korvane/engines");
    make_engine_dir(scratch / "build/engines");
    // The build-tree folder lacks x86, so asking for x86 beside that kvbuild finds nothing.
    fs::remove_all(scratch / "build/engines/x86");
    auto installed = engine_folders_beside(scratch / "install/bin/kvbuild");
    auto in_build_tree = engine_folders_beside(scratch / "build/native/bin/kvbuild");
    EXPECT_EQ(find_engine_folder(installed, "x86"), (scratch / "install/share/korvane/engines").lexically_normal());
    EXPECT_EQ(find_engine_folder(in_build_tree, "x64"), (scratch / "build/engines").lexically_normal());
    EXPECT_EQ(find_engine_folder(in_build_tree, "x86"), std::nullopt);
}

// Each image the build writes, setup.exe and qor.lib, goes through sign-command, and the signed
// setup must still pass the check command.
TEST(Signing, every_image_is_signed_and_the_signed_setup_still_reads) {
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in signing tool is a POSIX shell";
#endif
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    // A stand-in signing tool that appends a signature block, as signing tools do.
    make_project(scratch / "p", "sign-command = /bin/sh -c 'printf SIGNATURE >> \"$1\"' sign {file}\n");
    std::vector<std::string> args{path_text(scratch / "p"), "-o", path_text(scratch / "out"), "--engine-dir",
                                  path_text(scratch / "engine")};
    Outcome r = build(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The setup ends with its own last bytes followed by the appended text, so signing ran on the
    // finished file.
    EXPECT_TRUE(contents(scratch / "out/setup.exe").ends_with("$\r\nSIGNATURE"));
    EXPECT_TRUE(contents(scratch / "out/qor.lib").ends_with("SIGNATURE"));
    std::ostringstream out, err;
    EXPECT_EQ(run_check_command({path_text(scratch / "out/setup.exe")}, out, err), 0) << err.str();

    // A signing command exiting with 3 makes the build fail with status 2, naming the image and
    // the status.
    make_project(scratch / "p", "sign-command = /bin/sh -c 'exit 3' {file}\n");
    r = build(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("sign-command failed on '" + path_text(scratch / "out/setup.exe") + "' with exit status 3"),
              std::string::npos) << r.err;
}

// Double and single quotes group words, ";" and $(x) stay literal text, trailing blanks add
// nothing, "" gives one empty argument, and {file} is left for the caller to replace; an unclosed
// quote throws std::invalid_argument.
TEST(Signing, arguments_are_split_without_a_shell) {
    struct Case { std::string command; std::vector<std::string> arguments; };
    const Case cases[] = {
        {"signtool sign /f \"my cert.pfx\" {file}", {"signtool", "sign", "/f", "my cert.pfx", "{file}"}},
        {"tool 'a;b' $(x) ", {"tool", "a;b", "$(x)"}},
        {"tool \"\"", {"tool", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_command(c.command), c.arguments) << c.command;
    EXPECT_THROW(split_command("tool \"open"), std::invalid_argument);
}

}  // namespace
}  // namespace kv::builder
