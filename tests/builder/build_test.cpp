/*
 * Runs the build command, and the command that turns a built setup back into a project, in this
 * process against the hello example and a generated dialog project, then opens what they wrote:
 * the setup executable (engine image plus appended payload), qor.lib and the .res archive. Outcome
 * and the two runner helpers capture the exit status and both streams; make_dialog_project writes
 * the project three tests share. The tests cover byte-identical rebuilds, a round trip from setup
 * to project and back to the same executable, and exit codes: 1 for a project fault named by file
 * and line, 2 for usage, I/O and engine faults.
 */
#include "builder/build_command.h"

#include "archive/operations.h"
#include "base/text.h"
#include "builder/builder_fixture.h"
#include "builder/decompile_command.h"
#include "forms/binary_reader.h"
#include "script/payload.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

namespace kv::builder {
namespace {

using namespace testing;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome build(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = run_build_command(args, out, err);
    return {status, out.str(), err.str()};
}

// Same capture as build(), for the command that writes a project folder back from a built setup.
Outcome decompile(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = run_decompile_command(args, out, err);
    return {status, out.str(), err.str()};
}

// Path to text through path_text, so expected messages quote paths the way the builder prints
// them.
std::string text_of(const fs::path& p) { return path_text(p); }

// A project with a dialog, its rules, a translation, a support file and data to install.
void make_dialog_project(const fs::path& dir) {
    // The support file sits in files/ here but is packed into the .res at its bare name,
    // readme.txt.
    put(dir / "setup.kvproj", "title = Dialogs\nbase-name = dialogs\nsupport = files/readme.txt\nsource = main.kvs\n");
    // The second Display Dialog is commented out, so never-built needs no form and must not make
    // the build fail.
    put(dir / "main.kvs",
        "Display Dialog\n    @tag: welcome\n    dialog: welcome\n    result: CHOICE\n    modal: TRUE\n"
        "// Display Dialog\n    dialog: never-built\n");
    put(dir / "forms/welcome.dfm", contents(source_dir() / "examples/hello/forms/welcome.dfm"));
    // Only welcome gets rules; license gets an empty rules entry from the build, as the resources
    // test checks.
    put(dir / "forms/welcome.rules", "Next.Enabled=TRUE\n");
    put(dir / "forms/license.dfm", contents(source_dir() / "examples/hello/forms/license.dfm"));
    put(dir / "translations/translations.German", "Willkommen\n");
    put(dir / "files/readme.txt", "read me\n");
    put(dir / "data/app/program.txt", "installed\n");
    // The build copies setup.bmp beside the setup as it is; the content is not checked as a
    // picture.
    put(dir / "setup.bmp", "BM not really a picture");
}

TEST(Build, hello_builds_into_a_setup_folder) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    fs::path out = scratch / "out";
    // x64 is asked for explicitly, which the library marker below reflects.
    Outcome r = build({text_of(source_dir() / "examples/hello"), "-o", text_of(out), "--arch", "x64", "--engine-dir",
                   text_of(scratch / "engine")});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string exe = contents(out / "hello.exe");
    auto stub = fake_engine();
    // The first k_fake_image_end bytes of the setup must equal the engine's, so everything after
    // them is the payload.
    EXPECT_EQ(exe.substr(0, k_fake_image_end), std::string(stub.begin(), stub.begin() + k_fake_image_end));
    std::string payload_text = exe.substr(k_fake_image_end);  // the linker's trailing bytes are gone
    auto payload = script::parse_payload(std::vector<uint8_t>(payload_text.begin(), payload_text.end()));
    EXPECT_EQ(payload.product_title, u"Hello");
    EXPECT_EQ(payload.names.back(), u"Terminate with Exit Code");
    // Positions are stored as UTF-16 text that starts with the script file's name.
    EXPECT_EQ(payload.source_positions[0], u"main.kvs*3");
    // The library's image, cut like the engine's, then the engine strings with their German section.
    std::string library = contents(out / "qor.lib");
    ASSERT_GT(library.size(), k_fake_image_end);
    // The byte at k_library_marker tells the architecture: '6' for this x64 build, against '8' for
    // the default architecture in the resources test.
    EXPECT_EQ(library[k_library_marker], '6');
    EXPECT_TRUE(library.substr(k_fake_image_end).starts_with("Please install the common controls update"));
    // Each string section is named on a line of its own between CRLFs.
    EXPECT_NE(library.find("\r\nGerman\r\n"), std::string::npos);
    // The wizard's pages with their rules, the licenses they show, and the translation
    // tables: German from its file, English (the default) from the sources themselves.
    std::vector<std::u16string> stored;
    // Sorted, so archive order does not matter to the comparison.
    for (const auto& entry : archive::list_archive((out / "hello.res").u16string(), {}).entries) stored.push_back(entry.name);
    std::sort(stored.begin(), stored.end());
    // Each .dfm page has its .dfm.qorf rules entry, and the license text comes both plain and in
    // German.
    EXPECT_EQ(stored, (std::vector<std::u16string>{
                          u"Hello.mtx", u"components.dfm", u"components.dfm.qorf", u"finish.dfm", u"finish.dfm.qorf",
                          u"folder.dfm", u"folder.dfm.qorf", u"installing.dfm", u"installing.dfm.qorf", u"license.German.txt",
                          u"license.dfm", u"license.dfm.qorf", u"license.txt", u"ready.dfm", u"ready.dfm.qorf",
                          u"translations.English", u"translations.German", u"translations.Map", u"translations.Original",
                          u"welcome.dfm", u"welcome.dfm.qorf"}));
}

// Two builds into different folders must give byte-equal setup and resources, which a build time
// or an output path written into either file would break.
TEST(Build, an_unchanged_project_builds_identical_bytes) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    make_dialog_project(scratch / "project");
    // Indexed by build, then 0 for the executable and 1 for the resources.
    std::string outputs[2][2];
    for (int i = 0; i < 2; ++i) {
        fs::path out = scratch / ("out" + std::to_string(i));
        Outcome r = build({text_of(scratch / "project"), "-o", text_of(out), "--engine-dir", text_of(scratch / "engine")});
        ASSERT_EQ(r.status, 0) << r.err;
        outputs[i][0] = contents(out / "dialogs.exe");
        outputs[i][1] = contents(out / "dialogs.res");
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
}

TEST(Build, resources_hold_binary_forms_rules_translations_and_support_files) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    make_dialog_project(scratch / "project");
    fs::path out = scratch / "out";
    ASSERT_EQ(build({text_of(scratch / "project"), "-o", text_of(out), "--engine-dir", text_of(scratch / "engine")}).status, 0);
    archive::ExtractOptions options;
    options.destination = (scratch / "unpacked").u16string();
    archive::extract_archive((out / "dialogs.res").u16string(), options);
    auto form = read_file(scratch / "unpacked/welcome.dfm");
    // The form from the sources is stored in binary form, and the binary reader must accept it.
    EXPECT_TRUE(forms::is_binary_form(form));
    EXPECT_TRUE(forms::read_binary_form(form));
    EXPECT_EQ(contents(scratch / "unpacked/welcome.dfm.qorf"), "Next.Enabled=TRUE\n");
    EXPECT_EQ(contents(scratch / "unpacked/license.dfm.qorf"), "");  // the engine refuses a dialog without one
    EXPECT_EQ(contents(scratch / "unpacked/translations.German"), "Willkommen\n");
    EXPECT_EQ(contents(scratch / "unpacked/readme.txt"), "read me\n");
    // Data to install goes to the data folder beside the setup, not into the .res.
    EXPECT_EQ(contents(out / "data/app/program.txt"), "installed\n");
    EXPECT_EQ(contents(out / "setup.bmp"), "BM not really a picture");
    // No --arch given.
    EXPECT_EQ(contents(out / "qor.lib")[k_library_marker], '8');  // the shipped architecture by default

}

TEST(Build, decompiled_setup_builds_the_same_executable) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    // The source format does not carry the file lists of "Install Files" yet: hello makes the
    // round trip without its one.
    fs::copy(source_dir() / "examples/hello", scratch / "hello", fs::copy_options::recursive);
    // The ASSERT makes sure the exact text is there before erase, which would throw on npos.
    std::string wizard = contents(scratch / "hello/wizard.kvs");
    const std::string install = "Install Files\n    source: files\n    target: $TARGETDIR$\n";
    ASSERT_NE(wizard.find(install), std::string::npos);
    put(scratch / "hello/wizard.kvs", wizard.erase(wizard.find(install), install.size()));
    // Hello first, then the dialog project, which is only written when its turn comes.
    for (fs::path project : {scratch / "hello", scratch / "dialogs"}) {
        if (project == scratch / "dialogs") make_dialog_project(project);
        fs::path first = scratch / "first", second = scratch / "second", recovered = scratch / "recovered";
        // The comma operator runs all three removals, so each round starts with empty folders.
        fs::remove_all(first), fs::remove_all(second), fs::remove_all(recovered);
        Outcome r = build({text_of(project), "-o", text_of(first), "--engine-dir", text_of(scratch / "engine")});
        ASSERT_EQ(r.status, 0) << r.err;
        // The single .exe of the first output is found by extension, since hello and dialogs name
        // their setups differently.
        fs::path exe = *std::find_if(fs::directory_iterator(first), fs::directory_iterator(), [](auto& e) {
            return e.path().extension() == ".exe";
        });
        Outcome d = decompile({text_of(exe), "-o", text_of(recovered)});
        ASSERT_EQ(d.status, 0) << d.err;
        r = build({text_of(recovered), "-o", text_of(second), "--engine-dir", text_of(scratch / "engine")});
        ASSERT_EQ(r.status, 0) << r.err;
        // Compared under the first setup's file name, so the recovered project must also bring
        // back the base name.
        EXPECT_EQ(contents(second / exe.filename()), contents(exe)) << text_of(project);
    }
    // The last round was the dialog project: its resources came back into their folders.
    fs::path recovered = scratch / "recovered";
    EXPECT_EQ(contents(recovered / "forms/welcome.rules"), "Next.Enabled=TRUE\n");
    EXPECT_FALSE(fs::exists(recovered / "forms/license.rules"));  // the empty one the build added
    // Forms come back as text, which starts with "object ".
    EXPECT_TRUE(contents(recovered / "forms/license.dfm").starts_with("object "));
    EXPECT_EQ(contents(recovered / "translations/translations.German"), "Willkommen\n");
    // The support file comes back under support/, not under files/ where the project had it.
    EXPECT_EQ(contents(recovered / "support/readme.txt"), "read me\n");
    EXPECT_EQ(contents(recovered / "data/app/program.txt"), "installed\n");
}

// Each case starts from a project that builds and then overwrites or adds one file with a fault;
// the message must hold the project path joined to the expected text, and no output folder may
// appear.
TEST(Build, project_faults_exit_1_naming_file_and_line) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    struct Case { std::string file, text, says; };
    const Case cases[] = {
        {"main.kvs", "Display Dialog\n    dialog: missing\n", "main.kvs:1: dialog 'missing' has no form (expected forms/missing.dfm)"},
        {"main.kvs", "Set Variable\n    variable: A\nIf\n    variable: A\n", "main.kvs:3: Insufficient END statements"},
        {"main.kvs", "Set Varable\n", "main.kvs:1: unknown statement 'Set Varable' (did you mean 'Set Variable'?)"},
        {"forms/bad.dfm", "object Bad: TForm\n  Left = \nend\n", "forms/bad.dfm:4: column 1:"},
        {"setup.kvproj", "source = main.kvs\nsupport = nowhere.txt\n", "setup.kvproj:2: support file 'nowhere.txt' does not exist"},
        {"setup.kvproj", "source = main.kvs\nsource = gone.kvs\n", "setup.kvproj:2: source file 'gone.kvs' does not exist"},
    };
    for (const auto& c : cases) {
        fs::path project = scratch / "project";
        fs::remove_all(project);
        put(project / "setup.kvproj", "source = main.kvs\n");
        put(project / "main.kvs", "Terminate Install\n");
        // c.file may be setup.kvproj or main.kvs itself, replacing the good one written just
        // before.
        put(project / c.file, c.text);
        fs::path out = scratch / "out";
        Outcome r = build({text_of(project), "-o", text_of(out), "--engine-dir", text_of(scratch / "engine")});
        EXPECT_EQ(r.status, 1) << c.text << r.err;
        // project / c.says turns, for example, "main.kvs:1: ..." into the full path of main.kvs
        // followed by ":1: ...".
        EXPECT_NE(r.err.find(text_of(project / c.says)), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << "nothing is written for a faulty project";
    }
}

TEST(Build, a_rules_line_that_is_no_rule_names_its_line) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    fs::path project = scratch / "project";
    put(project / "setup.kvproj", "source = main.kvs\n");
    put(project / "main.kvs", "Display Dialog\n    dialog: welcome\n    result: R\n    modal: TRUE\n");
    put(project / "forms/welcome.dfm", contents(source_dir() / "examples/hello/forms/welcome.dfm"));
    put(project / "forms/welcome.rules",
        "# Next follows the check box\nIF (Accept.Checked = True)  THEN  Next.Enabled := True;\nIF (Accept.Checked = True) Next.Enabled := False;\n");
    Outcome r = build({text_of(project), "-o", text_of(scratch / "out"), "--engine-dir", text_of(scratch / "engine")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(text_of(project / "forms/welcome.rules") + ":3: not a rule"), std::string::npos) << r.err;
}

TEST(Build, usage_and_io_faults_exit_2) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");
    put(scratch / "p/setup.kvproj", "source = main.kvs\n");
    put(scratch / "p/main.kvs", "Terminate Install\n");
    std::string project = text_of(scratch / "p");
    make_engine_dir(scratch / "bad-library");
    // Only the x86 library is replaced, and the build that uses this folder gives no --arch.
    put(scratch / "bad-library/x86/qor.lib", "not a library");
    struct Case { std::vector<std::string> args; std::string says; };
    const Case cases[] = {
        {{project}, "no output folder"},
        {{"-o", "x"}, "no project named"},
        {{project, "-o", "x", "--arch", "arm"}, "--arch is x64 or x86"},
        {{project, "-o", "x", "--engine-dir"}, "needs a value"},
        {{project, "-o", text_of(scratch / "out"), "--engine-dir", text_of(scratch / "no-engine")}, "korvane.exe"},
        {{project, "-o", text_of(scratch / "out2"), "--engine-dir", text_of(scratch / "bad-library")},
         "archive library"},
        {{text_of(scratch / "none"), "-o", "x", "--engine-dir", "e"}, "no project file"},
        {{project, "-o", project, "--engine-dir", text_of(scratch / "engine")}, "must not be the project folder"},
    };
    // Each case must exit with 2 and say the given text; none of them writes a setup.
    for (const auto& c : cases) {
        Outcome r = build(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    put(scratch / "bad-engine/x86/korvane.exe", "not a program");
    // An engine file that exists but holds no program image is reported as such.
    Outcome r = build({project, "-o", text_of(scratch / "out"), "--engine-dir", text_of(scratch / "bad-engine")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a usable program image"), std::string::npos) << r.err;
}

TEST(Build, faults_of_the_setups_icon_and_version_name_their_cause) {
    ScratchFolder scratch;
    make_engine_dir(scratch / "engine");  // an engine without resources
    put(scratch / "p/main.kvs", "Terminate Install\n");
    // A file named .ico whose content the build must reject as no icon file.
    put(scratch / "p/cursor.ico", std::string("\0\0\2\0\1\0", 6));
    struct Case { std::string project; int status; std::string says; };
    const Case cases[] = {
        {"source = main.kvs\nicon = app.ico\n", 1, "setup.kvproj:2: icon file 'app.ico' does not exist"},
        {"source = main.kvs\nicon = cursor.ico\n", 1, "setup.kvproj:2: icon 'cursor.ico': not an icon file"},
        {"source = main.kvs\ncopyright = (c) Us\n", 2, "cannot take the setup's icon and version information: the image has no resource section"},
    };
    for (const auto& c : cases) {
        put(scratch / "p/setup.kvproj", c.project);
        Outcome r = build({text_of(scratch / "p"), "-o", text_of(scratch / "out"), "--engine-dir", text_of(scratch / "engine")});
        EXPECT_EQ(r.status, c.status) << c.project << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Neither kind of fault may leave an output folder behind.
        EXPECT_FALSE(fs::exists(scratch / "out")) << c.project << ": nothing written";
    }
}

// An engine image with nothing appended carries no payload, status 2; a call without -o also gives
// 2.
TEST(Decompile, faults) {
    ScratchFolder scratch;
    auto engine = fake_engine();
    // Cut at k_fake_image_end, keeping the engine image and nothing after it.
    engine.resize(k_fake_image_end);
    put(scratch / "empty.exe", std::string(engine.begin(), engine.end()));
    Outcome r = decompile({text_of(scratch / "empty.exe"), "-o", text_of(scratch / "out")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("carries no payload"), std::string::npos) << r.err;
    EXPECT_EQ(decompile({text_of(scratch / "empty.exe")}).status, 2);
}

}  // namespace
}  // namespace kv::builder
