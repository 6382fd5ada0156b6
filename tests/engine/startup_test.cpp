/*
 * Runs `run_engine` against an in-memory `FakePlatform`. The setup program is a small PE image
 * with the script payload appended after its last section, and "setup.res" beside it is the
 * resource archive. The tests read the exit code, the error boxes, the folders made and removed in
 * the temp folder, and the preparation windows' steps. `EngineRun::with_setup` must come before
 * `run`, and extra files such as "qor.lib" or "setup.msi" are placed between the two calls.
 */
#include "engine/startup.h"

#include "base/numbers.h"
#include "base/text.h"
#include "engine/language/language_strings.h"
#include "script/payload.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "script/recording_host.h"
#include "script/script_fixture.h"

namespace kv::engine {
namespace {

// Files and folders in memory; archives "extract" by copying the names they list.
class FakePlatform : public Platform {
public:
    // Does nothing, so shell integration leaves no trace.
    void integrate_with_shell(std::u16string_view) override {}
    std::u16string temp_folder() override { return u"C:\\temp\\"; }
    // Returns false when the folder is already present, as the fake's record of existing folders
    // shows.
    bool create_folder(std::u16string_view path) override { return folders.insert(std::u16string(path)).second; }
    // Accepts the path with or without its trailing backslash, since folders are stored without
    // it.
    bool folder_exists(std::u16string_view path) override {
        std::u16string p(path);
        if (p.ends_with(u'\\')) p.pop_back();
        return folders.count(p) > 0;
    }
    bool file_exists(std::u16string_view path) override { return files.count(std::u16string(path)) > 0; }
    std::vector<uint8_t> read_file(std::u16string_view path) override {
        auto found = files.find(std::u16string(path));
        if (found == files.end()) throw std::runtime_error("cannot open '" + to_utf8(path) + "'");
        return found->second;
    }
    void write_file(std::u16string_view path, std::span<const uint8_t> bytes) override {
        files[std::u16string(path)].assign(bytes.begin(), bytes.end());
        written.insert(std::u16string(path));
    }
    void delete_file(std::u16string_view path) override { files.erase(std::u16string(path)); }
    // Returns the names relative to `folder`, for every file whose full path starts with `folder`
    // + `prefix`.
    std::vector<std::u16string> list_files(std::u16string_view folder, std::u16string_view prefix) override {
        std::vector<std::u16string> names;
        for (const auto& [path, bytes] : files)
            if (path.starts_with(std::u16string(folder) + std::u16string(prefix))) names.push_back(path.substr(folder.size()));
        return names;
    }
    void copy_file(std::u16string_view from, std::u16string_view to) override { files[std::u16string(to)] = read_file(from); }
    // `passes` is ignored. The path is recorded without its trailing backslash, so tests can
    // compare against "C:\temp\qor3".
    void delete_folder_tree(std::u16string_view path, int passes) override {
        std::u16string p(path);
        if (p.ends_with(u'\\')) p.pop_back();
        folders.erase(p);
        deleted_folders.push_back(p);
    }
    // Writes nothing into `folder`. An empty result means success, and only an archive whose bytes
    // are exactly "ok" succeeds.
    std::u16string extract_archive(std::u16string_view archive, std::u16string_view folder) override {
        return read_file(archive) == std::vector<uint8_t>{'o', 'k'} ? u"" : u"damaged";
    }
    // Recorded as "caption: text", the form the message tests compare against.
    void show_error(std::u16string_view caption, std::u16string_view text) override {
        errors.push_back(std::u16string(caption) + u": " + std::u16string(text));
    }

    // Returns an empty string, and the steps are recorded in the order the engine calls them.
    std::u16string show_preparation(std::u16string_view engine_folder, std::u16string_view support_folder) override {
        preparation.push_back(u"show " + std::u16string(engine_folder) + u" " + std::u16string(support_folder));
        return {};
    }
    void load_dialog(size_t statement_index, std::u16string_view) override {
        preparation.push_back(u"load " + to_text(static_cast<int64_t>(statement_index)));
    }
    void count_dialogs(size_t loaded, size_t total) override {
        preparation.push_back(to_text(static_cast<int64_t>(loaded)) + u"/" + to_text(static_cast<int64_t>(total)));
    }
    void close_preparation() override {
        // Adds "close" only once when it is called several times in a row, so the expected step
        // lists end in a single "close".
        if (preparation.empty() || preparation.back() != u"close") preparation.push_back(u"close");
    }

    std::map<std::u16string, std::vector<uint8_t>> files;
    std::set<std::u16string> folders, written;
    std::vector<std::u16string> preparation;  // the preparation windows' steps
    std::vector<std::u16string> deleted_folders, errors;
};

// A minimal image whose one section ends at 0x200, so that anything after it is the payload.
std::vector<uint8_t> engine_image() {
    // Fixed at 0x200 bytes, so the payload or language strings appended later start right where
    // the one section ends.
    std::vector<uint8_t> image(0x200, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // `e_lfanew`, placing the "PE" signature at 0x80. The file header follows at 0x84.
    image[60] = 0x80;
    image[0x80] = 'P';
    image[0x81] = 'E';
    image[0x84 + 2] = 1;     // one section
    image[0x84 + 16] = 240;  // optional header size of a 64-bit image
    // The section table follows the 20-byte file header and the 240-byte optional header: 0x84 +
    // 20 + 240 = 0x188.
    uint32_t section = 0x84 + 20 + 240;
    // `SizeOfRawData` sits at offset 16, so 0x01 in its second byte makes 0x100.
    image[section + 17] = 0x01;  // raw size 0x100
    // `PointerToRawData` sits at offset 20, and 0x100 + 0x100 = 0x200 is the end of the image.
    image[section + 21] = 0x01;  // raw offset 0x100
    return image;
}

struct EngineRun {
    FakePlatform platform;
    script::testing::RecordingHost host;
    TraceLog trace;
    script::StatementHandlers handlers;
    // -1 until `run` is called, so a test that forgets `run` cannot pass by chance.
    int exit_code = -1;
    language::UserLanguage user;

    // A null script appends no payload, and an empty resource leaves "setup.res" out.
    // `offer_language` turns on the payload's language offer for the preselected-language test.
    void with_setup(const script::testing::ScriptFixture* script, std::string_view resource = "ok", bool offer_language = false) {
        auto image = engine_image();
        if (script) {
            script::Payload fields = script->payload();
            if (offer_language) fields.offer_language_line = u"TRUE";
            std::string payload = script::write_payload(fields);
            image.insert(image.end(), payload.begin(), payload.end());
        }
        platform.files[u"C:\\media\\setup.exe"] = image;
        if (!resource.empty()) platform.files[u"C:\\media\\setup.res"] = {resource.begin(), resource.end()};
    }
    // The default "/s" makes the run silent.
    void run(std::u16string command_line = u"setup.exe /s") {
        // The engine starts from "C:\media\setup.exe" and gets the user's language from `user`.
        exit_code = run_engine({u"C:\\media\\setup.exe", command_line, {}, user}, {platform, host, trace, handlers});
    }
};

// Each failure has its own code: no payload, no resource archive, a damaged one, and a script that
// does not compile. A silent run must still show no box and remove the support folder and
// "qor.tmp".
TEST(Startup, exit_codes) {
    script::testing::ScriptFixture ok_script;
    ok_script.add(u"Terminate with Exit Code", {u"7"});
    script::testing::ScriptFixture bad_script;
    // An `End` with no block to close.
    bad_script.add(u"End");
    struct Case { const char* what; const script::testing::ScriptFixture* script; std::string_view resource; int exit_code; };
    const Case cases[] = {
        {"script sets the code", &ok_script, "ok", 7},
        {"nothing appended", nullptr, "ok", 13},
        {"resource archive missing", &ok_script, "", 14},
        {"resource archive damaged", &ok_script, "xx", 15},
        {"script does not compile", &bad_script, "ok", 314},
    };
    for (auto const& c : cases) {
        EngineRun run;
        run.with_setup(c.script, c.resource);
        run.run();
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
        EXPECT_TRUE(run.platform.errors.empty()) << c.what;  // silent: no message boxes
        EXPECT_TRUE(run.platform.folders.empty()) << c.what;  // the support folder is gone
        EXPECT_FALSE(run.platform.file_exists(u"C:\\temp\\qor.tmp")) << c.what;
    }
}

// Without "/s" the same failures raise one message box each, with caption and text.
TEST(Startup, messages_when_not_silent) {
    struct Case { std::string_view resource; bool payload; std::u16string message; };
    script::testing::ScriptFixture script;
    script.add(u"Comment");
    const Case cases[] = {
        {"ok", false, u"Korvane Wizard: For internal use only"},
        {"", true, u"Korvane Wizard: Setup resource not found"},
        {"xx", true, u"Korvane Wizard: Setup resource decompression failure"},
    };
    for (auto const& c : cases) {
        EngineRun run;
        run.with_setup(c.payload ? &script : nullptr, c.resource);
        run.run(u"setup.exe");
        EXPECT_EQ(run.platform.errors, std::vector<std::u16string>{c.message});
    }
}

TEST(Startup, support_folder_takes_the_first_free_number) {
    script::testing::ScriptFixture script;
    script.add(u"Set Variable", {u"WHERE", u"$SUPPORTDIR$"});
    script.add(u"Terminate with Exit Code", {u"0"});
    EngineRun run;
    // Two support folders already exist, so the engine must skip to "qor3".
    run.platform.folders = {u"C:\\temp\\qor1", u"C:\\temp\\qor2"};  // two engines already run
    run.with_setup(&script);
    run.run();
    // Only the folder this run made is removed; the older ones stay.
    EXPECT_EQ(run.platform.deleted_folders, std::vector<std::u16string>{u"C:\\temp\\qor3"});
    EXPECT_TRUE(run.platform.folders.count(u"C:\\temp\\qor1"));
}

// An .msi beside the engine is copied into the support folder. No .msp exists there, so none may
// appear in the copy.
TEST(Startup, msi_and_msp_beside_the_engine_are_copied) {
    script::testing::ScriptFixture script;
    script.add(u"Comment");
    EngineRun run;
    run.with_setup(&script);
    run.platform.files[u"C:\\media\\setup.msi"] = {'m'};
    run.run();
    EXPECT_TRUE(run.platform.file_exists(u"C:\\temp\\qor1\\setup.msi"));
    EXPECT_FALSE(run.platform.file_exists(u"C:\\temp\\qor1\\setup.msp"));
}

TEST(Startup, component_statements_run_in_the_engine) {
    script::testing::ScriptFixture script;
    script.add(u"Define Component", {u"Docs", u"TRUE", u"Documentation"});
    script.add(u"Get Component State", {u"Docs", u"DOCS_STATE"});
    // A component the script never defines, which must still answer.
    script.add(u"Get Component State", {u"ZELK-PREDEF-COMPONENT", u"PREDEFINED"});
    script.add(u"Set Variable", {u"CODE", u"1"});
    // The exit code becomes 5 only when both nested `If` checks hold; otherwise it stays 1.
    script.add(u"If", {u"DOCS_STATE", u"0", u"TRUE"});
    script.add(u"If", {u"PREDEFINED", u"0", u"TRUE"});
    script.add(u"Set Variable", {u"CODE", u"5"});
    script.add(u"End");
    script.add(u"End");
    script.add(u"Terminate with Exit Code", {u"$CODE$"});
    EngineRun run;
    run.with_setup(&script);
    run.run();
    EXPECT_EQ(run.exit_code, 5);
}

TEST(Startup, language_strings_after_the_library_are_copied_out_and_removed) {
    script::testing::ScriptFixture script;
    script.add(u"Comment");
    EngineRun run;
    run.with_setup(&script);
    auto library = engine_image();
    // Anything after the library's image counts as its language strings. Here that is a bare
    // "[English]" section.
    for (char c : std::string_view("[English]\r\n")) library.push_back(static_cast<uint8_t>(c));
    run.platform.files[u"C:\\media\\qor.lib"] = library;
    run.run();
    EXPECT_EQ(run.exit_code, 0);
    // `lang.loc` must have been written and then deleted by the end of the run.
    EXPECT_FALSE(run.platform.file_exists(u"C:\\temp\\lang.loc"));
    EXPECT_TRUE(run.platform.written.count(u"C:\\temp\\lang.loc"));
}

TEST(Startup, preparation_windows_count_the_dialogs_unless_silent_or_updating) {
    script::testing::ScriptFixture script;
    // `Terminate` comes first, yet the two dialogs at statement indices 1 and 2 are still loaded
    // during preparation.
    script.add(u"Terminate with Exit Code", {u"0"})
        .add(u"Display Dialog", {u"welcome", u"", u"TRUE"})
        .add(u"Display Dialog", {u"folder", u"", u"TRUE"});
    // Counts go 1/2 and 2/2, then a final 3/2 after the last load. Only a run that is neither
    // silent nor updating adds the leading "show" step, with the engine and support folders.
    const std::vector<std::u16string> shown{u"show C:\\media\\ C:\\temp\\qor1\\", u"1/2", u"load 1", u"2/2", u"load 2", u"3/2", u"close"};
    const std::vector<std::u16string> hidden{u"1/2", u"load 1", u"2/2", u"load 2", u"3/2", u"close"};
    struct Case { std::u16string command_line; const std::vector<std::u16string>* steps; };
    const Case cases[] = {
        {u"setup.exe", &shown},
        {u"setup.exe /s", &hidden},
        {u"setup.exe /update", &hidden},
        {u"setup.exe -updatesetup", &hidden},
    };
    for (auto const& c : cases) {
        EngineRun run;
        run.with_setup(&script);
        run.run(c.command_line);
        EXPECT_EQ(run.exit_code, 0) << to_utf8(c.command_line);
        EXPECT_EQ(run.platform.preparation, *c.steps) << to_utf8(c.command_line);
    }
}

// With no payload the run fails after showing the windows; they must still be closed.
TEST(Startup, preparation_windows_close_when_the_start_fails) {
    EngineRun run;
    run.with_setup(nullptr);
    run.run(u"setup.exe");
    EXPECT_EQ(run.platform.preparation, (std::vector<std::u16string>{u"show C:\\media\\ C:\\temp\\qor1\\", u"close"}));
}

TEST(Startup, engine_strings_of_the_users_language_from_the_library) {
    script::testing::ScriptFixture script;
    script.add(u"Comment");
    EngineRun run;
    // The language is matched by its name, not its number.
    run.user = {2055, u"German"};  // German (Switzerland) is named German
    // An empty resource leaves the archive missing, which forces a message box whose text depends
    // on the language.
    run.with_setup(&script, "");
    auto library = engine_image();
    // Writes the engine's strings in every shipped translation after the library's image.
    std::string strings = language::write_language_strings_file(language::EngineStrings(), language::shipped_translations());
    library.insert(library.end(), strings.begin(), strings.end());
    run.platform.files[u"C:\\media\\qor.lib"] = library;
    run.run(u"setup.exe");
    // Caption and text both come from the German strings.
    EXPECT_EQ(run.platform.errors, std::vector<std::u16string>{u"Korvane-Assistent: Setup-Ressource nicht gefunden"});
}

TEST(Startup, a_silent_run_takes_the_preselected_language) {
    script::testing::ScriptFixture script;
    script.add(u"Set Variable", {u"CODE", u"1"});
    script.add(u"If", {u"LANGUAGE", u"0", u"German"});
    script.add(u"Set Variable", {u"CODE", u"7"});
    script.add(u"End");
    script.add(u"Terminate with Exit Code", {u"$CODE$"});
    EngineRun run;
    run.user = {1031, u"German"};
    // Language offer on, with "/s" below: the silent run cannot ask, so the preselected language
    // must be used.
    run.with_setup(&script, "ok", true);
    for (auto name : {u"Test Product.mtx", u"translations.Map", u"translations.Original", u"translations.English",
                      u"translations.German"})
        run.platform.files[u"C:\\temp\\qor1\\" + std::u16string(name)] = {};
    run.run(u"setup.exe /s");
    // 7 only when `LANGUAGE` equals German.
    EXPECT_EQ(run.exit_code, 7);
}

TEST(Startup, base_name_and_folder) {
    // Only the last extension goes; the dots in "My.Setup" and in the folder "a.b" stay.
    EXPECT_EQ(base_name_of(u"C:\\a.b\\My.Setup.exe"), u"My.Setup");
    // The folder keeps its trailing backslash.
    EXPECT_EQ(folder_of(u"C:\\a.b\\My.Setup.exe"), u"C:\\a.b\\");
    EXPECT_EQ(base_name_of(u"setup"), u"setup");
}

}  // namespace
}  // namespace kv::engine
