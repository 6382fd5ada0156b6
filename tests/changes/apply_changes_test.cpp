/*
 * Tests ApplyChanges, which runs the "Apply Changes" and "Apply Patch" statements of a setup
 * script. It commits or rolls back a native engine's journal, writes or removes the product's
 * cache folder and registry entries, and turns the outcome into the RESULT and LASTERROR variables
 * and the exit code. LifecycleRun wires a script, an in-memory FakeMachine and a RecordingNative
 * into an Interpreter. It calls start_run at initialization and roll_back_run when the run aborts,
 * as the engine does. The tests also check registration_values, version_numbers, native_result and
 * run_exit_code directly from tables of cases.
 */
#include "changes/apply_changes.h"

#include "base/text.h"
#include "lifecycle_fakes.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <gtest/gtest.h>

namespace kv::changes {
namespace {

using script::testing::RecordingHost;
using script::testing::ScriptFixture;
using testing::FakeMachine;
using testing::RecordingNative;

const std::u16string k_product = u"{11111111-2222-3333-4444-555555555555}";
const std::u16string k_revision = u"{66666666-7777-8888-9999-AAAAAAAAAAAA}";
// The cache folder is the all-users root of FixedCache plus the revision code, so every test knows
// where cached files land.
const std::u16string k_machine_folder = u"C:\\ProgramData\\" + k_revision + u"\\";
const std::u16string k_user_folder = u"C:\\Users\\me\\AppData\\Local\\" + k_revision + u"\\";

// Gives fixed roots and codes so cache paths and registry keys are predictable. all_users picks
// the machine root or the user root.
class FixedCache : public ProductCache {
public:
    std::u16string cache_root(const script::Variables&, bool all_users) override {
        return all_users ? u"C:\\ProgramData\\" : u"C:\\Users\\me\\AppData\\Local\\";
    }
    std::u16string product_code() const override { return k_product; }
    std::u16string revision_code() const override { return k_revision; }
    std::u16string product_title() const override { return u"Test Product"; }
};

// The lines a script needs to install natively into C:\App for all users.
ScriptFixture native_install(std::u16string all_users = u"TRUE") {
    ScriptFixture f;
    // Without NATIVE_ENGINE set to TRUE, "Apply Changes" answers ERROR, as the last test shows.
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    f.add(u"Set Variable", {u"ALLUSERS", all_users});
    f.add(u"Set Variable", {u"TARGETDIR", u"C:\\App\\"});
    return f;
}

// A null installer means no Windows Installer engine, so a run that needs one answers ERROR and
// traces what it would have run.
struct Options {
    int build_kind = 0;
    std::u16string language;
    bool silent = false;
    std::u16string source_path;  // "/p="
    InstallerEngine* installer = nullptr;
};

// Runs a script with "Apply Changes" over a machine and a native engine in memory. Change
// statements are stood in for: "Create Folder" makes one change of this run, "Install Files"
// one that the user then cancels, and "Create Shortcut" activates its package entries.
struct LifecycleRun {
    // The whole run happens in the constructor; afterwards the members hold its result, flags and
    // exit code.
    LifecycleRun(const ScriptFixture& script, FakeMachine& machine, RecordingNative& native, Options options = {})
        : payload(script.round_trip()), vars(store) {
        int build_kind = options.build_kind;
        std::u16string language = options.language;
        payload.build_kind = build_kind;
        vars.set_silent(options.silent);
        payload.product_information = {u"Vendor", u"help@vendor.example", u"https://vendor.example/help",
                                       u"https://vendor.example/update", u"Notes", u"2.5.1"};
        // Writes the three setup files with their names as contents, for the cache copy in an
        // install.
        for (auto name : {u"C:\\setup\\setup.exe", u"C:\\setup\\setup.res", u"C:\\setup\\qor.lib"})
            machine.write(name, to_utf8(file_name_of(name)));
        ComponentServices components{component_store, machine, bitness, {}};
        SetupFiles setup{u"C:\\setup\\setup.exe", u"C:\\setup\\", u"setup", build_kind, payload.product_information,
                         options.source_path};
        // The language callback refers to a local variable, which is safe only because the
        // interpreter runs and ends inside this constructor.
        ApplyServices apply_services{machine, cache, native, components, setup, options.installer, [&] { return language; }};
        apply_services.package = &package;
        ApplyChanges apply(std::move(apply_services));
        add_apply_changes_statements(handlers, apply);
        handlers.add(u"Create Shortcut", [&](script::StatementContext& s) { package.activate(s); });
        // This run's changes are numbered from 100, so they can be told apart from the journal
        // entries a test preloads, such as 1 to 5.
        int next_change = 100;
        handlers.add(u"Create Folder", [&](script::StatementContext&) { native.change(next_change++); });
        // Records a change, then marks the run cancelled and has "Cancel at Native Engine Time"
        // run after the worker, which aborts the run.
        handlers.add(u"Install Files", [&](script::StatementContext& s) {
            native.change(next_change++);
            s.variables().set(u"ZELK_IsCancelled", u"TRUE", u"Test");
            s.interpreter().after_worker(u"Cancel at Native Engine Time");
        });
        script::InterpreterServices services{host, handlers, nullptr, nullptr, {}, {}, {}};
        services.engine.silent = options.silent;
        // start_run marks where this run's changes begin, so a roll back undoes only changes
        // numbered from 100 and leaves preloaded entries.
        services.at_initialization = [&] { apply.start_run(); };
        script::Interpreter interpreter(payload, vars, services);
        result = interpreter.run();
        if (result.aborted) apply.roll_back_run(vars);  // as the engine does when the run ends
        flags = apply.flags();
        // A script's own exit code wins when set; otherwise the abort and the last apply result
        // decide.
        exit_code = run_exit_code({result.exit_code, result.exit_code_set, result.aborted, apply.last_result()});
    }
    std::string get(std::u16string_view name) const { return to_utf8(store.get(name)); }

    script::Payload payload;
    script::TVariableManager store;
    script::Variables vars;
    TComponentStore component_store;
    std::u16string bitness = u"Win32";
    FixedCache cache;
    PackageActivation package;
    RecordingHost host;
    script::StatementHandlers handlers;
    script::RunResult result;
    RunFlags flags;
    int exit_code = 0;
};

// The registry is keyed by hive, lowercased key and lowercased name. Numbers read as "#n", text as
// itself, and an absent value as "<missing>".
std::string value_of(FakeMachine& m, RegistryHive hive, std::u16string key, std::u16string name) {
    auto found = m.registry.find({hive, lower(key), lower(name)});
    if (found == m.registry.end()) return "<missing>";
    const RegistryValue& v = found->second;
    return v.kind == RegistryValue::Kind::Number ? "#" + std::to_string(v.number) : to_utf8(v.text);
}

// For an all-users product every value goes to LocalMachine. The uninstall key under the product
// code points at setup.exe in the revision folder. The key under the title carries the display
// values and a REMOVE=TRUE MODIFY=FALSE command line. The cache key's default value holds the
// folder.
TEST(Registration, every_value_of_the_table_in_the_hive_of_the_install) {
    RegisteredProduct product;
    product.all_users = true;
    product.product_code = k_product;
    product.title = u"Test Product";
    product.display_name = u"Test Product 2";
    product.revision_folder = k_machine_folder;
    product.engine_file_name = u"setup-x64.exe";
    product.base_name = u"setup";
    product.publisher = u"Vendor";
    product.contact = u"help@vendor.example";
    product.help_link = u"https://vendor.example/help";
    product.update_link = u"https://vendor.example/update";
    product.comments = u"Notes";
    product.version = u"2.x.7";
    product.install_location = u"C:\\App\\";

    FakeMachine machine;
    for (const RegistryValue& value : registration_values(product)) machine.write_registry(value);
    std::u16string entry = std::u16string(k_uninstall_key) + u"Test Product";
    std::u16string cache = std::u16string(k_cache_key) + k_product;
    struct Case { std::u16string key, name; std::string expected; };
    const Case cases[] = {
        {std::u16string(k_uninstall_key) + k_product, u"UninstallString", to_utf8(k_machine_folder) + "setup.exe"},
        {entry, u"DisplayIcon", to_utf8(k_machine_folder) + "setup-x64.exe"},
        {entry, u"DisplayName", "Test Product 2"},
        {entry, u"UninstallString", "\"" + to_utf8(k_machine_folder) + "setup-x64.exe\" REMOVE=TRUE MODIFY=FALSE"},
        {entry, u"ModifyPath", to_utf8(k_machine_folder) + "setup-x64.exe"},
        {entry, u"Publisher", "Vendor"},
        {entry, u"Contact", "help@vendor.example"},
        {entry, u"HelpLink", "https://vendor.example/help"},
        {entry, u"URLUpdateInfo", "https://vendor.example/update"},
        {entry, u"Comments", "Notes"},
        {entry, u"DisplayVersion", "2.x.7"},
        {entry, u"VersionMajor", "#2"},
        {entry, u"VersionMinor", "#0"},  // "x" is no number
        {entry, u"InstallLocation", "C:\\App\\"},
        {cache, u"VersionMajor", "#2"},
        {cache, u"VersionMinor", "#0"},
        {cache, u"", to_utf8(k_machine_folder)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(value_of(machine, RegistryHive::LocalMachine, c.key, c.name), c.expected) << to_utf8(c.key + u"|" + c.name);
    // The counts match, so registration writes exactly the listed values and nothing more.
    EXPECT_EQ(machine.registry.size(), std::size(cases));

    product.all_users = false;
    // A per-user product puts every value in CurrentUser instead.
    for (const RegistryValue& value : registration_values(product)) EXPECT_EQ(value.hive, RegistryHive::CurrentUser);
}

// Only the first four dot-separated parts count, and missing parts are 0. A part that is not a
// plain number, or is too large for 32 bits, reads as 0.
TEST(Registration, version_parts_that_are_not_numbers_read_as_zero) {
    struct Case { std::u16string_view version; std::vector<uint32_t> expected; };
    const Case cases[] = {
        {u"2.5.1.300", {2, 5, 1, 300}},
        {u"1.2", {1, 2, 0, 0}},
        {u"", {0, 0, 0, 0}},
        {u"1.beta.3", {1, 0, 3, 0}},
        {u"-1.99999999999", {0, 0, 0, 0}},
        {u"7.8.9.10.11", {7, 8, 9, 10}},
    };
    for (auto const& c : cases) EXPECT_EQ(version_numbers(c.version, 4), c.expected) << to_utf8(c.version);
}

// native_result turns the native engine's answer into Complete, Reboot, Error or Cancel. A result
// of 0 reads as Cancel and -1 with a message as Error. Reboot and failed-record flags change an
// otherwise complete run.
TEST(ApplyResults, native_answers_and_the_exit_code_of_the_run) {
    struct Case { NativeRun run; ApplyResult expected; };
    const Case cases[] = {
        {{true, 1, u"", false, false}, ApplyResult::Complete},
        {{true, 1, u"", true, false}, ApplyResult::Reboot},
        {{true, 1, u"", false, true}, ApplyResult::Error},  // went on past a failed record
        {{true, 0, u"", false, false}, ApplyResult::Cancel},
        {{false, 1, u"", false, false}, ApplyResult::Cancel},  // the spool stopped the script
        {{true, -1, u"boom", false, false}, ApplyResult::Error},
    };
    for (auto const& c : cases) EXPECT_EQ(native_result(c.run), c.expected) << to_utf8(result_text(c.expected));

    // RunOutcome is the script's exit code, whether the script set it, whether the run aborted,
    // and the last apply result. With no code set, Error, Cancel, an abort and Reboot each map to
    // their k_exit constant; Complete or no apply gives 0.
    struct Exit { RunOutcome outcome; int expected; };
    const Exit exits[] = {
        {{0, false, false, ApplyResult::Complete}, 0},
        {{0, false, false, std::nullopt}, 0},
        {{0, false, false, ApplyResult::Error}, k_exit_install_failed},
        {{0, false, false, ApplyResult::Cancel}, k_exit_install_cancelled},
        {{0, false, true, std::nullopt}, k_exit_install_cancelled},
        {{0, true, true, ApplyResult::Error}, 0},  // the script chose its code
        {{0, false, false, ApplyResult::Reboot}, k_exit_restart_needed},
        {{0, true, false, ApplyResult::Reboot}, 0},  // the script chose success anyway
        {{3010, true, false, ApplyResult::Reboot}, 3010},
    };
    for (auto const& e : exits) EXPECT_EQ(run_exit_code(e.outcome), e.expected);
}

// The change from Create Folder stays in the journal, and the native pins are dropped and then set
// again. The cache folder is protected and holds the engine files and state files. setup.lan holds
// the run's language, and instance.dat holds the product code, revision code and title as CRLF
// lines.
TEST(ApplyChanges, an_install_writes_the_cache_and_the_registration_and_commits) {
    FakeMachine machine;
    RecordingNative native;
    ScriptFixture f = native_install();
    f.add(u"Create Folder", {u"C:\\App"});
    f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
    // Build kind 0, language German, not silent.
    LifecycleRun run(f, machine, native, {0, u"German", false});

    EXPECT_EQ(run.get(u"RESULT"), "COMPLETE");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.flags.installed);
    EXPECT_EQ(native.journal, (std::vector<int>{100}));
    EXPECT_EQ(native.operations, (std::vector{NativeOperation::Unpin, NativeOperation::Pin}));
    EXPECT_EQ(machine.protection[FakeMachine::key(k_machine_folder)], FolderAccess::Protected);
    for (auto name : {u"setup.exe", u"setup.res", u"qor.lib", u"setup.dat", u"setup.par", u"setup.lnk", u"setup.lan",
                      u"instance.dat"})
        EXPECT_TRUE(machine.exists(k_machine_folder + name)) << to_utf8(name);
    EXPECT_FALSE(machine.exists(k_machine_folder + u"setup.bmp"));  // none beside the engine
    EXPECT_FALSE(machine.exists(k_machine_folder + k_product));      // only build kind 2 marks
    EXPECT_EQ(*machine.read(k_machine_folder + u"setup.lan"), "German\r\n");
    EXPECT_EQ(*machine.read(k_machine_folder + u"instance.dat"),
              to_utf8(k_product) + "\r\n" + to_utf8(k_revision) + "\r\nTest Product\r\n");
    EXPECT_EQ(value_of(machine, RegistryHive::LocalMachine, std::u16string(k_uninstall_key) + u"Test Product", u"InstallLocation"),
              "C:\\App\\");
}

// A per-user install of build kind 2 puts a file named by the product code in the user cache. No
// setup.lan is written in this run. The cache key lands only in CurrentUser.
TEST(ApplyChanges, a_per_user_cache_of_build_kind_2_is_marked_and_left_unprotected) {
    FakeMachine machine;
    RecordingNative native;
    ScriptFixture f = native_install(u"FALSE");
    f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
    LifecycleRun run(f, machine, native, {2, {}, false});
    EXPECT_EQ(run.get(u"RESULT"), "COMPLETE");
    EXPECT_TRUE(machine.exists(k_user_folder + k_product));
    EXPECT_FALSE(machine.exists(k_user_folder + u"setup.lan"));
    EXPECT_EQ(machine.protection.count(FakeMachine::key(k_user_folder)), 0u);
    EXPECT_NE(value_of(machine, RegistryHive::CurrentUser, std::u16string(k_cache_key) + k_product, u""), "<missing>");
    EXPECT_EQ(value_of(machine, RegistryHive::LocalMachine, std::u16string(k_cache_key) + k_product, u""), "<missing>");
}

// DELAYUNTIL_APPLYCHANGES queues the changes, so the native answer set on RecordingNative decides
// the outcome. failures_before reports records that failed before this run.
TEST(ApplyChanges, outcomes_of_the_queue_run_reach_the_result_and_the_exit_code) {
    struct Case {
        const char* name;
        NativeRun answer;
        bool failures_before;
        std::string result, last_error, reboot;
        int exit_code;
    };
    const Case cases[] = {
        {"in use", {true, 1, u"", true, false}, false, "REBOOT", "", "TRUE", k_exit_restart_needed},
        {"passed over", {true, 1, u"", false, true}, false, "ERROR", "Some changes failed", "FALSE", k_exit_install_failed},
        {"passed over earlier", {}, true, "ERROR", "Some changes failed", "FALSE", k_exit_install_failed},
        {"failed", {true, 0, u"", false, false}, false, "CANCEL", "Setup cancelled", "FALSE", k_exit_install_cancelled},
        {"escaped", {true, -1, u"access denied", false, false}, false, "ERROR", "access denied", "FALSE", k_exit_install_failed},
    };
    for (auto const& c : cases) {
        FakeMachine machine;
        RecordingNative native;
        native.answer = c.answer;
        native.failures = c.failures_before;
        ScriptFixture f = native_install();
        f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
        f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
        LifecycleRun run(f, machine, native);
        EXPECT_EQ(run.get(u"RESULT"), c.result) << c.name;
        // Only the start of LASTERROR is compared, so the message may carry more text after it.
        EXPECT_TRUE(run.get(u"LASTERROR").starts_with(c.last_error)) << c.name << ": " << run.get(u"LASTERROR");
        EXPECT_EQ(run.get(u"REBOOTCOMPUTER"), c.reboot) << c.name;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        // Only a run that did its work is cached and registered.
        EXPECT_EQ(machine.exists(k_machine_folder + u"instance.dat"), c.result == "REBOOT") << c.name;
    }
}

// Installs first on the same machine and journal, then removes with journal entries 1 to 3, which
// are undone newest first. The stray per-user uninstall entry and the host-application mark go
// too, so the registry ends empty with nothing left for restart.
TEST(ApplyChanges, a_removal_deletes_registration_cache_and_tags) {
    FakeMachine machine;
    RecordingNative native;
    {
        ScriptFixture f = native_install();
        f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
        LifecycleRun install(f, machine, native);
        ASSERT_EQ(install.get(u"RESULT"), "COMPLETE");
    }
    // An entry a per-user install once left goes too.
    machine.write_registry({RegistryHive::CurrentUser, std::u16string(k_uninstall_key) + u"Test Product", u"DisplayName",
                            RegistryValue::Kind::String, u"old", 0});
    // So does the host-application mark every start of the engine writes.
    machine.write_registry({RegistryHive::LocalMachine, std::u16string(k_host_application_key) + u"setup.exe", u"IsHostApp",
                            RegistryValue::Kind::String, u"", 0});
    native.journal = {1, 2, 3};
    ScriptFixture f = native_install();
    f.add(u"Set Variable", {u"MODIFY", u"FALSE"});  // as the uninstall entry's command line says
    f.add(u"Apply Changes", {u"", u"RESULT", u"FALSE", u"TRUE"});
    LifecycleRun removal(f, machine, native);

    EXPECT_EQ(removal.get(u"RESULT"), "COMPLETE");
    EXPECT_EQ(native.undone, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(removal.flags.removed);
    EXPECT_FALSE(machine.folder_exists(k_machine_folder));
    EXPECT_TRUE(machine.registry.empty());
    EXPECT_TRUE(machine.at_restart.empty());
}

// The cached setup.exe is locked as if running, so the folder is renamed to the first free ~n
// under ProgramData. ~0 is taken, so it becomes ~1. setup.dat is deleted, and the locked engine,
// qor.lib and the folder are listed, lowercased, for deletion at restart.
TEST(ApplyChanges, a_removal_from_the_running_cached_engine_moves_its_folder_aside) {
    FakeMachine machine;
    RecordingNative native;
    machine.folders.insert(FakeMachine::key(u"C:\\ProgramData\\~0"));  // taken by an earlier removal
    machine.write(k_machine_folder + u"setup.exe", "engine");
    machine.write(k_machine_folder + u"setup.dat", "state");
    machine.locked.insert(FakeMachine::key(k_machine_folder + u"setup.exe"));
    ScriptFixture f = native_install();
    f.add(u"Set Variable", {u"MODIFY", u"FALSE"});  // as the uninstall entry's command line says
    f.add(u"Apply Changes", {u"", u"RESULT", u"FALSE", u"TRUE"});
    LifecycleRun removal(f, machine, native);

    EXPECT_EQ(removal.get(u"RESULT"), "COMPLETE");
    EXPECT_FALSE(machine.folder_exists(k_machine_folder));
    EXPECT_FALSE(machine.exists(u"C:\\ProgramData\\~1\\setup.dat"));
    EXPECT_EQ(machine.at_restart, (std::vector<std::u16string>{u"c:\\programdata\\~1\\setup.exe",
                                                               u"c:\\programdata\\~1\\qor.lib", u"c:\\programdata\\~1"}));
}

// SAVEDATA keeps the cache files and leaves flags.removed false, yet the cache key written
// beforehand is removed with the rest of the registry.
TEST(ApplyChanges, a_removal_that_saves_data_keeps_the_cache_but_not_the_registration) {
    FakeMachine machine;
    RecordingNative native;
    machine.write(k_machine_folder + u"setup.dat", "state");
    machine.write_registry({RegistryHive::LocalMachine, std::u16string(k_cache_key) + k_product, u"",
                            RegistryValue::Kind::String, k_machine_folder, 0});
    ScriptFixture f = native_install();
    f.add(u"Set Variable", {u"SAVEDATA", u"TRUE"});
    f.add(u"Set Variable", {u"MODIFY", u"FALSE"});  // as the uninstall entry's command line says
    f.add(u"Apply Changes", {u"", u"RESULT", u"FALSE", u"TRUE"});
    LifecycleRun removal(f, machine, native);
    EXPECT_TRUE(machine.exists(k_machine_folder + u"setup.dat"));
    EXPECT_FALSE(removal.flags.removed);
    EXPECT_TRUE(machine.registry.empty());
}

TEST(ApplyChanges, a_foreign_journal_is_deleted_and_the_cache_left_alone) {
    FakeMachine machine;
    RecordingNative native;
    for (auto suffix : {u".native.elements.log", u".native.data.log", u".native.weight.log", u".native.bitness.log"})
        machine.write(std::u16string(u"D:\\logs\\other") + suffix, "");
    machine.write(u"D:\\logs\\keep.txt", "");
    ScriptFixture f = native_install();
    f.add(u"Set Variable", {u"NATIVE_LOGGING", u"D:\\logs\\other"});
    f.add(u"Apply Changes", {u"", u"RESULT", u"FALSE", u"TRUE"});
    LifecycleRun run(f, machine, native);
    EXPECT_EQ(run.get(u"RESULT"), "COMPLETE");
    EXPECT_EQ(machine.list_folder(u"D:\\logs"), (Lines{u"keep.txt"}));
    EXPECT_EQ(native.operations, (std::vector{NativeOperation::Uninstall}));  // no unpin of our own pins
    EXPECT_FALSE(run.flags.removed);
}

TEST(ApplyChanges, lost_sources_in_maintenance_are_asked_for_until_found) {
    FakeMachine machine;
    machine.write(u"E:\\media\\data\\" + k_product, "");
    struct Case { bool silent; std::u16string source_path; Lines answers; std::string result, data_folder; size_t prompts; };
    const Case cases[] = {
        {false, u"", {u"E:\\wrong", u"E:\\media"}, "COMPLETE", "E:\\media\\data\\", 2},
        {false, u"", {}, "CANCEL", "C:\\cache\\", 1},
        {true, u"", {u"E:\\media"}, "CANCEL", "C:\\cache\\", 0},
        // "/p=" names the media for a run that cannot ask; a wrong one is asked about as before.
        {true, u"E:\\media", {}, "COMPLETE", "E:\\media\\data\\", 0},
        {false, u"E:\\media\\data", {}, "COMPLETE", "E:\\media\\data\\", 0},
        {false, u"E:\\wrong", {u"E:\\media"}, "COMPLETE", "E:\\media\\data\\", 1},
    };
    for (auto const& c : cases) {
        // Each case starts from a copy, so answers and prompts never carry over.
        FakeMachine m = machine;
        m.answers = c.answers;
        RecordingNative native;
        ScriptFixture f = native_install();
        f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
        f.add(u"Set Variable", {u"MAINTENANCE", u"TRUE"});
        f.add(u"Set Variable", {u"DATADIR", u"C:\\cache\\"});
        f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
        // The Options fields are build kind 0, no language, the case's silent flag and its /p=
        // path.
        LifecycleRun run(f, m, native, {0, {}, c.silent, c.source_path});  // a silent run never shows the folder browser
        EXPECT_EQ(run.get(u"RESULT"), c.result);
        EXPECT_EQ(run.get(u"DATADIR"), c.data_folder);
        EXPECT_EQ(m.prompts.size(), c.prompts);
        if (c.result == "CANCEL") {
            EXPECT_EQ(run.get(u"LASTERROR"), "Original setup sources required to complete operation, sources not found");
        }
    }
}

// The cancel in Install Files undoes 101 and then 100 and keeps entries 1 to 5. The abort makes
// the exit code the cancel code, and RESULT stays empty.
TEST(ApplyChanges, a_cancel_in_maintenance_rolls_back_only_this_runs_changes) {
    FakeMachine machine;
    RecordingNative native;
    native.journal = {1, 2, 3, 4, 5};  // the installed product's elements
    ScriptFixture f = native_install();
    f.add(u"Create Folder", {u"C:\\App\\Samples"});
    f.add(u"Install Files", {u"samples", u"", u"C:\\App\\Samples"});
    f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
    LifecycleRun run(f, machine, native);
    EXPECT_TRUE(run.result.aborted);
    EXPECT_EQ(native.undone, (std::vector<int>{101, 100}));
    EXPECT_EQ(native.journal, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(run.exit_code, k_exit_install_cancelled);
    EXPECT_EQ(run.get(u"RESULT"), "");  // "Apply Changes" never ran
}

TEST(ApplyChanges, a_queue_cancelled_part_way_is_rolled_back_and_ends_the_script) {
    FakeMachine machine;
    RecordingNative native;
    native.journal = {1, 2};
    // A first field of false stops the queue, so the answer is CANCEL.
    native.answer = {false, 0, u"", false, false};
    ScriptFixture f = native_install();
    f.add(u"Set Variable", {u"DELAYUNTIL_APPLYCHANGES", u"TRUE"});
    f.add(u"Create Folder", {u"C:\\App"});
    f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
    f.add(u"Set Variable", {u"AFTER", u"ran"});
    LifecycleRun run(f, machine, native);
    EXPECT_EQ(run.get(u"RESULT"), "CANCEL");
    // Change 100 is undone and the run ends, so the later Set Variable never sets AFTER and
    // nothing is registered.
    EXPECT_EQ(native.undone, (std::vector<int>{100}));
    EXPECT_EQ(native.journal, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.get(u"AFTER"), "");
    EXPECT_EQ(run.exit_code, k_exit_install_cancelled);
    EXPECT_TRUE(machine.registry.empty());
}

// The late Install Files cancels after the install completed, yet nothing is undone and change 100
// stays in the journal.
TEST(ApplyChanges, after_a_completed_install_a_cancel_rolls_nothing_back) {
    FakeMachine machine;
    RecordingNative native;
    ScriptFixture f = native_install();
    f.add(u"Create Folder", {u"C:\\App"});
    f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
    f.add(u"Install Files", {u"late", u"", u"C:\\App"});
    LifecycleRun run(f, machine, native);
    EXPECT_TRUE(native.undone.empty());
    EXPECT_EQ(native.journal, (std::vector<int>{100}));
}

// Answers as told and keeps what it was handed.
struct RecordingInstaller : InstallerEngine {
    EngineAnswer run(const InstallerRequest& request, script::Variables&, const WorkerRunner&) override {
        requests.push_back(request);
        if (request.package) {
            flags = request.package->flags();
            properties = request.package->property_list();
        }
        return answer;
    }
    EngineAnswer answer;
    std::vector<InstallerRequest> requests;
    Lines flags, properties;
};

// The shortcuts before and after NATIVE_ENGINE is set to FALSE are both activated. With an
// installer there is one install request carrying the progress dialog name. TEMPDIR becomes the
// MSINTEMP property, which setup.par stores as CRLF lines. Without an installer the answer is
// ERROR with a trace line.
TEST(ApplyChanges, the_installer_engine_is_handed_what_the_statements_activated) {
    ScriptFixture f;
    f.add(u"Set Variable", {u"TEMPDIR", u"C:\\Temp\\"});
    f.add(u"Set Variable", {u"ALLUSERS", u"TRUE"});
    f.add(u"Create Shortcut", {u"C:\\App\\app.exe", u"App", u"C:\\Menu"});
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"FALSE"});
    f.add(u"Create Shortcut", {u"C:\\App\\tool.exe", u"Tool", u"C:\\Menu"});
    f.add(u"Apply Changes", {u"progress", u"RESULT", u"TRUE", u"FALSE"});
    {
        FakeMachine machine;
        RecordingNative native;
        RecordingInstaller installer;
        // Sets only the installer; the other options keep their defaults.
        LifecycleRun run(f, machine, native, {.installer = &installer});
        EXPECT_EQ(run.get(u"RESULT"), "COMPLETE");
        ASSERT_EQ(installer.requests.size(), 1u);
        EXPECT_EQ(installer.requests[0].progress_dialog, u"progress");
        EXPECT_TRUE(installer.requests[0].install);
        EXPECT_EQ(installer.flags, (Lines{u"", u"", u"TRUE", u"", u"TRUE", u""}));
        // A setup without command headers names no entries: the run's own property is all.
        Lines properties{u"MSINTEMP", u"C:\\Temp\\"};
        EXPECT_EQ(installer.properties, properties);
        EXPECT_EQ(*machine.read(k_machine_folder + u"setup.par"), "MSINTEMP\r\nC:\\Temp\\\r\n");
    }
    {
        // Until there is a Windows Installer engine the trace tells what it would have run.
        FakeMachine machine;
        RecordingNative native;
        LifecycleRun run(f, machine, native);
        EXPECT_EQ(run.get(u"RESULT"), "ERROR");
        EXPECT_NE(std::find(run.host.trace_lines.begin(), run.host.trace_lines.end(),
                            u"      <MSI> 2 statements activated, no Windows Installer engine to run them </MSI>"),
                  run.host.trace_lines.end());
    }
}

// "Apply Changes" runs before NATIVE_ENGINE is set, and "Apply Patch" runs after it. Each puts
// ERROR in its result variable, and nothing is registered.
TEST(ApplyChanges, without_the_native_engine_both_statements_answer_error) {
    FakeMachine machine;
    RecordingNative native;
    ScriptFixture f;
    f.add(u"Apply Changes", {u"", u"RESULT", u"TRUE", u"FALSE"});
    f.add(u"Set Variable", {u"NATIVE_ENGINE", u"TRUE"});
    f.add(u"Apply Patch", {u"PATCH"});
    LifecycleRun run(f, machine, native);
    EXPECT_EQ(run.get(u"RESULT"), "ERROR");
    EXPECT_EQ(run.get(u"LASTERROR"), "This setup engine has no Windows Installer engine");
    EXPECT_EQ(run.get(u"PATCH"), "ERROR");
    EXPECT_TRUE(machine.registry.empty());
}

}  // namespace
}  // namespace kv::changes
