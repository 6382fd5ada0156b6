// The engine cache: where an installed product keeps its setup engine, and the bootstrap that
// recognises an installed product at the start of a run (maintenance, upgrades, a second
// instance), moves the cache on request and tidies the revision folder after the script.
#pragma once

#include "changes/apply_changes.h"
#include "changes/component_statements.h"
#include "engine/cache/cache_system.h"
#include "engine/cache/instance_identity.h"
#include "script/statement_context.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::engine {

inline constexpr std::u16string_view k_cache_registration_key = u"SOFTWARE\\Brellin\\Korvane\\Ident.Cache\\";

struct CacheRun {
    InstanceIdentity identity;       // the payload's, or "instance.dat"'s when the engine has one
    bool has_instance_file = false;  // the engine's folder holds "instance.dat"
    std::u16string engine_folder;    // with trailing backslash
    std::u16string engine_file_name; // "setup.exe"
    std::u16string base_name;        // "setup"
    int build_kind = 0;
    bool administrator = false;
    std::u16string program_files_folder;     // with trailing backslash
    std::u16string documents_parent_folder;  // with trailing backslash
    Lines payload_sizes;                     // component name/size pairs
    // The run's remembered variables (the interpreter's list).
    std::function<Lines()> persisted_variables;
};

// The two lists the change engines read: the cached ".lnk" and ".par" files, one entry a line.
struct CachedLists {
    Lines links;
    Lines parameters;
};

class EngineCache : public script::Bootstrap, public changes::ProductCache {
public:
    EngineCache(CacheRun run, CacheSystem& system, InstallerQueries& installer, changes::ComponentServices& components);

    // The bootstrap, at the start of the run and again when the cache moves.
    void run(script::Variables& variables) override;
    // A patch package beside the MSI path: read the installed product it patches.
    void after_msi_file(script::Variables& variables) override;
    // A new "OVERRIDECACHE" moves the cache.
    void before_statement(script::Variables& variables) override;

    // "Is MSI Setup Installed": this product installed here through the native engine, else
    // what Windows Installer says of the product code.
    bool setup_installed(const script::Variables& variables, std::u16string_view product_code);
    // "Transform Instance": a second instance of the product with new codes.
    void transform_instance(script::Variables& variables);
    // Sources removed (build kind 2 when asked), the revision folder marked, the remembered
    // variables written (the whole state file after an installation; nothing once the
    // product was removed).
    void after_script(script::Variables& variables, const changes::RunFlags& flags = {});

    const InstanceIdentity& identity() const { return m_run.identity; }
    const std::u16string& installed_revision_code() const { return m_installed_revision; }
    bool new_instance() const { return m_new_instance; }
    bool instance_transform_done() const { return m_instance_transform_done; }
    const CachedLists& cached_lists() const { return m_lists; }

    // The folder under which revision folders lie, with a trailing backslash.
    std::u16string cache_root(const script::Variables& variables, bool all_users) override;
    std::u16string product_code() const override { return m_run.identity.product_code; }
    std::u16string revision_code() const override { return folder_revision(); }
    std::u16string product_title() const override { return m_run.identity.title; }
    // The running setup's revision folder (for a patch: the installed revision's), with a
    // trailing backslash; the remembered language file lies there.
    std::u16string revision_folder(const script::Variables& variables);
    // The folder's component state file when it is a revision folder.
    std::optional<std::u16string> revision_folder_state_file(std::u16string_view folder);

private:
    struct Registration {
        bool found = false;
        std::u16string folder;  // as registered: with a trailing backslash
    };
    Registration registered(Hive hive);
    // HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER when that is missing or its folder is gone.
    Registration registered_folder();
    bool native_logs_exist(std::u16string_view prefix);
    std::u16string native_log_prefix(const script::Variables& variables);
    bool native_installation(const script::Variables& variables);
    bool all_users_guess(const script::Variables& variables);
    // The revision code that names the running setup's cache folder.
    const std::u16string& folder_revision() const;
    changes::StateFileResult load_state(std::u16string_view path, changes::LoadMode mode, script::Variables& variables,
                                        bool installed_selection);
    void load_lines(std::u16string_view path, Lines& into);
    bool create_folders(std::u16string_view folder, std::vector<std::u16string>& created);

    CacheRun m_run;
    CacheSystem& m_system;
    InstallerQueries& m_installer;
    changes::ComponentServices& m_components;
    CachedLists m_lists;
    std::u16string m_installed_revision;
    std::u16string m_applied_override;
    bool m_new_instance = false;
    bool m_instance_transform_done = false;
};

// Registers "Transform Instance" and "Is MSI Setup Installed".
void add_cache_statements(script::StatementHandlers& handlers, EngineCache& cache);

}  // namespace kv::engine
