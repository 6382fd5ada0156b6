/*
 * Exercises writing and reading the component state file. SaveComponentStates writes a store's
 * names, states, deleted, hidden and fixed lists and sizes, then a settings block of four leading
 * lines followed by variable name and value pairs. LoadComponentStates or load_installed_selection
 * read such a file back in Replace, ReplaceWithoutSizes or Merge mode. Engine gathers the store,
 * variables, remembered variable names and bitness that context() hands to those calls, and loads
 * change those members directly. k_installed_file is both the exact expected output of a full save
 * after install_run and the input most load tests read.
 */
#include "changes/component_state_file.h"

#include "base/text.h"
#include "memory_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv::changes {
namespace {

using testing::MemoryFiles;

// The store, variables and engine state a state file reads from and writes to.
struct Engine {
    // Every Engine starts with NATIVE_ENGINE set, which is why each saved file ends with that
    // pair.
    Engine() { vars.set(u"NATIVE_ENGINE", u"TRUE", u"Initialization"); }
    // The tests read e.store, e.persisted and e.bitness after a load, so loads must reach these
    // members through the returned context.
    ComponentStateContext context() { return {store, vars, persisted, bitness}; }
    std::string get(std::u16string_view name) const { return to_utf8(vars.get(name)); }

    TComponentStore store;
    script::TVariableManager variable_store;
    // vars is built from variable_store, which works only because variable_store is declared, and
    // therefore constructed, before it.
    script::Variables vars{variable_store};
    Lines persisted;
    // Win32 is the default and is what a save writes when nothing changed it, as the
    // variables-only save shows.
    std::u16string bitness = u"Win32";
};

// The run of a first installation: two features, one deleted, one hidden, one fixed.
void install_run(Engine& e) {
    // The list alternates names and sizes: APP is 1000 and DOCS is 30. These reappear in the sizes
    // section.
    e.store.start_fresh({u"APP", u"1000", u"DOCS", u"30"});
    e.store.DefineComponent(u"App", u"The program", true);
    e.store.DefineComponent(u"Docs", u"Manuals", false);
    // Old is defined and then deleted, so it stays among the names and also lands in the deleted
    // section.
    e.store.DefineComponent(u"Old", u"", true);
    e.store.delete_component(u"Old");
    e.store.set_visible(u"Docs", false);
    e.store.set_choice_allowed(u"App", false);
    e.vars.set(u"TARGETDIR", u"C:\\Program Files\\App\\", u"Test");
    e.vars.set(u"ALLUSERS", u"TRUE", u"Test");
    e.vars.set(u"STARTMENU", u"App", u"Test");
    e.vars.set(u"SERIAL", u"AB-12", u"Test");
    // The line break inside NOTES has to be written as $NEWLINE$ to keep the value on one line.
    e.vars.set(u"NOTES", u"one\r\ntwo", u"Test");
    // Only these names are saved among the variable pairs, ahead of the bitness pair.
    e.persisted = {u"SERIAL", u"NOTES"};
    e.bitness = u"x64";
}

// Sections end with a $ line and come in this order: names, states, deleted, hidden, fixed, then
// name and size pairs. The predefined entry and Old get size 0, while App and Docs use the APP and
// DOCS sizes. Settings follow: TARGETDIR, ALLUSERS, STARTMENU and the data source passed to the
// save. Then come pairs for remembered variables, the bitness under ZELK64WOW, OVERRIDECACHE and
// NATIVE_ENGINE.
constexpr std::string_view k_installed_file =
    "ZELK-PREDEF-COMPONENT\r\nApp\r\nDocs\r\nOld\r\n$\r\n"
    "TRUE\r\nTRUE\r\nFALSE\r\nTRUE\r\n$\r\n"
    "Old\r\n$\r\n"
    "Docs\r\n$\r\n"
    "App\r\n$\r\n"
    "APP\r\n1000\r\nDOCS\r\n30\r\nZELK-PREDEF-COMPONENT\r\n0\r\nOld\r\n0\r\n$\r\n"
    "C:\\Program Files\\App\\\r\nTRUE\r\nApp\r\n\\\\server\\data\r\n"
    "SERIAL\r\nAB-12\r\nNOTES\r\none$NEWLINE$two\r\n"
    "ZELK64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nTRUE\r\n";

TEST(ComponentStateFile, full_save_writes_every_section) {
    Engine e;
    install_run(e);
    MemoryFiles files;
    StateFileResult result =
        SaveComponentStates(u"C:\\cache\\setup.dat", SaveMode::Full, e.context(), files, u"\\\\server\\data");
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(files.at(u"C:\\cache\\setup.dat"), k_installed_file);
    EXPECT_EQ(files.count(), 1u) << "the temporary file is gone";
}

TEST(ComponentStateFile, failed_full_save_keeps_the_old_file) {
    Engine e;
    install_run(e);
    MemoryFiles files;
    files.write(u"C:\\cache\\setup.dat", "old");
    // The save must throw StateFileError and still leave the old text in place.
    files.fail_writes = true;
    EXPECT_THROW(SaveComponentStates(u"C:\\cache\\setup.dat", SaveMode::Full, e.context(), files), StateFileError);
    EXPECT_EQ(files.at(u"C:\\cache\\setup.dat"), "old");
}

TEST(ComponentStateFile, entries_that_no_line_can_carry_are_refused) {
    // A name of $ would read back as a section end, and a line break would split it. Each is
    // refused with StateFileError before any file, temporary or final, is left behind.
    for (std::u16string name : {u"$", u"A\r\nB", u"A\nB"}) {
        Engine e;
        e.store.DefineComponent(name, u"", true);
        MemoryFiles files;
        EXPECT_THROW(SaveComponentStates(u"s.dat", SaveMode::Full, e.context(), files), StateFileError)
            << to_utf8(name);
        EXPECT_EQ(files.count(), 0u);
    }
}

TEST(ComponentStateFile, replace_load_restores_the_installed_run) {
    MemoryFiles files;
    files.write(u"C:\\cache\\setup.dat", std::string(k_installed_file));
    Engine e;
    // The running store already holds one entry, so the file's four names are appended after it,
    // giving five.
    e.store.start_fresh({u"APP", u"1000", u"DOCS", u"30"});
    StateFileResult result = load_installed_selection(u"C:\\cache\\setup.dat", e.context(), files);

    ASSERT_EQ(result.outcome, Outcome::Done) << result.error;
    EXPECT_EQ(to_utf8(result.data_source), "\\\\server\\data");
    EXPECT_EQ(e.store.names().size(), 5u) << "appended after the predefined component";
    EXPECT_FALSE(e.store.GetComponentState(u"Docs"));
    EXPECT_TRUE(e.store.is_deleted(u"Old"));
    EXPECT_TRUE(e.store.is_hidden(u"Docs"));
    EXPECT_TRUE(e.store.is_fixed(u"App"));
    // Only App counts toward the baseline, so the 1000 from the sizes section is the whole total.
    EXPECT_EQ(e.store.installed_baseline(), 1000) << "App only: Docs unselected, Old deleted";
    EXPECT_EQ(e.store.GetRequiredSpace(), 0);

    EXPECT_EQ(e.get(u"TARGETDIR"), "C:\\Program Files\\App\\");
    EXPECT_EQ(e.get(u"ALLUSERS"), "TRUE");
    EXPECT_EQ(e.get(u"STARTMENU"), "App");
    EXPECT_EQ(e.get(u"SERIAL"), "AB-12");
    // The $NEWLINE$ marker is kept as written and not turned back into a line break.
    EXPECT_EQ(e.get(u"NOTES"), "one$NEWLINE$two");
    // OVERRIDECACHE is created even though its saved value is empty.
    EXPECT_EQ(e.get(u"OVERRIDECACHE"), "");
    EXPECT_TRUE(e.vars.exists(u"OVERRIDECACHE"));
    // The bitness pair from the file overrides the default Win32.
    EXPECT_EQ(to_utf8(e.bitness), "x64");
    EXPECT_EQ(e.persisted, (Lines{u"SERIAL", u"NOTES"})) << "the pairs after the bitness mode are not remembered";
}

TEST(ComponentStateFile, saved_and_loaded_again_gives_the_same_file) {
    MemoryFiles files;
    files.write(u"a.dat", std::string(k_installed_file));
    Engine e;
    // Loading into a fresh Engine without start_fresh and saving again must reproduce the file
    // byte for byte.
    ASSERT_EQ(LoadComponentStates(u"a.dat", LoadMode::Replace, e.context(), files).outcome, Outcome::Done);
    SaveComponentStates(u"b.dat", SaveMode::Full, e.context(), files, u"\\\\server\\data");
    EXPECT_EQ(files.at(u"b.dat"), k_installed_file);
}

TEST(ComponentStateFile, replace_without_sizes_keeps_the_running_setups_sizes) {
    MemoryFiles files;
    files.write(u"old.dat", std::string(k_installed_file));
    Engine e;
    // The running setup sizes App at 4000, not at the file's 1000.
    e.store.start_fresh({u"APP", u"4000"});
    Lines before = e.store.sizes();
    StateFileResult result = LoadComponentStates(u"old.dat", LoadMode::ReplaceWithoutSizes, e.context(), files);
    ASSERT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(e.store.sizes(), before);
    // installed_size comes from the running sizes: App alone is selected and not deleted, giving
    // 4000.
    EXPECT_EQ(result.installed_size, 4000);
}

TEST(ComponentStateFile, merge_takes_states_by_name_and_replaces_the_marks) {
    MemoryFiles files;
    files.write(u"picks.dat", std::string(k_installed_file));
    Engine e;
    e.store.start_fresh({});
    // Lower-case docs still takes the file's state for Docs, because names match ignoring case.
    e.store.DefineComponent(u"docs", u"", true);
    e.store.DefineComponent(u"Extra", u"", true);
    // Extra starts fixed. After the merge only App is fixed, because the file's fixed and deleted
    // lists replace the store's.
    e.store.set_choice_allowed(u"Extra", false);
    Lines sizes_before = e.store.sizes();

    StateFileResult result = LoadComponentStates(u"picks.dat", LoadMode::Merge, e.context(), files);
    ASSERT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(e.store.names(), (Lines{u"ZELK-PREDEF-COMPONENT", u"docs", u"Extra"})) << "no names are added";
    EXPECT_FALSE(e.store.GetComponentState(u"Docs"));
    EXPECT_TRUE(e.store.GetComponentState(u"Extra")) << "not in the file: unchanged";
    EXPECT_EQ(e.store.fixed(), (Lines{u"App"}));
    EXPECT_EQ(e.store.deleted(), (Lines{u"Old"}));
    EXPECT_EQ(e.store.sizes(), sizes_before);
    // Merge leaves sizes and the baseline alone and reports no data source, yet it still loads
    // variables and bitness.
    EXPECT_EQ(e.store.installed_baseline(), 0);
    EXPECT_EQ(result.data_source, u"");
    EXPECT_EQ(e.get(u"SERIAL"), "AB-12");
    EXPECT_EQ(to_utf8(e.bitness), "x64");
}

TEST(ComponentStateFile, a_file_ending_after_a_whole_section_leaves_later_lists_alone) {
    // names is 1 when the file reached A's state, fixed is the expected length of the fixed list,
    // and target_set says whether the settings were read.
    struct Case { const char* text; size_t names; size_t fixed; bool target_set; };
    // An empty file changes nothing. Each complete section replaces the store's list, so an empty
    // fixed section clears A's mark. TARGETDIR appears only once all four leading settings lines
    // are present.
    const Case cases[] = {
        {"", 0, 1, false},
        {"A\r\n$\r\nTRUE\r\n$\r\n", 1, 1, false},
        {"A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n", 1, 0, false},          // fixed section present and empty
        {"A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\n", 1, 0, false},     // no settings at all
        {"A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\T\r\n\r\n\r\n\r\n", 1, 0, true},
    };
    for (auto const& c : cases) {
        MemoryFiles files;
        files.write(u"s.dat", c.text);
        Engine e;
        e.store.DefineComponent(u"A", u"", false);
        // A starts unselected and fixed, so each case shows which parts of the file were applied.
        e.store.set_choice_allowed(u"A", false);
        StateFileResult result = LoadComponentStates(u"s.dat", LoadMode::Merge, e.context(), files);
        ASSERT_EQ(result.outcome, Outcome::Done) << c.text << result.error;
        EXPECT_EQ(e.store.GetComponentState(u"A"), c.names == 1) << c.text;
        EXPECT_EQ(e.store.fixed().size(), c.fixed) << c.text;
        EXPECT_EQ(e.vars.exists(u"TARGETDIR"), c.target_set) << c.text;
    }
}

TEST(ComponentStateFile, byte_order_mark_and_lone_line_feeds_are_read) {
    MemoryFiles files;
    // The UTF-8 byte order mark is skipped, and LF alone ends a line.
    files.write(u"s.dat", "\xEF\xBB\xBF" "Caf\xC3\xA9\n$\nTRUE\n$\n");
    Engine e;
    ASSERT_EQ(LoadComponentStates(u"s.dat", LoadMode::Replace, e.context(), files).outcome, Outcome::Done);
    EXPECT_EQ(e.store.names(), (Lines{u"Caf\u00e9"}));
    // Looking up the upper-case form finds the name, so case is ignored beyond ASCII too.
    EXPECT_TRUE(e.store.GetComponentState(u"CAF\u00c9"));
}

TEST(ComponentStateFile, damaged_files_are_reported_and_change_nothing) {
    const std::string head = "A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n";
    struct Case { std::string text; const char* reason; };
    const Case cases[] = {
        {"A\r\nB\r\n", "line 2: the file ends inside the component names"},
        {"A\r\n$\r\n", "the component states are missing"},
        {"A\r\nB\r\n$\r\nTRUE\r\n$\r\n", "2 component names but 1 states"},
        {"A\r\n$\r\nTRUE\r\n$\r\nX\r\n", "line 5: the file ends inside the deleted names"},
        {head + "A\r\n$\r\n", "the sizes section ends with a name without its size"},
        {head + "A\r\n12x\r\n$\r\n", "line 9: size '12x' is not a number"},
        {head + "$\r\nC:\\T\r\nTRUE\r\n", "the settings end after 2 of their four leading lines"},
        {head + "$\r\nC:\\T\r\n\r\n\r\n\r\nSERIAL\r\n", "line 13: variable 'SERIAL' has no value line"},
        {head + "$\r\nC:\\T\r\n\r\n\r\n\r\nZELK64WOW\r\namd64\r\n", "line 14: unknown bitness mode 'amd64'"},
    };
    for (auto const& c : cases) {
        // Every case must fail the same way in both modes.
        for (LoadMode mode : {LoadMode::Replace, LoadMode::Merge}) {
            MemoryFiles files;
            files.write(u"C:\\cache\\s.dat", c.text);
            Engine e;
            e.store.start_fresh({u"A", u"1"});
            e.store.DefineComponent(u"A", u"", false);
            // The copy proves that a damaged file leaves names, states, sizes, deleted marks and
            // variables as they were, even when its fault comes late in the file.
            TComponentStore before = e.store;
            StateFileResult result = LoadComponentStates(u"C:\\cache\\s.dat", mode, e.context(), files);
            EXPECT_EQ(result.outcome, Outcome::Damaged) << c.reason;
            // The message names the path as given and then appends the reason.
            EXPECT_EQ(result.error, std::string("component state file 'C:\\cache\\s.dat' is damaged: ") + c.reason);
            EXPECT_EQ(e.store.names(), before.names()) << c.reason;
            EXPECT_EQ(e.store.states(), before.states()) << c.reason;
            EXPECT_EQ(e.store.sizes(), before.sizes()) << c.reason;
            EXPECT_TRUE(e.store.deleted().empty()) << c.reason;
            EXPECT_FALSE(e.vars.exists(u"TARGETDIR")) << c.reason;
        }
    }
}

TEST(ComponentStateFile, variables_only_keeps_the_components_and_rewrites_the_variables) {
    MemoryFiles files;
    // A stale pair is appended to the installed file. This engine differs from it in components,
    // TARGETDIR and remembered variables.
    files.write(u"C:\\cache\\setup.dat", std::string(k_installed_file) + "STALE\r\nvalue\r\n");
    Engine e;  // a maintenance run that changed nothing but a remembered variable
    e.store.DefineComponent(u"Other", u"", true);
    e.vars.set(u"TARGETDIR", u"D:\\elsewhere\\", u"Test");
    e.vars.set(u"SERIAL", u"CD-34", u"Test");
    e.vars.set(u"OVERRIDECACHE", u"C:\\newcache\\", u"Test");
    e.persisted = {u"SERIAL"};

    StateFileResult result = SaveComponentStates(u"C:\\cache\\setup.dat", SaveMode::VariablesOnly, e.context(), files);
    ASSERT_EQ(result.outcome, Outcome::Done);
    // Everything up to the first variable pair is kept from the old file, including its components
    // and four leading settings, even though TARGETDIR changed. All pairs after that are rewritten
    // from the engine, which drops STALE and NOTES.
    std::string expected(k_installed_file.substr(0, k_installed_file.find("SERIAL")));
    expected += "SERIAL\r\nCD-34\r\nZELK64WOW\r\nWin32\r\nOVERRIDECACHE\r\nC:\\newcache\\\r\nNATIVE_ENGINE\r\nTRUE\r\n";
    EXPECT_EQ(files.at(u"C:\\cache\\setup.dat"), expected);
    EXPECT_EQ(files.count(), 1u);
}

TEST(ComponentStateFile, variables_only_without_a_whole_file_writes_nothing) {
    struct Case { const char* what; std::optional<std::string> old; Outcome outcome; };
    // A variables-only save needs an old file that reaches its settings. A missing file reports
    // NoFile, and one cut short or ending before the settings reports Damaged.
    const Case cases[] = {
        {"no file", std::nullopt, Outcome::NoFile},
        {"damaged", std::string("A\r\n"), Outcome::Damaged},
        {"no settings", std::string("A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\n"), Outcome::Damaged},
    };
    for (auto const& c : cases) {
        MemoryFiles files;
        if (c.old) files.write(u"s.dat", *c.old);
        Engine e;
        EXPECT_EQ(SaveComponentStates(u"s.dat", SaveMode::VariablesOnly, e.context(), files).outcome, c.outcome)
            << c.what;
        // When an old file existed it stays byte for byte as it was, and no new file appears.
        EXPECT_EQ(files.count(), c.old ? 1u : 0u) << c.what;
        if (c.old) {
            EXPECT_EQ(files.at(u"s.dat"), *c.old) << c.what;
        }
    }
}

TEST(ComponentStateFile, missing_file_falls_back_to_a_cached_setup_in_its_folder) {
    const std::string cached = "Cached\r\n$\r\nTRUE\r\n$\r\n";
    struct Case { const char* what; std::vector<std::u16string> files; const char* loaded; };
    // Replace falls back only when qor.lib is present and a .dat file has .exe, .res and .par
    // files with the same stem. a.dat and instance.dat lack these, so b.dat is read.
    const Case cases[] = {
        {"complete companions", {u"qor.lib", u"instance.dat", u"a.dat", u"b.dat", u"b.exe", u"b.res", u"b.par"}, "b.dat"},
        {"no archive library", {u"b.dat", u"b.exe", u"b.res", u"b.par"}, nullptr},
        {"a companion missing", {u"qor.lib", u"b.dat", u"b.exe", u"b.res"}, nullptr},
    };
    for (auto const& c : cases) {
        MemoryFiles files;
        for (auto const& name : c.files) files.write(u"C:\\rev\\" + name, cached);
        Engine e;
        StateFileResult result = LoadComponentStates(u"C:\\rev\\setup.dat", LoadMode::Replace, e.context(), files);
        if (!c.loaded) {
            EXPECT_EQ(result.outcome, Outcome::NoFile) << c.what;
            EXPECT_EQ(e.store.component_count(), 0u) << c.what;
            continue;
        }
        EXPECT_EQ(result.outcome, Outcome::Done) << c.what;
        // result.path reports the file actually read, not the one asked for.
        EXPECT_EQ(to_utf8(result.path), std::string("C:\\rev\\") + c.loaded) << c.what;
        EXPECT_TRUE(e.store.GetComponentState(u"Cached")) << c.what;
    }
}

TEST(ComponentStateFile, merge_never_looks_for_a_cached_setup) {
    MemoryFiles files;
    // The same companion set that lets Replace fall back is present here.
    for (auto name : {u"qor.lib", u"b.dat", u"b.exe", u"b.res", u"b.par"}) files.write(std::u16string(u"C:\\rev\\") + name, "X\r\n$\r\nTRUE\r\n$\r\n");
    Engine e;
    EXPECT_EQ(LoadComponentStates(u"C:\\rev\\setup.dat", LoadMode::Merge, e.context(), files).outcome, Outcome::NoFile);
}

TEST(DiskStateFiles, writes_replaces_and_lists_real_files) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "kv_component_state_test";
    // Clearing the folder first keeps leftovers from an earlier run out of the listing.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::u16string base = folder.u16string() + u"/";
    DiskStateFiles disk;
    Engine e;
    install_run(e);
    std::u16string path = base + u"setup.dat";
    // A missing file reads as an empty optional, not an error.
    EXPECT_FALSE(disk.read(path).has_value());
    SaveComponentStates(path, SaveMode::Full, e.context(), disk, u"\\\\server\\data");
    SaveComponentStates(path, SaveMode::Full, e.context(), disk, u"\\\\server\\data");  // over an existing file
    EXPECT_EQ(disk.read(path), std::string(k_installed_file));
    // Only the target remains, so each save removed its temporary file.
    EXPECT_EQ(disk.list_folder(base), (Lines{u"setup.dat"}));
    // Writing into a folder that does not exist throws StateFileError.
    EXPECT_THROW(disk.write(base + u"missing/setup.dat", "x"), StateFileError);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kv::changes
