// "Install Files" at build time: sources on the author's machine become the setup's file blocks.
#include "base/numbers.h"
#include "base/text.h"
#include "builder/build_command.h"
#include "builder/builder_fixture.h"
#include "builder/command_headers.h"
#include "builder/decompile_command.h"
#include "script/payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace kv::builder {
namespace {

using namespace testing;

// Exit status and error text of one build run; its standard output is dropped.
struct Outcome {
    int status;
    std::string err;
};

// Runs the build command in process with the project folder, the output folder after -o and the
// fake engine folder after --engine-dir, capturing both streams.
Outcome build(const fs::path& project, const fs::path& out, const fs::path& engine) {
    std::ostringstream o, e;
    int status = run_build_command({path_text(project), "-o", path_text(out), "--engine-dir", path_text(engine)}, o, e);
    return {status, e.str()};
}

// The payload is read from k_fake_image_end on, which holds only because the build cuts the
// trailing linker bytes of fake_engine off before appending its own data.
script::Payload payload_of(const fs::path& exe) {
    std::string bytes = contents(exe).substr(k_fake_image_end);
    return script::parse_payload(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Text of one Install Files statement targeting $TARGETDIR$, with an @tag line only when a tag is
// given; install("app", "app") gives four lines: the statement name, the tag, the source and the
// target.
std::string install(const std::string& source, const std::string& tag = "") {
    return "Install Files\n" + (tag.empty() ? "" : "    @tag: " + tag + "\n") + "    source: " + source +
           "\n    target: $TARGETDIR$\n";
}

// A folder with a nested tree, a mask over one folder, a single file by an absolute path, one
// commented-out statement and one other change statement.
void make_files_project(const fs::path& dir, const fs::path& outside) {
    // The base name makes the output files.exe, which the tests read back.
    put(dir / "setup.kvproj", "title = Files\nbase-name = files\nsource = main.kvs\n");
    put(dir / "app/program.exe", "MZ program");
    put(dir / "app/lib/one.dll", "one");
    put(dir / "app/lib/deeper/two.dll", "two!");
    put(dir / "docs/a.txt", "a");
    // The upper-case extension of b.TXT shows the *.txt mask matches regardless of case, while
    // c.md must be left out.
    put(dir / "docs/b.TXT", "bb");
    put(dir / "docs/c.md", "not taken");
    // This file lies outside the project folder and is named by its absolute path.
    put(outside, "from elsewhere");
    // Statement order: three Install Files, a commented-out one whose missing source must cause no
    // error, then Write Registry, which carries no files.
    put(dir / "main.kvs", install("app", "app") + install("docs\\*.txt") + install(path_text(outside)) +
                              "// Install Files\n    source: missing\n    target: x\n"
                              "Write Registry\n    root: 1\n    key: Software\\Files\n");
}

TEST(InstallFiles, sources_become_file_blocks_and_data_files) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    make_files_project(scratch / "project", scratch / "elsewhere/notes.ini");
    // A fixed modification time on a.txt lets the test check that the build copies it unchanged
    // into the data folder.
    fs::last_write_time(scratch / "project/docs/a.txt", fs::file_time_type(std::chrono::hours(24 * 365 * 40)));
    Outcome r = build(scratch / "project", scratch / "out", scratch / "engine");
    ASSERT_EQ(r.status, 0) << r.err;
    script::Payload p = payload_of(scratch / "out/files.exe");

    // Statements 0, 1, 2 install files, 3 is commented out, 4 writes the registry.
    ASSERT_EQ(p.command_headers.size(), 8u);
    std::set<std::u16string> codes;
    // Every second entry of command_headers, starting at 0, is a code, and each must be exactly
    // eight digits or upper-case letters A to F.
    for (size_t i = 0; i < p.command_headers.size(); i += 2) {
        const std::u16string& code = p.command_headers[i];
        EXPECT_TRUE(code.size() == 8 && std::all_of(code.begin(), code.end(), [](char16_t c) {
                        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
                    }))
            << to_utf8(code);
        codes.insert(p.command_headers[i]);
    }
    // Four distinct codes: one for each active change statement, none shared.
    EXPECT_EQ(codes.size(), 4u);
    // The commented-out statement at index 3 gets no header, while Write Registry at index 4 gets
    // one though it carries no files.
    EXPECT_EQ(command_header_of(p, 3), u"");
    EXPECT_NE(command_header_of(p, 4), u"");

    std::u16string app = command_header_of(p, 0), docs = command_header_of(p, 1), single = command_header_of(p, 2);
    // For each installing statement, header_files holds its header and NEWHEADER, then each
    // carried file as header plus path within the source, paired with its subfolder; files are
    // sorted by that path, so lib\deeper\two.dll comes before lib\one.dll.
    EXPECT_EQ(p.header_files, (script::Lines{app, u"NEWHEADER",
                                             app + u"\\lib\\deeper\\two.dll", u"lib\\deeper",
                                             app + u"\\lib\\one.dll", u"lib",
                                             app + u"\\program.exe", u"",
                                             docs, u"NEWHEADER",
                                             docs + u"\\a.txt", u"",
                                             docs + u"\\b.TXT", u"",
                                             single, u"NEWHEADER",
                                             single + u"\\notes.ini", u""}));
    // One entry for each of the five statements: the header plus a backslash for the three that
    // carry files, empty for the other two.
    EXPECT_EQ(p.media_folders, (script::Lines{app + u"\\", docs + u"\\", single + u"\\", u"", u""}));
    // The total is the sum of the carried file sizes in bytes: 10 for program.exe, 3 for one.dll,
    // 4 for two.dll, 1 for a.txt, 2 for b.TXT and 14 for notes.ini.
    EXPECT_EQ(p.native_progress_total, 10 + 3 + 4 + 1 + 2 + 14);

    fs::path data = scratch / "out/data";
    // Carried files are copied to out/data under a folder named by their statement's header,
    // keeping their path inside the source.
    EXPECT_EQ(contents(data / to_utf8(app) / "lib/deeper/two.dll"), "two!");
    EXPECT_EQ(contents(data / to_utf8(single) / "notes.ini"), "from elsewhere");
    // c.md fails the mask, so it is not copied.
    EXPECT_FALSE(fs::exists(data / to_utf8(docs) / "c.md"));
    // The copy keeps the modification time set on the source above.
    EXPECT_EQ(fs::last_write_time(data / to_utf8(docs) / "a.txt"), fs::last_write_time(scratch / "project/docs/a.txt"));
    EXPECT_TRUE(fs::exists(data / to_utf8(p.product_code)));  // the engine finds its installation source by it
}

TEST(InstallFiles, rebuilds_are_identical_and_a_tagged_statement_keeps_its_header) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    fs::path project = scratch / "project";
    make_files_project(project, scratch / "elsewhere/notes.ini");
    // Two builds of one project into separate folders must give byte-identical executables, so the
    // output must not vary from run to run.
    ASSERT_EQ(build(project, scratch / "one", scratch / "engine").status, 0);
    ASSERT_EQ(build(project, scratch / "two", scratch / "engine").status, 0);
    EXPECT_EQ(contents(scratch / "one/files.exe"), contents(scratch / "two/files.exe"));
    std::u16string before = command_header_of(payload_of(scratch / "one/files.exe"), 0);

    // A statement inserted in front changes the untagged identifiers, not the tagged one.
    put(project / "main.kvs", "Set Variable\n    variable: A\n" + contents(project / "main.kvs"));
    // A new file in app, built into the same folder two again, shows the data folder is rebuilt
    // for this build rather than merged with the last one.
    put(project / "app/stale.txt", "");
    ASSERT_EQ(build(project, scratch / "two", scratch / "engine").status, 0);
    EXPECT_EQ(command_header_of(payload_of(scratch / "two/files.exe"), 1), before);
    // The data folder holds what this build carries, nothing left from the one before.
    size_t count = 0;
    // Counts the files in every subfolder; is_regular_file adds one or zero.
    for (auto& entry : fs::recursive_directory_iterator(scratch / "two/data")) count += entry.is_regular_file();
    EXPECT_EQ(count, 3u + 1u + 2u + 1u + 1u);  // app, its new file, docs, the single file, the marker
}

TEST(InstallFiles, unusable_sources_are_errors_at_the_statement) {
#ifdef _WIN32
    GTEST_SKIP() << "the fixture holds names that only a case-sensitive file system without reserved characters can store";
#endif
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    // Each case pairs a source with a piece of the expected error message; every pass re-creates
    // all the fixtures, so each case fails for its own reason only.
    struct Case { std::string source, says; };
    const Case cases[] = {
        {"gone.txt", "main.kvs:2: Install Files: source 'gone.txt' does not exist"},
        {"", "main.kvs:2: Install Files: no source"},
        {"files/*.none", "main.kvs:2: Install Files: 'files/*.none' matches no file"},
        {"fil*/a.txt", "main.kvs:2: Install Files: wildcards are allowed in the file name only"},
        {"nowhere/*.txt", "does not exist"},
        {"empty", "main.kvs:2: Install Files: source folder 'empty' holds no files"},
        {"clash", "differ only in case"},
        {"odd", "has a name Windows cannot hold"},
    };
    for (const auto& c : cases) {
        fs::path project = scratch / "project";
        // Removing the project on each pass keeps one case's files out of the next.
        fs::remove_all(project);
        put(project / "setup.kvproj", "source = main.kvs\n");
        put(project / "main.kvs", "Set Variable\n" + install(c.source));
        put(project / "files/a.txt", "a");
        // empty holds only an empty subfolder, so it has folders but no files.
        fs::create_directories(project / "empty/sub");
        put(project / "clash/Read.me", "1");
        // Two names that differ only in case, which a case-insensitive system could not keep
        // apart.
        put(project / "clash/READ.ME", "2");
        put(project / "odd/what?.txt", "");
        Outcome r = build(project, scratch / "out", scratch / "engine");
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.source << ": " << r.err;
        // A failed build must not even create the output folder.
        EXPECT_FALSE(fs::exists(scratch / "out")) << "nothing is written for a faulty project";
    }
}

// The Windows Installer engine names every change statement's package entries by its header,
// so each active one gets one, whichever engine the script chooses and whether or not it
// carries files.
TEST(InstallFiles, every_active_change_statement_gets_a_header) {
    // A payload made by hand, with no build, so assign_command_headers is tested on its own.
    script::Payload p;
    p.product_code = u"{0A1B2C3D-0000-4000-8000-00112233AABB}";
    p.names = {u"Set Variable", u"Advertised Shortcut", u"Install Service", u"Create Folder", u"Write Registry",
               u"Advertised File Type"};
    // Create Folder at index 3 carries the mark C, and the expectations below give it no header;
    // Set Variable at index 0 gets none either.
    p.marks = {u"", u"", u"", u"C", u"", u""};
    // Identifiers differ in their last digit, the statement index; with six statements it stays
    // one digit, so the last group keeps twelve digits.
    for (size_t i = 0; i < p.names.size(); ++i) p.identifiers.push_back(u"{00000000-0000-0000-0000-00000000000" + to_text(int64_t(i)) + u"}");
    assign_command_headers(p);
    const bool expected[] = {false, true, true, false, true, true};
    std::set<std::u16string> headers;
    for (size_t i = 0; i < p.names.size(); ++i) {
        std::u16string header = command_header_of(p, i);
        EXPECT_EQ(!header.empty(), expected[i]) << to_utf8(p.names[i]) << " at " << i;
        if (!header.empty()) {
            // insert returns false in .second for a repeat, so any two statements sharing a header
            // fail here.
            EXPECT_TRUE(headers.insert(header).second) << "repeated: " << to_utf8(header);
        }
    }
}

TEST(InstallFiles, change_statements_with_headers_still_decompile) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    put(scratch / "p/setup.kvproj", "source = main.kvs\n");
    // Two change statements that carry no files, so the setup has headers but no file blocks.
    put(scratch / "p/main.kvs", "Write Registry\n    root: 1\n    key: Software\\A\nCreate Folder\n    folder: C:\\A\n");
    ASSERT_EQ(build(scratch / "p", scratch / "out", scratch / "engine").status, 0);
    // With no base-name in the project, the output is setup.exe, and turning it back into a
    // project must succeed.
    std::ostringstream o, e;
    EXPECT_EQ(run_decompile_command({path_text(scratch / "out/setup.exe"), "-o", path_text(scratch / "back")}, o, e), 0)
        << e.str();
}

// Like build, for the command that writes a project back out of a built setup.
Outcome decompile(const fs::path& exe, const fs::path& out) {
    std::ostringstream o, e;
    int status = run_decompile_command({path_text(exe), "-o", path_text(out)}, o, e);
    return {status, e.str()};
}

// Every regular file below `folder` with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    // Keys are paths relative to folder with forward slashes, so trees under different roots
    // compare equal.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) tree[entry.path().lexically_relative(folder).generic_string()] = contents(entry.path());
    return tree;
}

TEST(InstallFiles, a_decompiled_setup_puts_its_files_back_and_rebuilds_the_same) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    fs::path project = scratch / "project";
    put(project / "setup.kvproj", "title = Files\nbase-name = files\nsource = main.kvs\n");
    put(project / "app/program.exe", "MZ program");
    put(project / "app/lib/deeper/two.dll", "two!");
    put(project / "docs/a.txt", "a");
    put(project / "docs/b.TXT", "bb");
    put(project / "docs/c.md", "not taken");
    put(project / "readme.txt", "read me");
    put(project / "data/own/extra.txt", "the project's own data");
    // A fixed time on a.txt, checked after the round trip at the end.
    fs::last_write_time(project / "docs/a.txt", fs::file_time_type(std::chrono::hours(24 * 365 * 40)));
    // The folder twice (two targets), a mask written with a backslash, a single file.
    put(project / "main.kvs", install("app", "app") + install("./app/") + install("docs\\*.txt") + install("readme.txt"));
    ASSERT_EQ(build(project, scratch / "one", scratch / "engine").status, 0);

    fs::path back = scratch / "back";
    // The project recovered from files.exe is written into back.
    Outcome d = decompile(scratch / "one/files.exe", back);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(contents(back / "app/lib/deeper/two.dll"), "two!");
    EXPECT_EQ(contents(back / "docs/b.TXT"), "bb");
    EXPECT_FALSE(fs::exists(back / "docs/c.md"));  // never carried
    // The project's data folder holds its own files only: the build adds the rest again.
    EXPECT_EQ(tree_of(back / "data").size(), 1u);
    EXPECT_EQ(contents(back / "data/own/extra.txt"), "the project's own data");

    // The recovered project must build to an identical executable and an identical data tree.
    Outcome r = build(back, scratch / "two", scratch / "engine");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(scratch / "two/files.exe"), contents(scratch / "one/files.exe"));
    EXPECT_EQ(tree_of(scratch / "two/data"), tree_of(scratch / "one/data"));
    // A carried file keeps its time through the round trip: the engine's overwrite decisions read it.
    std::string docs = to_utf8(command_header_of(payload_of(scratch / "one/files.exe"), 2));
    EXPECT_EQ(fs::last_write_time(scratch / "two/data" / docs / "a.txt"), fs::last_write_time(project / "docs/a.txt"));
}

TEST(InstallFiles, decompile_refuses_files_it_cannot_put_back) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    put(scratch / "elsewhere/notes.ini", "from elsewhere");
    struct Case { std::string source, spoil, says; };
    const Case cases[] = {
        {path_text(scratch / "elsewhere/notes.ini"), "", "outside the project"},
        {"../elsewhere/notes.ini", "", "outside the project"},
        {"files", "a.txt", "the data folder lacks"},
    };
    for (const Case& c : cases) {
        fs::path project = scratch / "project", out = scratch / "out", back = scratch / "back";
        // All three folders are cleared on each pass because every case builds, spoils and
        // restores into the same places.
        fs::remove_all(project), fs::remove_all(out), fs::remove_all(back);
        put(project / "setup.kvproj", "source = main.kvs\n");
        put(project / "main.kvs", install(c.source));
        put(project / "files/a.txt", "a");
        ASSERT_EQ(build(project, out, scratch / "engine").status, 0) << c.source;
        // In the spoiling case, one carried file is deleted from the data folder after the build,
        // so the setup names a file that is no longer there.
        if (!c.spoil.empty()) {
            std::u16string header = command_header_of(payload_of(out / "setup.exe"), 0);
            fs::remove(out / "data" / to_utf8(header) / c.spoil);
        }
        Outcome d = decompile(out / "setup.exe", back);
        // A source named by an absolute path or through .. lies outside the project and must be
        // refused, as must a data folder missing a carried file.
        EXPECT_EQ(d.status, 1) << c.source;
        EXPECT_NE(d.err.find(c.says), std::string::npos) << c.source << ": " << d.err;
    }
}

}  // namespace
}  // namespace kv::builder
