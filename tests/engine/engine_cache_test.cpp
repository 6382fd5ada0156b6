/*
 * Drives EngineCache against an in-memory machine and a stub for Windows Installer, then checks
 * the variables it sets, the component store it fills and the folders it creates, marks or
 * removes. FakeMachine keeps files, folders and registry values in containers keyed by lower-cased
 * paths, so its lookups ignore case. FakeInstaller records every product code it is asked about
 * and can be set to throw. CacheRunFixture wires up one run. Most tests call cache->run first and
 * then the later hooks (after_msi_file, transform_instance, before_statement, after_script), which
 * work on the state that run left in the variables and the store.
 */
#include "engine/cache/engine_cache.h"

#include "base/text.h"
#include "changes/component_state_file.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"
#include "script/variable_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <set>

namespace kv::engine {
namespace {

// Three codes in registry GUID form. The two folders are what shell_folder returns for the
// machine-wide and the per-user roots, and each ends with a backslash that the expected paths rely
// on.
const std::u16string k_product = u"{11111111-2222-3333-4444-555555555555}";
const std::u16string k_revision = u"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
const std::u16string k_old_revision = u"{99999999-8888-7777-6666-555555555555}";
const std::u16string k_common = u"C:\\ProgramData\\";
const std::u16string k_local = u"C:\\users\\me\\AppData\\Local\\";

// Strips trailing backslashes and lower-cases, so "C:\Setup\" and "c:\setup" give the same key.
// "C:" keeps no slash and becomes "c:".
std::u16string folder_key(std::u16string path) {
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return lower(path);
}

// A machine in memory: files, folders (parents must exist), registry values, shell folders.
class FakeMachine : public CacheSystem {
public:
    // These folders exist before any run, so the cache can create folders one level below them.
    FakeMachine() {
        for (auto f : {u"C:", u"C:\\ProgramData", u"C:\\users", u"C:\\users\\me", u"C:\\users\\me\\AppData",
                       u"C:\\users\\me\\AppData\\Local", u"C:\\setup"})
            folders.insert(folder_key(f));
    }
    // Only files count here. Folders are kept in the separate set.
    bool exists(std::u16string_view path) override { return files.count(lower(path)) > 0; }
    std::optional<std::string> read(std::u16string_view path) override {
        auto found = files.find(lower(path));
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    void write(std::u16string_view path, std::string_view bytes) override { add_file(std::u16string(path), std::string(bytes)); }
    // Moves the bytes to the new path. The stored name shown by list_folder is taken from "to".
    void replace(std::u16string_view from, std::u16string_view to) override {
        std::string bytes = *read(from);
        files.erase(lower(from));
        add_file(std::u16string(to), bytes);
    }
    // Returns the names as they were given, from original_names, for files directly in the folder.
    // A further backslash after the prefix marks a file in a subfolder, which is skipped.
    Lines list_folder(std::u16string_view folder) override {
        Lines names;
        std::u16string prefix = folder_key(std::u16string(folder)) + u"\\";
        for (auto const& [path, name] : original_names)
            if (path.starts_with(prefix) && path.find(u'\\', prefix.size()) == std::u16string::npos) names.push_back(name);
        return names;
    }
    // A key and a value name are joined as "key|value" and lower-cased. An empty value name
    // therefore means the key's default value, as register_cache uses it.
    std::optional<std::u16string> read_registry(Hive hive, std::u16string_view key, std::u16string_view value) override {
        auto found = registry.find({hive, lower(std::u16string(key) + u"|" + std::u16string(value))});
        if (found == registry.end()) return std::nullopt;
        return found->second;
    }
    bool folder_exists(std::u16string_view folder) override { return folders.count(folder_key(std::u16string(folder))) > 0; }
    // Creates one level only, and the parent must already exist. For example, "C:\New\Cache" fails
    // unless "c:\new" was created first. A path without a backslash, such as "C:", always fails.
    // Each success is logged in created.
    bool create_folder(std::u16string_view folder) override {
        std::u16string key = folder_key(std::u16string(folder));
        size_t slash = key.rfind(u'\\');
        if (slash == std::u16string::npos || !folders.count(key.substr(0, slash))) return false;
        folders.insert(key);
        created.push_back(key);
        return true;
    }
    // Refuses while any folder or file lies below the folder. The key is logged in removed even
    // when the folder was never there, and the return value tells whether it was.
    bool remove_empty_folder(std::u16string_view folder) override {
        std::u16string key = folder_key(std::u16string(folder));
        for (auto const& path : folders)
            if (path.starts_with(key + u"\\")) return false;
        for (auto const& [path, name] : files)
            if (path.starts_with(key + u"\\")) return false;
        removed.push_back(key);
        return folders.erase(key) > 0;
    }
    // Names come back lower-cased, because the folder set holds only lower-cased keys.
    Lines list_subfolders(std::u16string_view folder) override {
        Lines names;
        std::u16string prefix = folder_key(std::u16string(folder)) + u"\\";
        for (auto const& path : folders)
            if (path.starts_with(prefix) && path.find(u'\\', prefix.size()) == std::u16string::npos)
                names.push_back(path.substr(prefix.size()));
        return names;
    }
    // Removes the folder, everything below it and the listed names, and ignores the second
    // argument.
    void delete_folder_tree(std::u16string_view folder, int) override {
        std::u16string key = folder_key(std::u16string(folder));
        std::erase_if(folders, [&](const std::u16string& p) { return p == key || p.starts_with(key + u"\\"); });
        std::erase_if(files, [&](const auto& f) { return f.first.starts_with(key + u"\\"); });
        std::erase_if(original_names, [&](const auto& f) { return f.first.starts_with(key + u"\\"); });
        removed.push_back(key);
    }
    // Only the two roots are answered. Any other shell folder gives empty text.
    std::u16string shell_folder(ShellFolder which) override {
        switch (which) {
        case ShellFolder::CommonAppData: return k_common;
        case ShellFolder::LocalAppData: return k_local;
        default: return {};
        }
    }
    // Records "<folder key> compressed" or "<folder key> plain", which
    // AfterScriptRemovesSourcesAndWritesRememberedVariables compares.
    void mark_cache_folder(std::u16string_view folder, bool compressed) override {
        marked.push_back(folder_key(std::u16string(folder)) + (compressed ? u" compressed" : u" plain"));
    }
    // Counts up, so the first call gives "{00000001-abcd-…}" and the second "{00000002-…}".
    // to_text16 makes a single character, so the form holds for the first nine calls only.
    // TransformInstance expects these upper-cased.
    std::u16string new_guid() override {
        ++guids;
        return u"{0000000" + to_text16(guids) + u"-abcd-ef01-2345-6789abcdef01}";
    }

    // Inserts every prefix that ends before a backslash. For example, "c:\a\b.txt" adds "c:" and
    // "c:\a", the way a real file implies its folders. The name after the last backslash is kept
    // in its original case.
    void add_file(const std::u16string& path, std::string bytes = {}) {
        std::u16string key = lower(path);
        // Every folder on the way exists.
        for (size_t slash = key.find(u'\\'); slash != std::u16string::npos; slash = key.find(u'\\', slash + 1))
            folders.insert(key.substr(0, slash));
        files[key] = std::move(bytes);
        original_names[key] = path.substr(path.rfind(u'\\') + 1);
    }
    // The appended backslash makes the loop reach the folder itself as well as its parents.
    void add_folder(const std::u16string& path) {
        std::u16string key = folder_key(path) + u"\\";
        for (size_t slash = key.find(u'\\'); slash != std::u16string::npos; slash = key.find(u'\\', slash + 1))
            folders.insert(key.substr(0, slash));
    }
    void set_registry(Hive hive, const std::u16string& key, const std::u16string& value, const std::u16string& data) {
        registry[{hive, lower(key + u"|" + value)}] = data;
    }
    // The registration is the default value of the product's key under k_cache_registration_key,
    // and it points at the folder, which is made to exist.
    void register_cache(Hive hive, const std::u16string& folder) {
        set_registry(hive, std::u16string(k_cache_registration_key) + k_product, u"", folder);
        add_folder(folder);
    }
    // Creates four empty files named prefix plus suffix. The tests pass the cache folder followed
    // by the product code as the prefix.
    void add_native_logs(const std::u16string& prefix) {
        for (auto suffix : {u".native.elements.log", u".native.data.log", u".native.weight.log", u".native.bitness.log"})
            add_file(prefix + suffix);
    }

    static std::u16string to_text16(int n) { return std::u16string(1, static_cast<char16_t>(u'0' + n)); }

    // files holds the bytes by lower-cased path, and original_names holds the display names for
    // the same keys. created, removed and marked log the calls in order for the assertions.
    std::map<std::u16string, std::string> files;
    std::map<std::u16string, std::u16string> original_names;
    std::set<std::u16string> folders;
    std::map<std::pair<Hive, std::u16string>, std::u16string> registry;
    std::vector<std::u16string> created, removed, marked;
    int guids = 0;
};

class FakeInstaller : public InstallerQueries {
public:
    // The question is recorded before the stub may throw, so asked also lists a question that was
    // not answered.
    bool product_installed(std::u16string_view code) override {
        asked.emplace_back(code);
        if (fails) throw std::runtime_error("state -2");
        // The comparison is case-sensitive and matches only k_product.
        return installed && code == k_product;
    }
    // Goes through product_installed, so it records the code and throws the same way.
    std::optional<std::u16string> package_code(std::u16string_view code) override {
        if (!product_installed(code)) return std::nullopt;
        return package;
    }
    bool installed = false;
    bool fails = false;  // Windows Installer cannot answer (a damaged registration)
    std::u16string package;
    std::vector<std::u16string> asked;  // the product codes Windows Installer was asked about
};

// Builds the bytes of a component state file. sizes holds name and size in turn, for example
// {"Main", "100"}.
std::string state_file(Lines names, Lines states, Lines sizes = {}) {
    changes::ComponentStateFile file;
    file.sections = 6;
    file.names = std::move(names);
    file.states = std::move(states);
    file.sizes = std::move(sizes);
    return changes::write_component_state_file(file);
}

// One run's engine cache with its store and variables.
struct CacheRunFixture {
    // The CacheRun fields are positional. The last one is a lambda that reads persisted at the
    // moment it is called, so a test can set persisted after construction. {"Main", "100", "Docs",
    // "50"} are the running setup's component sizes.
    explicit CacheRunFixture(bool administrator = true, bool has_instance_file = false, int build_kind = 1) {
        CacheRun run{{k_product, k_revision, u"Hello"},
                     has_instance_file,
                     u"C:\\setup\\",
                     u"setup.exe",
                     u"setup",
                     build_kind,
                     administrator,
                     u"C:\\Program Files\\",
                     u"C:\\users\\me\\",
                     {u"Main", u"100", u"Docs", u"50"},
                     [this] { return persisted; }};
        // cache is emplaced in the constructor body, after every member it refers to has been
        // built. Because it is declared last, it is destroyed first.
        cache.emplace(std::move(run), machine, installer, services);
        // The patch tests put setup.msp in this same folder, next to the .msi named here.
        variables.set(u"MSIFILE", u"C:\\temp\\qor1\\setup.msi", u"Initialization");
    }
    std::u16string get(std::u16string_view name) const { return variables.get(name); }

    FakeMachine machine;
    FakeInstaller installer;
    changes::TComponentStore store;
    std::u16string bitness = u"Win32";
    Lines persisted;
    // Each name the services report is appended to persisted, which the lambda in CacheRun hands
    // back.
    changes::ComponentServices services{store, machine, bitness, [this](const std::u16string& n) { persisted.push_back(n); }};
    script::TVariableManager manager;
    script::Variables variables{manager};
    std::optional<EngineCache> cache;
};

TEST(EngineCache, FirstInstallation) {
    for (bool administrator : {true, false}) {
        SCOPED_TRACE(administrator);
        CacheRunFixture run(administrator);
        run.cache->run(run.variables);
        // An administrator's cache goes under the machine-wide root and a user's under the
        // per-user root.
        std::u16string root = administrator ? k_common : k_local;
        EXPECT_EQ(run.get(u"PRODUCTCODE"), k_product);
        EXPECT_EQ(run.get(u"REVISIONCODE"), k_revision);
        EXPECT_EQ(run.get(u"ENGINECACHE"), root + k_revision + u"\\");
        EXPECT_EQ(run.get(u"UNINSTALLLINK"), root + k_revision + u"\\setup.exe");
        // Build kind 1 keeps data in a "data" folder under the setup folder.
        // BuildKindTwoKeepsItsDataInTheRevisionFolder shows the other kind.
        EXPECT_EQ(run.get(u"DATADIR"), u"C:\\setup\\data\\");
        EXPECT_EQ(run.get(u"TARGETDIR"), administrator ? u"C:\\Program Files\\Hello\\" : u"C:\\users\\me\\Hello\\");
        EXPECT_EQ(run.get(u"ALLUSERS"), administrator ? u"TRUE" : u"FALSE");
        for (auto name : {u"MAINTENANCE", u"NEEDSUPGRADE", u"RECOMMENDEDUPGRADE", u"NEWINSTANCE"})
            EXPECT_EQ(run.get(name), u"FALSE") << to_utf8(name);
        EXPECT_EQ(run.get(u"NATIVE_OLDLOG"), u"");
        EXPECT_TRUE(run.store.exists(changes::k_predefined_component));
        // With no earlier installation, the size comes from the running setup's list.
        EXPECT_EQ(run.store.GetComponentSize(u"Docs"), 50);
    }
}

TEST(EngineCache, BuildKindTwoKeepsItsDataInTheRevisionFolder) {
    CacheRunFixture run(true, false, 2);
    run.cache->run(run.variables);
    EXPECT_EQ(run.get(u"DATADIR"), k_common + k_revision + u"\\");
}

// The product installed through the native engine from this very revision.
TEST(EngineCache, NativeInstallationOfThisRevisionIsMaintenance) {
    for (bool has_instance_file : {false, true}) {
        SCOPED_TRACE(has_instance_file);
        CacheRunFixture run(true, has_instance_file);
        std::u16string folder = k_common + k_revision + u"\\";
        // The registration points at the very revision this run carries, with the native logs
        // beside it.
        run.machine.register_cache(Hive::LocalMachine, folder);
        run.machine.add_native_logs(folder + k_product);
        run.machine.add_file(folder + u"setup.dat", state_file({u"Main", u"Docs"}, {u"TRUE", u"FALSE"}, {u"Main", u"100"}));
        run.machine.add_file(folder + u"setup.lnk", "link one\r\nlink two\r\n");
        run.cache->run(run.variables);
        EXPECT_EQ(run.get(u"MAINTENANCE"), u"TRUE");
        EXPECT_EQ(run.get(u"NEEDSUPGRADE"), u"FALSE");
        EXPECT_EQ(run.get(u"NATIVE_OLDLOG"), u"");
        // NEWINSTANCE turns TRUE only when the run was built without an instance file.
        EXPECT_EQ(run.get(u"NEWINSTANCE"), has_instance_file ? u"FALSE" : u"TRUE");
        EXPECT_TRUE(run.store.GetComponentState(u"Main"));
        EXPECT_FALSE(run.store.GetComponentState(u"Docs"));
        // Only Main is selected in the saved state, so the baseline is Main's 100.
        EXPECT_EQ(run.store.installed_baseline(), 100);
        // setup.lnk is split on CRLF into one entry per line.
        EXPECT_EQ(run.cache->cached_lists().links, (Lines{u"link one", u"link two"}));
    }
}

TEST(EngineCache, WindowsInstallerDecidesUpgradeOrMaintenance) {
    struct Case {
        const char16_t* package;
        const char16_t* needs_upgrade;
        const char16_t* maintenance;
    } cases[] = {
        {u"{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}", u"FALSE", u"TRUE"},  // the same package, case aside
        {u"{00000000-0000-0000-0000-000000000000}", u"TRUE", u"FALSE"},
    };
    for (auto const& c : cases) {
        CacheRunFixture run;
        run.installer.installed = true;
        run.installer.package = c.package;
        run.cache->run(run.variables);
        EXPECT_EQ(run.get(u"NEEDSUPGRADE"), c.needs_upgrade);
        EXPECT_EQ(run.get(u"MAINTENANCE"), c.maintenance);
        EXPECT_EQ(run.get(u"NEWINSTANCE"), u"TRUE");
    }
}

// A question Windows Installer cannot answer must not pass for "not installed", which would
// start a first installation over the product.
TEST(EngineCache, UnansweredInstallerQuestionStopsTheBootstrap) {
    CacheRunFixture run;
    run.installer.fails = true;
    EXPECT_THROW(run.cache->run(run.variables), std::runtime_error);
    // The exception comes before MAINTENANCE is set, so it stays empty.
    EXPECT_EQ(run.get(u"MAINTENANCE"), u"");
}

// A newer revision started while an older one is installed through the native engine.
TEST(EngineCache, OlderNativeInstallationRecommendsAnUpgrade) {
    for (bool load_old : {false, true}) {
        SCOPED_TRACE(load_old);
        CacheRunFixture run;
        // LOADOLDDATA decides whether the old state file's selection replaces the running setup's.
        if (load_old) run.variables.set_compiler_variables({u"LOADOLDDATA", u"TRUE"});
        std::u16string old_folder = u"D:\\Cache\\" + k_old_revision + u"\\";
        run.machine.register_cache(Hive::LocalMachine, old_folder);
        run.machine.add_native_logs(old_folder + k_product);
        run.machine.add_file(old_folder + u"instance.dat", "x\r\ny\r\nz\r\n");
        run.machine.add_file(old_folder + u"setup.dat", state_file({u"Main", u"Docs"}, {u"FALSE", u"TRUE"}, {u"Docs", u"999"}));
        run.cache->run(run.variables);
        EXPECT_EQ(run.get(u"ENGINECACHE"), u"D:\\Cache\\" + k_revision + u"\\") << "the registered folder's parent is the root";
        EXPECT_EQ(run.get(u"NATIVE_OLDLOG"), old_folder + k_product);
        EXPECT_EQ(run.get(u"RECOMMENDEDUPGRADE"), u"TRUE");
        EXPECT_EQ(run.get(u"MAINTENANCE"), u"FALSE");
        // The old file selects Docs, and that reaches the store only when LOADOLDDATA is TRUE.
        EXPECT_EQ(run.store.GetComponentState(u"Docs"), load_old);
        EXPECT_EQ(run.store.GetComponentSize(u"Docs"), 50) << "the running setup's sizes stay";
    }
}

TEST(EngineCache, UserRegistrationWhenTheMachineOneIsGone) {
    CacheRunFixture run;
    // The machine-wide registration points at a folder this machine doesn't have, so the per-user
    // registration is used.
    run.machine.set_registry(Hive::LocalMachine, std::u16string(k_cache_registration_key) + k_product, u"",
                             u"E:\\Gone\\" + k_old_revision + u"\\");
    std::u16string user_folder = u"C:\\UserCache\\" + k_old_revision + u"\\";
    run.machine.register_cache(Hive::CurrentUser, user_folder);
    run.machine.add_native_logs(user_folder + k_product);
    run.cache->run(run.variables);
    EXPECT_EQ(run.get(u"ENGINECACHE"), u"C:\\UserCache\\" + k_revision + u"\\");
    EXPECT_EQ(run.get(u"NATIVE_OLDLOG"), user_folder + k_product);
}

TEST(EngineCache, UninstallCommandNamesTheInstalledRevision) {
    struct Case {
        const char16_t* command;
        const char16_t* revision;
    } cases[] = {
        {u"\"C:\\Cache\\{R1}\\setup.exe\" /remove /x=\"a b\"", u"{R1}"},
        {u"C:\\Cache\\{R2}\\setup.exe", u"{R2}"},
        {u"setup.exe", u""},
        {u"", u""},
    };
    // The revision is the name of the folder that holds setup.exe, with or without quotes and with
    // arguments after it. A bare file name or empty text gives none.
    for (auto const& c : cases) EXPECT_EQ(revision_of_uninstall_command(c.command), c.revision) << to_utf8(c.command);
}

TEST(EngineCache, PatchPackageLoadsTheInstalledSelection) {
    CacheRunFixture run;
    // A patch package beside MSIFILE is what makes after_msi_file read the installed selection.
    run.machine.add_file(u"C:\\temp\\qor1\\setup.msp");
    run.variables.set(u"TITLE", u"Hello", u"Initialization");
    // The uninstall entry is looked up under the product's title, and its command names the
    // installed revision folder.
    run.machine.set_registry(Hive::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello",
                             u"UninstallString", u"\"" + k_common + k_old_revision + u"\\setup.exe\" /u");
    std::u16string folder = k_common + k_old_revision + u"\\";
    run.machine.add_file(folder + u"setup.dat", state_file({u"Main", u"Docs"}, {u"TRUE", u"TRUE"}, {u"Main", u"7", u"Docs", u"5"}));
    run.machine.add_file(folder + u"setup.par", "/a\r\n/b");
    run.cache->run(run.variables);
    run.cache->after_msi_file(run.variables);
    EXPECT_EQ(run.cache->installed_revision_code(), k_old_revision);
    EXPECT_EQ(run.cache->identity().revision_code, k_revision) << "the patch keeps its own code";
    EXPECT_EQ(run.get(u"REVISIONCODE"), k_revision);
    EXPECT_TRUE(run.store.GetComponentState(u"Docs"));
    EXPECT_EQ(run.store.installed_baseline(), 150) << "both selected, at the sizes the store looks up first";
    // setup.par is split into lines, and the last line needs no CRLF.
    EXPECT_EQ(run.cache->cached_lists().parameters, (Lines{u"/a", u"/b"}));
}

TEST(EngineCache, NoPatchPackageReadsNothing) {
    CacheRunFixture run;
    run.machine.set_registry(Hive::CurrentUser, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello",
                             u"UninstallString", u"C:\\x\\{R}\\setup.exe");
    // There is no setup.msp here, so the registered uninstall command is not followed.
    run.cache->after_msi_file(run.variables);
    EXPECT_EQ(run.cache->installed_revision_code(), u"");
}

TEST(EngineCache, TransformInstance) {
    CacheRunFixture run;
    run.cache->run(run.variables);
    run.cache->transform_instance(run.variables);  // NEWINSTANCE is FALSE
    EXPECT_EQ(run.get(u"PRODUCTCODE"), k_product);
    EXPECT_FALSE(run.cache->new_instance());

    // Runs again on the same fixture, now with the product installed by Windows Installer under
    // this package, which sets NEWINSTANCE.
    run.installer.installed = true;
    run.installer.package = k_revision;
    run.cache->run(run.variables);
    ASSERT_EQ(run.get(u"NEWINSTANCE"), u"TRUE");
    run.cache->transform_instance(run.variables);
    // Both new codes come from FakeMachine's counter, in the order product first, then revision.
    EXPECT_EQ(run.get(u"PRODUCTCODE"), u"{00000001-ABCD-EF01-2345-6789ABCDEF01}");
    EXPECT_EQ(run.get(u"REVISIONCODE"), u"{00000002-ABCD-EF01-2345-6789ABCDEF01}");
    for (auto name : {u"MAINTENANCE", u"NEEDSUPGRADE", u"NEWINSTANCE"}) EXPECT_EQ(run.get(name), u"FALSE") << to_utf8(name);
    EXPECT_TRUE(run.cache->new_instance());
    EXPECT_FALSE(run.cache->instance_transform_done());
}

TEST(EngineCache, TransformInstanceIgnoredForAPatch) {
    CacheRunFixture run;
    run.installer.installed = true;
    run.cache->run(run.variables);
    // The patch package appears after run but before the transform, and that is enough for the
    // transform to be skipped.
    run.machine.add_file(u"C:\\temp\\qor1\\setup.msp");
    run.cache->transform_instance(run.variables);
    EXPECT_EQ(run.get(u"PRODUCTCODE"), k_product);
}

TEST(EngineCache, OverrideCacheMovesTheCache) {
    CacheRunFixture run;
    run.cache->run(run.variables);
    // The value is given without a trailing backslash, and the next line checks that
    // before_statement adds one.
    run.variables.set(u"OVERRIDECACHE", u"C:\\New\\Cache", u"Set Variable");
    run.cache->before_statement(run.variables);
    EXPECT_EQ(run.get(u"OVERRIDECACHE"), u"C:\\New\\Cache\\");
    EXPECT_EQ(run.get(u"ENGINECACHE"), u"C:\\New\\Cache\\" + k_revision + u"\\");
    EXPECT_FALSE(run.machine.folder_exists(u"C:\\New")) << "folders made only for the test are removed again";
    size_t created = run.machine.created.size();
    run.cache->before_statement(run.variables);
    EXPECT_EQ(run.machine.created.size(), created) << "an applied value is not applied again";

    // A drive whose root isn't in the fake machine can't be created, so the override is cleared.
    run.variables.set(u"OVERRIDECACHE", u"Q:\\Nowhere", u"Set Variable");
    run.cache->before_statement(run.variables);
    EXPECT_EQ(run.get(u"OVERRIDECACHE"), u"");
}

TEST(EngineCache, AfterScriptRemovesSourcesAndWritesRememberedVariables) {
    CacheRunFixture run(true, false, 2);
    // With CACHESOURCES false, the Sources folder is removed after the script and Offline is left
    // alone.
    run.variables.set_compiler_variables({u"CACHESOURCES", u"false"});
    std::u16string folder = k_common + k_revision + u"\\";
    run.machine.add_file(folder + u"setup.dat", state_file({u"Main"}, {u"TRUE"}));
    run.machine.add_file(folder + u"Sources\\a.cab");
    run.machine.add_file(folder + u"Offline\\b.cab");
    run.cache->run(run.variables);
    run.variables.set(u"ZELK_COMPRESS_INSTALLER_CACHE", u"TRUE", u"Initialization");
    run.variables.set(u"COLOUR", u"blue", u"Set Variable");
    // persisted is set after run, and the fixture's lambda reads it when after_script asks.
    run.persisted = {u"COLOUR"};
    run.cache->after_script(run.variables);
    EXPECT_FALSE(run.machine.folder_exists(folder + u"Sources"));
    EXPECT_TRUE(run.machine.exists(folder + u"Offline\\b.cab"));
    EXPECT_EQ(run.machine.marked, (std::vector<std::u16string>{folder_key(folder) + u" compressed"}));
    // The remembered variable's value is written into the revision's state file.
    EXPECT_NE(run.machine.read(folder + u"setup.dat")->find("blue"), std::string::npos);
}

// After a removal the remembered variables must not bring the deleted revision folder back;
// after an installation the whole state file is written, not only its variables.
TEST(EngineCache, AfterScriptFollowsTheRunFlags) {
    std::u16string folder = k_common + k_revision + u"\\";
    {
        CacheRunFixture run;
        run.cache->run(run.variables);
        run.persisted = {u"COLOUR"};
        run.cache->after_script(run.variables, {false, true});
        EXPECT_FALSE(run.machine.folder_exists(folder));
    }
    {
        CacheRunFixture run;
        run.cache->run(run.variables);
        // An empty state file is placed first, so finding "Main" proves that the component names
        // were written.
        run.machine.add_file(folder + u"setup.dat", "");
        run.cache->after_script(run.variables, {true, false});
        EXPECT_NE(run.machine.read(folder + u"setup.dat")->find("Main"), std::string::npos);
    }
}

// An empty or malformed revision code must never turn the cache root into the folder cleaned.
TEST(EngineCache, AfterScriptTouchesOnlyGuidNamedFolders) {
    // Each revision code is one that is not in GUID form. Empty text and ".." would otherwise name
    // the root itself or its parent.
    for (std::u16string revision : {std::u16string(), std::u16string(u".."), std::u16string(u"{not a guid}")}) {
        FakeMachine machine;
        FakeInstaller installer;
        changes::TComponentStore store;
        std::u16string bitness = u"Win32";
        changes::ComponentServices services{store, machine, bitness, [](const std::u16string&) {}};
        // Build kind 2, with empty folders for the later fields and one remembered variable, so
        // after_script has something to write.
        CacheRun setup{{k_product, revision, u"Hello"}, false, u"C:\\setup\\", u"setup.exe", u"setup", 2, true, {}, {}, {},
                       [] { return Lines{u"X"}; }};
        EngineCache cache(setup, machine, installer, services);
        script::TVariableManager manager;
        script::Variables variables(manager);
        variables.set_compiler_variables({u"CACHESOURCES", u"FALSE"});
        // A file elsewhere under the root has to survive the cleanup.
        machine.add_file(k_common + u"Other\\keep.txt");
        cache.after_script(variables);
        EXPECT_TRUE(machine.exists(k_common + u"Other\\keep.txt"));
        EXPECT_TRUE(machine.marked.empty());
    }
}

TEST(EngineCache, InstanceFileAndGuidTexts) {
    // The byte-order mark is dropped, lines may end in CRLF or LF, and the title is decoded from
    // UTF-8.
    auto parsed = parse_instance_file("\xEF\xBB\xBF{P}\r\n{R}\nTitle \xC3\xA4\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->product_code, u"{P}");
    EXPECT_EQ(parsed->revision_code, u"{R}");
    EXPECT_EQ(parsed->title, u"Title \u00e4");
    // Fewer than three lines, or none, gives no result.
    EXPECT_FALSE(parse_instance_file("{P}\r\n"));
    EXPECT_FALSE(parse_instance_file(""));

    EXPECT_TRUE(is_registry_guid(k_product));
    EXPECT_TRUE(is_registry_guid(u"{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));
    // Rejected in turn: empty text, bare braces, missing braces, a non-hex digit, and hyphens in
    // the wrong places.
    for (auto text : {u"", u"{}", u"11111111-2222-3333-4444-555555555555", u"{11111111-2222-3333-4444-55555555555G}",
                      u"{111111112222-3333-4444-555555555555-}"})
        EXPECT_FALSE(is_registry_guid(text)) << to_utf8(text);
}

// The journal answers for this very product; any other code, or this one not installed
// natively here, is asked of Windows Installer.
TEST(EngineCache, IsMsiSetupInstalledAsksTheJournalFirstThenWindowsInstaller) {
    const std::u16string other = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";
    struct Case {
        bool native_here, msi_installed;
        std::u16string code;
        std::u16string_view result;
        Lines asked_msi;
    };
    const Case cases[] = {
        {true, false, lower(k_product), u"TRUE", {}},  // codes compare without case
        {true, false, other, u"FALSE", {other}},        // our journal says nothing of another product
        {false, true, k_product, u"TRUE", {k_product}},
        {false, false, k_product, u"FALSE", {k_product}},
    };
    // Runs the bootstrap and, when asked, the statement; answers the fixture.
    auto run_script = [](const Case& c, bool with_statement) {
        auto run = std::make_unique<CacheRunFixture>();
        if (c.native_here) {
            std::u16string folder = k_common + k_revision + u"\\";
            run->machine.register_cache(Hive::LocalMachine, folder);
            run->machine.add_native_logs(folder + k_product);
        }
        run->installer.installed = c.msi_installed;
        script::testing::ScriptFixture f;
        f.add(u"Set Variable", {u"R", u"unset"});
        // The answer is stored in R through the "$R$" reference. The earlier Set Variable ensures
        // R holds something other than the result.
        if (with_statement) f.add(u"Is MSI Setup Installed", {c.code, u"$R$"});
        script::Payload payload = f.round_trip();
        script::StatementHandlers handlers;
        add_cache_statements(handlers, *run->cache);
        script::testing::RecordingHost host;
        // The cache is passed as the interpreter's hooks, so the bootstrap runs before the
        // statements.
        script::Interpreter(payload, run->variables, {host, handlers, &*run->cache, nullptr, {}, {}, {}}).run();
        return run;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.code) + (c.native_here ? " native" : "") + (c.msi_installed ? " msi" : ""));
        // This run without the statement counts the questions the bootstrap alone puts to Windows
        // Installer.
        auto bootstrap_only = run_script(c, false);
        auto run = run_script(c, true);
        EXPECT_EQ(run->get(u"R"), c.result);
        Lines& asked = run->installer.asked;
        // Drops the bootstrap's questions, so what is left are the ones the statement asked.
        asked.erase(asked.begin(), asked.begin() + std::ptrdiff_t(bootstrap_only->installer.asked.size()));
        EXPECT_EQ(asked, c.asked_msi);
    }
}

}  // namespace
}  // namespace kv::engine
