// "Apply Changes" and "Apply Patch": where an installation, modification, repair or removal
// actually happens. Chooses the engine, makes sure the installation data can be reached,
// runs the engine, reports the outcome, and after a successful run keeps the engine cache,
// the uninstall registration and the identification tags in step with the product.
#pragma once

#include "changes/apply_result.h"
#include "changes/component_statements.h"
#include "changes/identification_tags.h"
#include "changes/lifecycle_system.h"
#include "changes/native_changes.h"
#include "changes/package_activation.h"
#include "script/engine_text.h"
#include "script/statement_context.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kv::changes {

// What the engine cache knows about the product and where its revision folders lie.
class ProductCache {
public:
    virtual ~ProductCache() = default;
    // With a trailing backslash.
    virtual std::u16string cache_root(const script::Variables& variables, bool all_users) = 0;
    virtual std::u16string product_code() const = 0;
    // The code that names the running setup's revision folder.
    virtual std::u16string revision_code() const = 0;
    virtual std::u16string product_title() const = 0;
};

// The setup as built and started: fixed for the run.
struct SetupFiles {
    std::u16string engine_file;    // the running engine, full path
    std::u16string engine_folder;  // with a trailing backslash
    std::u16string base_name;      // the engine base name
    int build_kind = 0;
    // Publisher, contact, help link, update link, comments, version.
    std::array<std::u16string, 6> product_information;
    std::u16string source_path;  // "/p=": where the installation sources are, or empty
};

// The run's flags that the end of the run reads.
struct RunFlags {
    bool installed = false;  // an installation or modification succeeded: no automatic rollback
    bool removed = false;    // the removed product's cache is gone: nothing is remembered
};

// The Windows Installer engine, once there is one: the other side of the engine choice.
struct InstallerRequest {
    std::u16string progress_dialog;
    bool install = false;
    bool uninstall = false;
    bool patch = false;
    // The activation flags, the property list and the package texts the statements left.
    const PackageActivation* package = nullptr;
};
struct EngineAnswer {
    ApplyResult result = ApplyResult::Complete;
    std::u16string error;
};
// Runs a worker's work and returns once it is over. In the wizard the progress page on screen
// starts it from its one-second timer, shows its progress and publishes a cancel in
// "ZELK_thCancelled"; a silent run waits for it directly. Raises when no page can show it.
using WorkerRunner = std::function<void(std::function<void()> work)>;
class InstallerEngine {
public:
    virtual ~InstallerEngine() = default;
    // The engine's worker runs through `run_worker`.
    virtual EngineAnswer run(const InstallerRequest& request, script::Variables& variables,
                             const WorkerRunner& run_worker) = 0;
};

struct ApplyServices {
    LifecycleSystem& system;
    ProductCache& cache;
    NativeChanges& native;
    ComponentServices& components;
    SetupFiles setup;
    InstallerEngine* installer = nullptr;  // none: this build has no Windows Installer engine
    // The selected setup language's name; empty when none is selected.
    std::function<std::u16string()> selected_language = {};
    Lines pin_list = {};  // the run's shortcut pin list, written to the ".lnk" file
    // What the change statements left for the Windows Installer engine; its property list is
    // written to the ".par" file. None: no statement activates the package.
    PackageActivation* package = nullptr;
    WorkerRunner run_installer_worker = {};  // where the Windows Installer engine's worker runs
};

class ApplyChanges {
public:
    explicit ApplyChanges(ApplyServices services) : m_s(std::move(services)) {}

    // Remembers where the journal stands before the run changes anything.
    void start_run();
    void apply(script::StatementContext& s);
    void apply_patch(script::StatementContext& s);
    // The run ends through a cancel: undo what this run changed, unless the script turned
    // rollback off or an "Apply Changes" has already completed the installation.
    void roll_back_run(script::Variables& variables);

    const RunFlags& flags() const { return m_flags; }
    std::optional<ApplyResult> last_result() const { return m_last; }
    ApplyServices& services() { return m_s; }

private:
    struct Request {
        bool install = false;
        bool uninstall = false;
        std::u16string progress_dialog;
    };
    EngineAnswer run_engine(const Request& request, script::StatementContext& s);
    EngineAnswer run_native(const Request& request, script::StatementContext& s);
    EngineAnswer run_installer(InstallerRequest request, script::StatementContext& s);
    bool find_source(const Request& request, script::Variables& variables, std::u16string& error);
    bool foreign_journal(const Request& request, ApplyResult result, script::Variables& variables,
                         const std::vector<std::pair<std::u16string, std::u16string>>& policy);
    std::u16string revision_folder(const script::Variables& variables);
    void write_cache(script::StatementContext& s, const std::u16string& folder);
    void remove_cache(script::Variables& variables, const std::u16string& folder);
    void register_product(script::Variables& variables, const std::u16string& folder);
    void unregister_product(script::Variables& variables);
    TaggedProduct tagged_product(const script::Variables& variables);

    ApplyServices m_s;
    RunFlags m_flags;
    std::optional<ApplyResult> m_last;
    uint64_t m_run_start_count = 0;
    script::EngineText m_text;  // the setup language's, as the running statement found it
};

// Registers "Apply Changes" and "Apply Patch".
void add_apply_changes_statements(script::StatementHandlers& handlers, ApplyChanges& apply);

}  // namespace kv::changes
