/*
 * Maintains the engine's per-revision cache folder and the state it holds between runs. run is the
 * bootstrap. It sets the identity variables, decides between a first installation, maintenance and
 * an upgrade from the native logs, the cache registration and Windows Installer, and loads saved
 * component states, link and parameter lists, and an earlier installation's data. after_msi_file,
 * transform_instance and before_statement rerun parts of that when a patch, a second instance or a
 * cache override appears, and after_script saves the state back. All of them share m_run's
 * identity, m_installed_revision and m_lists, and reach the machine only through CacheSystem.
 */
#include "engine/cache/engine_cache.h"

#include "base/paths.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "statements/statement_slots.h"

#include <algorithm>

namespace kv::engine {

namespace {

// Source names passed to variables.set, recording where each value came from.
constexpr std::u16string_view k_bootstrap = u"Bootstrap";
constexpr std::u16string_view k_initialization = u"Initialization";
constexpr std::u16string_view k_uninstall_key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::u16string_view k_instance_file = u"instance.dat";
constexpr std::u16string_view k_log_suffixes[] = {u".native.elements.log", u".native.data.log", u".native.weight.log",
                                                  u".native.bitness.log"};
// How many passes delete_folder_tree gets when after_script drops cached sources.
constexpr int k_cleanup_passes = 3;

// The last name of a folder, with or without its trailing backslash.
std::u16string last_name(std::u16string_view folder) { return file_name_of(without_backslash(std::u16string(folder))); }

// The result serves as a cache root, to which a revision code is appended directly.
std::u16string parent_folder(std::u16string_view folder) { return folder_of(without_backslash(std::u16string(folder))); }

bool compiler_flag_true(const script::Variables& variables, std::u16string_view name) {
    // The name is a compiler variable such as "#LOADOLDDATA#". Only a case-insensitive "TRUE"
    // after expansion counts; any other text is false.
    return equals_ignore_case(variables.expand_compiler_variables(name), u"TRUE");
}

}  // namespace

EngineCache::EngineCache(CacheRun run, CacheSystem& system, InstallerQueries& installer,
                         changes::ComponentServices& components)
    : m_run(std::move(run)), m_system(system), m_installer(installer), m_components(components) {}

// ---- finding things ----

EngineCache::Registration EngineCache::registered(Hive hive) {
    // The key's default value, read with the empty name, holds the registered revision folder.
    std::optional<std::u16string> folder =
        m_system.read_registry(hive, std::u16string(k_cache_registration_key) + m_run.identity.product_code, u"");
    if (!folder) return {};
    return {true, *folder};
}

EngineCache::Registration EngineCache::registered_folder() {
    Registration machine = registered(Hive::LocalMachine);
    // The machine registration wins only while its folder still exists. Otherwise the user hive's
    // answer is returned, found or not.
    if (machine.found && m_system.folder_exists(machine.folder)) return machine;
    return registered(Hive::CurrentUser);
}

// Order of choice: OVERRIDECACHE, then the parent of a registered folder, then the shell folders,
// and finally a folder beside the Desktop.
std::u16string EngineCache::cache_root(const script::Variables& variables, bool all_users) {
    std::u16string override_folder = variables.get(u"OVERRIDECACHE");
    if (!override_folder.empty()) return with_backslash(override_folder);

    Registration registration = registered_folder();
    // A registered folder named after this run's revision code does not decide the root; the shell
    // folders do. Registered "D:\Cache\{R1}\" with revision {R2} gives root "D:\Cache\".
    if (registration.found && !registration.folder.empty() &&
        !equals_ignore_case(last_name(registration.folder), m_run.identity.revision_code)) {
        std::u16string parent = parent_folder(registration.folder);
        if (!parent.empty()) return parent;
    }

    // all_users picks CommonAppData, otherwise LocalAppData, and RoamingAppData is tried next. The
    // first non-empty answer wins.
    for (ShellFolder which : {all_users ? ShellFolder::CommonAppData : ShellFolder::LocalAppData, ShellFolder::RoamingAppData}) {
        std::u16string folder = m_system.shell_folder(which);
        if (!folder.empty()) return with_backslash(folder);
    }
    std::u16string desktop = m_system.shell_folder(ShellFolder::Desktop);
    // With no shell folder either, the root becomes "Application Data\" under the Desktop's
    // parent.
    return parent_folder(desktop) + u"Application Data\\";
}

std::optional<std::u16string> EngineCache::revision_folder_state_file(std::u16string_view folder) {
    std::u16string base = with_backslash(std::u16string(folder));
    // A folder without qor.lib is treated as having no state file.
    if (!m_system.exists(base + u"qor.lib")) return std::nullopt;
    return changes::find_cached_state_file(base, m_system);
}

bool EngineCache::native_logs_exist(std::u16string_view prefix) {
    // An empty prefix never matches, and all four log files must exist for a true result.
    if (prefix.empty()) return false;
    return std::all_of(std::begin(k_log_suffixes), std::end(k_log_suffixes),
                       [&](std::u16string_view suffix) { return m_system.exists(std::u16string(prefix) + std::u16string(suffix)); });
}

std::u16string EngineCache::native_log_prefix(const script::Variables& variables) {
    std::u16string logging = variables.get(u"NATIVE_LOGGING");
    // NATIVE_LOGGING is used only when it is set, is not "FALSE", its folder exists and all four
    // logs are present. Otherwise the prefix is the revision folder followed by the product code.
    if (!logging.empty() && !equals_ignore_case(logging, u"FALSE") && m_system.folder_exists(folder_of(logging)) &&
        native_logs_exist(logging))
        return logging;
    return cache_root(variables, m_run.administrator) + m_run.identity.revision_code + u"\\" + m_run.identity.product_code;
}

bool EngineCache::native_installation(const script::Variables& variables) {
    // Both the native logs and a registration whose folder is named after the current revision
    // code are needed.
    if (!native_logs_exist(native_log_prefix(variables))) return false;
    Registration registration = registered_folder();
    return registration.found && equals_ignore_case(last_name(registration.folder), m_run.identity.revision_code);
}

bool EngineCache::setup_installed(const script::Variables& variables, std::u16string_view product_code) {
    // The journal speaks for this product only: any other product code (a prerequisite
    // package, say) is Windows Installer's to answer.
    if (equals_ignore_case(product_code, m_run.identity.product_code) && native_installation(variables)) return true;
    return m_installer.product_installed(product_code);
}

const std::u16string& EngineCache::folder_revision() const {
    // Only when build_kind is 3 does a revision found through a patch (see after_msi_file) replace
    // the run's own revision code.
    return m_run.build_kind == 3 && !m_installed_revision.empty() ? m_installed_revision : m_run.identity.revision_code;
}

std::u16string EngineCache::revision_folder(const script::Variables& variables) {
    return cache_root(variables, m_run.administrator) + folder_revision() + u"\\";
}

bool EngineCache::all_users_guess(const script::Variables& variables) {
    std::u16string per_user = cache_root(variables, false) + folder_revision() + u"\\" + m_run.base_name + u".dat";
    // If no per-user state file exists, the guess is all users. If one does, the answer is whether
    // the MSI file's folder holds a revision state file.
    if (!m_system.exists(per_user)) return true;
    return revision_folder_state_file(folder_of(variables.get(u"MSIFILE"))).has_value();
}

changes::StateFileResult EngineCache::load_state(std::u16string_view path, changes::LoadMode mode,
                                                 script::Variables& variables, bool installed_selection) {
    // persisted_variables may be unset. known marks the count before loading, so only names the
    // load appended are remembered below.
    Lines persisted = m_run.persisted_variables ? m_run.persisted_variables() : Lines{};
    size_t known = persisted.size();
    changes::ComponentStateContext context{m_components.store, variables, persisted, m_components.bitness_mode};
    changes::StateFileResult result;
    try {
        result = installed_selection ? changes::load_installed_selection(path, context, m_system, mode)
                                     : changes::LoadComponentStates(path, mode, context, m_system);
    } catch (const changes::StateFileError&) {
        // The default result is returned, and no new variable names are remembered.
        return {};  // an unreadable file counts as none
    }
    for (size_t i = known; i < persisted.size(); ++i) m_components.remember_variable(persisted[i]);
    return result;
}

void EngineCache::load_lines(std::u16string_view path, Lines& into) {
    try {
        // A file that is missing leaves the list unchanged; a file that is read replaces its
        // contents.
        if (std::optional<std::string> bytes = m_system.read(path)) into = utf8_lines(*bytes);
    } catch (const changes::StateFileError&) {
        // An unreadable list loads nothing.
    }
}

// ---- the bootstrap ----

void EngineCache::run(script::Variables& variables) {
    const InstanceIdentity& id = m_run.identity;
    auto set = [&](std::u16string_view name, std::u16string_view value) { variables.set(name, value, k_bootstrap); };
    set(u"PRODUCTCODE", id.product_code);
    set(u"REVISIONCODE", id.revision_code);

    // Administrators get a target under the program files folder, other users one under the
    // documents parent folder.
    std::u16string target_base = m_run.administrator ? m_run.program_files_folder : m_run.documents_parent_folder;
    std::u16string default_target = target_base + id.title + u"\\";

    std::u16string root = cache_root(variables, m_run.administrator);
    // With build_kind 2 DATADIR is this revision folder itself; otherwise it is the engine
    // folder's "data\" subfolder.
    std::u16string revision_folder = root + id.revision_code + u"\\";
    set(u"UNINSTALLLINK", revision_folder + m_run.engine_file_name);
    set(u"ENGINECACHE", revision_folder);
    set(u"DATADIR", m_run.build_kind == 2 ? revision_folder : m_run.engine_folder + u"data\\");

    // A question Windows Installer cannot answer ends the start with its reason: going on as a
    // first installation could install over a product that is there.
    bool installed = native_installation(variables) || m_installer.product_installed(id.product_code);
    bool needs_upgrade = false;
    if (installed) {
        // An upgrade needs Windows Installer to report the product as installed with a package
        // code other than this revision code. An installation seen only through the native logs
        // gives no package code and product_installed false, so it lands in maintenance.
        std::optional<std::u16string> package = m_installer.package_code(id.product_code);
        bool same_package = package && equals_ignore_case(*package, id.revision_code);
        needs_upgrade = !same_package && m_installer.product_installed(id.product_code);
    }
    set(u"NEEDSUPGRADE", bool_text(needs_upgrade));
    bool maintenance = !needs_upgrade && installed;
    // Old data is loaded early only for an upgrade, and only when "#LOADOLDDATA#" expands to TRUE.
    bool load_old_data = needs_upgrade && compiler_flag_true(variables, u"#LOADOLDDATA#");
    set(u"MAINTENANCE", bool_text(maintenance));

    std::u16string state_file = revision_folder + m_run.base_name + u".dat";
    if (maintenance) {
        // Maintenance loads the installed selection and replaces both lists from the revision
        // folder.
        load_state(state_file, changes::LoadMode::Replace, variables, true);
        load_lines(revision_folder + m_run.base_name + u".lnk", m_lists.links);
        load_lines(revision_folder + m_run.base_name + u".par", m_lists.parameters);
    } else {
        // A fresh start resets the store to the payload sizes and sets default variables; the
        // links list is not cleared here. A state file already in the revision folder is then
        // loaded without the installed selection.
        m_components.store.start_fresh(m_run.payload_sizes);
        m_lists.parameters.clear();
        set(u"TARGETDIR", default_target);
        set(u"STARTMENU", id.title);
        set(u"ALLUSERS", bool_text(m_run.administrator));
        if (m_system.exists(state_file)) load_state(state_file, changes::LoadMode::Replace, variables, false);
    }

    // Earlier installations of the product.
    Registration machine = registered(Hive::LocalMachine), user = registered(Hive::CurrentUser);
    std::u16string earlier;
    bool machine_usable = machine.found && m_system.folder_exists(machine.folder);
    // The machine folder is used unless it lacks the native logs while the user folder has them.
    // Machine present without logs and user with logs gives the user folder.
    if (machine_usable && !(!native_logs_exist(machine.folder + id.product_code) && user.found &&
                            native_logs_exist(user.folder + id.product_code)))
        earlier = machine.folder;
    else if (user.found)
        earlier = user.folder;
    set(u"NATIVE_OLDLOG", u"");
    // NATIVE_OLDLOG is cleared first so a rerun never keeps an earlier value. It is set only when
    // the earlier folder has all logs and is not named after the current revision.
    if (!earlier.empty() && native_logs_exist(earlier + id.product_code) &&
        !equals_ignore_case(last_name(earlier), id.revision_code))
        set(u"NATIVE_OLDLOG", earlier + id.product_code);

    std::optional<std::u16string> earlier_state;
    if (!earlier.empty() && m_system.folder_exists(earlier)) {
        Lines candidates;
        for (const std::u16string& name : m_system.list_folder(earlier)) {
            // Only names longer than ".dat" itself qualify, and instance.dat is never a state
            // file.
            if (name.size() > 4 && equals_ignore_case(name.substr(name.size() - 4), u".dat") &&
                !equals_ignore_case(name, k_instance_file))
                candidates.push_back(name);
        }
        // A single candidate is taken as is. Among several, the first whose stem also has .exe,
        // .res and .par files wins, and its .lnk list is loaded if present.
        if (candidates.size() == 1) {
            earlier_state = earlier + candidates.front();
        } else {
            for (const std::u16string& name : candidates) {
                std::u16string stem = earlier + name.substr(0, name.size() - 4);
                if (m_system.exists(stem + u".exe") && m_system.exists(stem + u".res") && m_system.exists(stem + u".par")) {
                    earlier_state = earlier + name;
                    if (m_system.exists(stem + u".lnk")) load_lines(stem + u".lnk", m_lists.links);
                    break;
                }
            }
        }
        if (earlier_state && load_old_data) {
            load_state(*earlier_state, changes::LoadMode::ReplaceWithoutSizes, variables, false);
            // Resetting earlier_state keeps the second-chance load below from loading the same
            // file again.
            earlier_state.reset();
        }
    }

    bool recommended = !variables.get(u"NATIVE_OLDLOG").empty();
    set(u"RECOMMENDEDUPGRADE", bool_text(recommended));
    // This load runs when the upgrade path did not load the data. Here "#LOADOLDDATA#" is checked
    // again without requiring needs_upgrade.
    if (recommended && earlier_state && compiler_flag_true(variables, u"#LOADOLDDATA#"))
        load_state(*earlier_state, changes::LoadMode::ReplaceWithoutSizes, variables, false);

    // A new instance is offered only when no instance file exists and the product is already
    // present.
    bool new_instance = !m_run.has_instance_file && (maintenance || needs_upgrade);
    variables.set(u"NEWINSTANCE", bool_text(new_instance), k_initialization);
}

// ---- patch packages ----

void EngineCache::after_msi_file(script::Variables& variables) {
    std::u16string msi_folder = folder_of(variables.get(u"MSIFILE"));
    // Nothing happens unless a .msp named after the base name sits beside MSIFILE.
    if (!m_system.exists(msi_folder + m_run.base_name + u".msp")) return;

    std::u16string own_revision = m_run.identity.revision_code;
    // Clearing the code first means a command found in neither hive leaves the installed revision
    // empty. The own revision is restored at the end.
    m_run.identity.revision_code.clear();
    std::u16string key = std::u16string(k_uninstall_key) + variables.get(u"TITLE");
    // CurrentUser is asked before LocalMachine, and the first non-empty revision parsed from
    // UninstallString stops the search.
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        if (std::optional<std::u16string> command = m_system.read_registry(hive, key, u"UninstallString"))
            m_run.identity.revision_code = revision_of_uninstall_command(*command);
        if (!m_run.identity.revision_code.empty()) break;
    }
    m_installed_revision = m_run.identity.revision_code;

    if (!m_installed_revision.empty()) {
        // Both cache_root and all_users_guess run while the identity carries the installed
        // revision, so their folder checks compare against it.
        std::u16string folder = cache_root(variables, all_users_guess(variables)) + m_installed_revision + u"\\";
        load_state(folder + m_run.base_name + u".dat", changes::LoadMode::Replace, variables, true);
        load_lines(folder + m_run.base_name + u".lnk", m_lists.links);
        load_lines(folder + m_run.base_name + u".par", m_lists.parameters);
    }
    m_run.identity.revision_code = own_revision;
}

// ---- a second instance ----

void EngineCache::transform_instance(script::Variables& variables) {
    // Both NEWINSTANCE and the absence of a patch file are required. The fresh GUIDs are
    // uppercased, and run then recomputes every bootstrap variable for the new identity.
    if (!is_true(variables.get(u"NEWINSTANCE"))) return;
    if (m_system.exists(folder_of(variables.get(u"MSIFILE")) + m_run.base_name + u".msp")) return;
    m_run.identity.product_code = upper(m_system.new_guid());
    m_run.identity.revision_code = upper(m_system.new_guid());
    m_new_instance = true;
    m_instance_transform_done = false;
    run(variables);
}

// ---- moving the cache ----

bool EngineCache::create_folders(std::u16string_view folder, std::vector<std::u16string>& created) {
    // The walk climbs from the folder until an existing ancestor or a root whose parent equals
    // itself. Creation then goes top down. For "D:\a\b\" with only "D:\" existing, it creates
    // "D:\a", then "D:\a\b".
    std::u16string path = without_backslash(std::u16string(folder));
    std::vector<std::u16string> missing;
    while (!path.empty() && !m_system.folder_exists(path)) {
        missing.push_back(path);
        std::u16string parent = without_backslash(folder_of(path));
        if (parent == path) break;
        path = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // created lists only folders actually made, so the caller can remove them deepest first.
        if (!m_system.create_folder(*it)) return false;
        created.push_back(*it);
    }
    return m_system.folder_exists(folder);
}

void EngineCache::before_statement(script::Variables& variables) {
    std::u16string requested = variables.get(u"OVERRIDECACHE");
    // An unset value, or one already applied, does nothing, so run happens once for each new
    // override.
    if (requested.empty() || requested == m_applied_override) return;
    std::vector<std::u16string> created;
    if (!create_folders(requested, created)) {
        // On failure, the folders made so far are removed deepest first and the override is
        // cleared under its own source name.
        for (auto it = created.rbegin(); it != created.rend(); ++it) m_system.remove_empty_folder(*it);
        variables.set(u"OVERRIDECACHE", u"", u"Failed Cache Override");
        m_applied_override.clear();
        return;
    }
    std::u16string folder = with_backslash(requested);
    // The backslash form is stored before run, so cache_root picks up the new root.
    variables.set(u"OVERRIDECACHE", folder, u"Inject Override Command Line");
    run(variables);
    m_applied_override = folder;
    // The folders were made only to prove the place usable; one that received files stays.
    for (auto it = created.rbegin(); it != created.rend(); ++it) m_system.remove_empty_folder(*it);
}

// ---- after the script ----

void EngineCache::after_script(script::Variables& variables, const changes::RunFlags& flags) {
    std::u16string root = cache_root(variables, m_run.administrator);
    const std::u16string& revision = folder_revision();
    // Only a folder named by a GUID below the cache root is ever touched: an empty or odd
    // revision code must never make the cache root itself the target.
    if (!is_registry_guid(revision)) return;
    // The cache root is not applied to the GUID check; only the revision part is.
    std::u16string revision_folder = root + revision + u"\\";

    // With build_kind 2 and "#CACHESOURCES#" FALSE, every subfolder except OFFLINE is deleted from
    // the revision folder.
    if (m_run.build_kind == 2 && equals_ignore_case(variables.expand_compiler_variables(u"#CACHESOURCES#"), u"FALSE") &&
        m_system.folder_exists(revision_folder)) {
        for (const std::u16string& name : m_system.list_subfolders(revision_folder))
            if (!equals_ignore_case(name, u"OFFLINE")) m_system.delete_folder_tree(revision_folder + name, k_cleanup_passes);
    }

    // A removed product's folder is gone and must not come back.
    if (flags.removed) return;
    Lines persisted = m_run.persisted_variables ? m_run.persisted_variables() : Lines{};
    std::vector<std::u16string> created;
    // The folder is created only when there are persisted variables to save. Otherwise it must
    // already exist for anything below to happen.
    if (!persisted.empty()) create_folders(revision_folder, created);
    if (!m_system.folder_exists(revision_folder)) return;
    m_system.mark_cache_folder(revision_folder, is_true(variables.get(u"ZELK_COMPRESS_INSTALLER_CACHE")));
    // With no persisted variables and no installation, there is nothing to save beyond marking the
    // folder.
    if (persisted.empty() && !flags.installed) return;
    changes::ComponentStateContext context{m_components.store, variables, persisted, m_components.bitness_mode};
    // An installation saves the full state; other runs save only the variables.
    changes::SaveMode mode = flags.installed ? changes::SaveMode::Full : changes::SaveMode::VariablesOnly;
    try {
        changes::SaveComponentStates(revision_folder + m_run.base_name + u".dat", mode, context, m_system,
                                     variables.get(u"DATADIR"));
    } catch (const changes::StateFileError&) {
        // The cache is a convenience for later runs; the installation itself is done.
    }
}

void add_cache_statements(script::StatementHandlers& handlers, EngineCache& cache) {
    // Runs only the second-instance step; the statement's own parameters are not read.
    handlers.add(u"Transform Instance", [&cache](script::StatementContext& s) { cache.transform_instance(s.variables()); });
    statements::add_handler(handlers, u"Is MSI Setup Installed",
                            [&cache](script::StatementContext& s, const statements::StatementSlots& p) {
                                bool installed = cache.setup_installed(s.variables(), s.path(p[u"product-code"]));
                                std::u16string result = s.variable(p[u"result"]);
                                // setup_installed has already run, and may have raised, before an
                                // empty result slot skips the assignment.
                                if (result.empty()) return;
                                s.variables().ensure_result_variable(result, s.name());
                                s.variables().set(result, bool_text(installed), u"MsiQueryProductState");
                            });
}

}  // namespace kv::engine
