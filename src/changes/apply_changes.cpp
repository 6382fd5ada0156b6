/*
 * Carries out the "Apply Changes" and "Apply Patch" statements. apply first makes sure the
 * installation data can be reached, then runs either the native change queue or the Windows
 * Installer engine. It reports the outcome through the statement's result variable, LASTERROR and
 * REBOOTCOMPUTER, and after a success writes or removes the revision folder of the engine cache,
 * the uninstall registration and the identification tags. start_run, write_cache and roll_back_run
 * share m_run_start_count, the journal position a cancel rolls back to, while m_flags and m_last
 * keep the outcome for the end of the run.
 */
#include "changes/apply_changes.h"

#include "base/guid.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "changes/identification_tags.h"
#include "changes/source_media.h"
#include "changes/uninstall_registration.h"
#include "script/catalogue.h"
#include "script/interpreter.h"

namespace kv::changes {

namespace {

using script::StatementContext;
using script::Variables;

// Parameter positions are looked up by statement and parameter name once, at static
// initialization.
const int k_apply_progress = script::parameter_number(u"Apply Changes", u"progress-dialog");
const int k_apply_result = script::parameter_number(u"Apply Changes", u"result");
const int k_apply_install = script::parameter_number(u"Apply Changes", u"install");
const int k_apply_uninstall = script::parameter_number(u"Apply Changes", u"uninstall");
const int k_patch_result = script::parameter_number(u"Apply Patch", u"result");

constexpr std::u16string_view k_action = u"Apply Changes Action";
constexpr std::u16string_view k_passed_over =
    u"Some changes failed and were passed over without asking; the installation is incomplete";
constexpr std::u16string_view k_no_installer = u"This setup engine has no Windows Installer engine";
// The files of a journal named by NATIVE_LOGGING, each found as that name plus a suffix.
constexpr std::u16string_view k_log_suffixes[] = {u".native.elements.log", u".native.data.log", u".native.weight.log",
                                                  u".native.bitness.log"};
// The prompt and permission policies a foreign journal's walk may change; they are put back.
constexpr std::u16string_view k_policy_variables[] = {u"NATIVE_ERROR", u"NATIVE_OVERWRITE", u"NATIVE_OVERWRITE_OLDER",
                                                      u"NATIVE_OVERRIDE_PERMISSIONS",
                                                      u"NATIVE_OVERRIDE_NON_RESTORABLE_PERMISSIONS"};

bool native_engine(const Variables& v) { return is_true(v.get(u"NATIVE_ENGINE")); }

// "NATIVE_LOGGING" names a journal of the script's own choosing.
bool journal_named(const Variables& v) {
    // Any non-empty value other than "FALSE", in any case, counts as a name.
    std::u16string logging = v.get(u"NATIVE_LOGGING");
    return !logging.empty() && !equals_ignore_case(logging, u"FALSE");
}

// A run that needs a restart still succeeded, so the cache and registration are updated for it
// too.
bool succeeded(ApplyResult result) { return result == ApplyResult::Complete || result == ApplyResult::Reboot; }

// The folder of the program an uninstall command starts: its first pair of quotation marks
// dropped, with everything after the closing one.
std::u16string program_folder(std::u16string command) {
    // Example: "C:\App\setup.exe" /u loses its first quote, then everything from the closing one,
    // leaving C:\App\setup.exe for folder_of. Without quotes the whole command, arguments
    // included, goes to folder_of; a lone quote is only removed.
    if (size_t quote = command.find(u'"'); quote != std::u16string::npos) {
        command.erase(quote, 1);
        if (size_t closing = command.find(u'"', quote); closing != std::u16string::npos) command.erase(closing);
    }
    return folder_of(command);
}

// Each line in UTF-8 and ended by CRLF, the format of the .par and .lnk files.
std::string utf8_lines_text(const Lines& lines) {
    std::string out;
    for (const std::u16string& line : lines) out += to_utf8(line) + "\r\n";
    return out;
}

}  // namespace

// The committed count is the mark that roll_back_run rolls back to; write_cache moves it forward
// after it commits.
void ApplyChanges::start_run() { m_run_start_count = m_s.native.committed_count(); }

void ApplyChanges::roll_back_run(Variables& variables) {
    // Once write_cache has set installed, a cancel undoes nothing; NATIVE_ROLLBACK equal to
    // "FALSE" in any case also turns rollback off.
    if (m_flags.installed || equals_ignore_case(variables.get(u"NATIVE_ROLLBACK"), u"FALSE")) return;
    m_s.native.roll_back_to(m_run_start_count);
}

std::u16string ApplyChanges::revision_folder(const Variables& variables) {
    // cache_root ends in a backslash, so the result is root, code and backslash, ready for file
    // names to be appended.
    return m_s.cache.cache_root(variables, is_true(variables.get(u"ALLUSERS"))) + m_s.cache.revision_code() + u"\\";
}

// ---- running the engine ----

EngineAnswer ApplyChanges::run_engine(const Request& request, StatementContext& s) {
    Variables& variables = s.variables();
    // The one place where the engines part: everything before and after is shared.
    if (native_engine(variables)) return run_native(request, s);
    return run_installer({request.progress_dialog, request.install, request.uninstall, false}, s);
}

// Hands the package what the statements activated, with the run's own property.
EngineAnswer ApplyChanges::run_installer(InstallerRequest request, StatementContext& s) {
    Variables& variables = s.variables();
    // The package's MSINTEMP property follows TEMPDIR before every run.
    if (m_s.package) m_s.package->set_property(u"MSINTEMP", variables.get(u"TEMPDIR"));
    request.package = m_s.package;
    // Without an installer engine the activated statement count is only traced, and the answer is
    // an error with a fixed text.
    if (!m_s.installer) {
        size_t activated = m_s.package ? m_s.package->activated_count() : 0;
        s.host().trace(u"      <MSI> " + to_text(int64_t(activated)) +
                       u" statements activated, no Windows Installer engine to run them </MSI>");
        return {ApplyResult::Error, std::u16string(k_no_installer)};
    }
    return m_s.installer->run(request, variables, m_s.run_installer_worker);
}

EngineAnswer ApplyChanges::run_native(const Request& request, StatementContext& s) {
    Variables& variables = s.variables();
    // Unpin is spooled for every run except an uninstall that walks a journal the script named.
    if (!(request.uninstall && journal_named(variables))) m_s.native.spool(NativeOperation::Unpin);
    NativeRun run;
    // When both an uninstall and a delayed install are spooled, run holds the delayed install's
    // outcome, and the answer is built from that.
    if (request.uninstall) run = m_s.native.spool(NativeOperation::Uninstall);
    if (request.install && is_true(variables.get(u"DELAYUNTIL_APPLYCHANGES"))) {
        run = m_s.native.spool(NativeOperation::DelayedInstall);
        // A queue that stopped part way must not leave half a product that nothing registers
        // and nothing can remove: what this run changed is undone, and a cancel with
        // "ABORTONERROR" ends the script as it does after any change statement.
        if (run.result != 1 || !run.go_on) {
            roll_back_run(variables);
            if (!run.go_on) s.interpreter().end_script();
        }
    }
    // Records run as their statements ran may have failed silently before this statement.
    run.failures_passed_over = run.failures_passed_over || m_s.native.passed_over_failures();

    EngineAnswer answer{native_result(run), run.error};
    // The passed-over message fills in only an error answer that has no text of its own.
    if (answer.error.empty() && answer.result == ApplyResult::Error && run.failures_passed_over)
        answer.error = k_passed_over;
    return answer;
}

// The installation data must be reachable before a run that copies files from it.
bool ApplyChanges::find_source(const Request& request, Variables& variables, std::u16string& error) {
    bool native = native_engine(variables);
    // A native run without DELAYUNTIL_APPLYCHANGES needs no data check here.
    if (native && !is_true(variables.get(u"DELAYUNTIL_APPLYCHANGES"))) return true;
    bool all_users = is_true(variables.get(u"ALLUSERS"));
    std::u16string cached_engine_folder;
    std::u16string entry = std::u16string(k_uninstall_key) + m_s.cache.product_title();
    // The registered uninstall command, in the hive ALLUSERS selects, gives the folder of a cached
    // engine; a "/p=" source path overrides it.
    if (std::optional<std::u16string> command = m_s.system.read_registry(
            all_users ? RegistryHive::LocalMachine : RegistryHive::CurrentUser, entry, u"UninstallString"))
        cached_engine_folder = program_folder(*command);
    if (!m_s.setup.source_path.empty()) cached_engine_folder = with_backslash(m_s.setup.source_path);

    std::u16string marker = m_s.cache.product_code();
    // For build kind 3, a file named by the product code in that folder proves the data is there,
    // and nothing is searched.
    if (m_s.setup.build_kind == 3 && !cached_engine_folder.empty() && m_s.system.exists(cached_engine_folder + marker))
        return true;
    // The user may be asked for the folder only in maintenance, for an install request, and never
    // in build kind 2.
    bool may_ask = is_true(variables.get(u"MAINTENANCE")) && m_s.setup.build_kind != 2 && request.install;
    SourcePrompt prompt{[&](std::u16string_view text) { return m_s.system.ask_for_folder(text); },
                        [&](const std::u16string& path) { return m_s.system.exists(path); }, m_text.locate_sources,
                        variables.silent()};
    DataFolder found = find_data_folder({variables.get(u"DATADIR"), marker, m_s.setup.source_path, may_ask}, prompt);
    // A folder found elsewhere replaces DATADIR for the rest of the script.
    if (found.outcome == DataOutcome::Moved) variables.set(u"DATADIR", found.folder, k_action);
    // Only a cancel fails; any other outcome lets the run go on.
    if (found.outcome != DataOutcome::Cancelled) return true;
    error = m_text.sources_not_found;
    return false;
}

// A removal that walked a journal the script named: that journal goes, and nothing of the
// cache or the registration is touched. True when this was such a run.
bool ApplyChanges::foreign_journal(const Request& request, ApplyResult result, Variables& variables,
                                   const std::vector<std::pair<std::u16string, std::u16string>>& policy) {
    // Only a native uninstall with a named journal counts; every other run returns false and goes
    // on to the cache and registration.
    if (!native_engine(variables) || !request.uninstall || !journal_named(variables)) return false;
    if (succeeded(result)) {
        std::u16string logging = variables.get(u"NATIVE_LOGGING");
        std::u16string folder = folder_of(logging);
        // When the journal's folder differs from NATIVE_OLDLOG's, only the journal's own files go;
        // when it is the same folder, everything in it and the folder itself go.
        if (!equals_ignore_case(folder, folder_of(variables.get(u"NATIVE_OLDLOG")))) {
            for (std::u16string_view suffix : k_log_suffixes) m_s.system.delete_file(logging + std::u16string(suffix));
        } else {
            for (const std::u16string& name : m_s.system.list_folder(folder)) m_s.system.delete_file(folder + name);
            m_s.system.remove_empty_folder(folder);
        }
    }
    // The policy values captured in apply before the engine ran are put back whether or not the
    // walk succeeded.
    for (const auto& [name, value] : policy) variables.set(name, value, u"Native Foreign Log Processor");
    return true;
}

// ---- the statement ----

void ApplyChanges::apply(StatementContext& s) {
    Variables& variables = s.variables();
    // The engine texts are taken afresh on each call, so messages follow the language in effect
    // for this statement.
    m_text = s.interpreter().text();
    Request request{is_true(s.text(k_apply_install)), is_true(s.text(k_apply_uninstall)), s.text(k_apply_progress)};
    std::vector<std::pair<std::u16string, std::u16string>> policy;
    // Snapshot of the policy variables before the engine can change them; foreign_journal restores
    // it.
    for (std::u16string_view name : k_policy_variables) policy.emplace_back(name, variables.get(name));

    EngineAnswer answer;
    std::u16string source_error;
    // When the data cannot be reached the engine does not run, and the statement reports a cancel
    // with the not-found text.
    if (!find_source(request, variables, source_error))
        answer = {ApplyResult::Cancel, source_error};
    else
        answer = run_engine(request, s);
    // A cancel without its own message gets the generic cancelled text, so LASTERROR is set for
    // every cancel.
    if (answer.error.empty() && answer.result == ApplyResult::Cancel) answer.error = m_text.cancelled;

    if (!answer.error.empty()) variables.set(u"LASTERROR", answer.error, k_action);
    s.set_result(s.variable(k_apply_result), result_text(answer.result));
    if (answer.result == ApplyResult::Reboot) variables.set(u"REBOOTCOMPUTER", u"TRUE", k_action);
    m_last = answer.result;

    // After a source failure the condition stops before foreign_journal, so the policy snapshot is
    // not restored in that case.
    if (!source_error.empty() || foreign_journal(request, answer.result, variables, policy)) return;
    if (!succeeded(answer.result)) return;
    // The revision folder is deleted on removal: only a folder named by a GUID is ever one.
    if (!is_registry_guid(m_s.cache.revision_code())) return;
    std::u16string folder = revision_folder(variables);
    // An install, and a run with neither flag set, writes the cache and registration; only a pure
    // uninstall removes them.
    if (request.install || !request.uninstall) {
        write_cache(s, folder);
        register_product(variables, folder);
    } else {
        // The cache survives a removal when SAVEDATA is true, or when MODIFY is true under the
        // native engine; the registration goes in either case.
        bool keep = is_true(variables.get(u"SAVEDATA")) || (is_true(variables.get(u"MODIFY")) && native_engine(variables));
        if (!keep) remove_cache(variables, folder);
        unregister_product(variables);
    }
}

void ApplyChanges::apply_patch(StatementContext& s) {
    Variables& variables = s.variables();
    std::u16string result_name = s.variable(k_patch_result);
    // The native engine has no patch path: the result stays Error and LASTERROR is left unchanged.
    EngineAnswer answer{ApplyResult::Error, {}};
    if (!native_engine(variables)) {
        answer = run_installer({{}, false, false, true}, s);
        if (!answer.error.empty()) variables.set(u"LASTERROR", answer.error, u"Apply Patch Action");
    }
    s.set_result(result_name, result_text(answer.result));
    if (answer.result == ApplyResult::Reboot) variables.set(u"REBOOTCOMPUTER", u"TRUE", u"Apply Patch Action");
}

// ---- the cache ----

void ApplyChanges::write_cache(StatementContext& s, const std::u16string& folder) {
    Variables& variables = s.variables();
    const SetupFiles& setup = m_s.setup;
    bool all_users = is_true(variables.get(u"ALLUSERS"));
    m_s.system.create_folders(folder);
    // A machine-wide cache holds the engine an elevated maintenance run starts.
    if (all_users) m_s.system.set_folder_access(folder, FolderAccess::Protected);
    m_s.system.set_compressed(folder, is_true(variables.get(u"ZELK_COMPRESS_INSTALLER_CACHE")));
    // Build kind 2 leaves an empty file named by the product code in the folder; remove_cache
    // deletes it again.
    if (setup.build_kind == 2) m_s.system.write(folder + m_s.cache.product_code(), "");

    // A missing companion (no ".msi" for the native engine, no picture) is skipped.
    m_s.system.copy_file(setup.engine_file, folder + file_name_of(setup.engine_file));
    for (std::u16string_view name : {setup.base_name + u".msi", setup.base_name + u".res", std::u16string(u"qor.lib"),
                                     std::u16string(u"setup.bmp")})
        if (m_s.system.exists(setup.engine_folder + std::u16string(name)))
            m_s.system.copy_file(setup.engine_folder + std::u16string(name), folder + std::u16string(name));

    // Component states go to the .dat file together with the persisted variables and the short
    // form of DATADIR.
    Lines persisted = s.interpreter().persisted_variables();
    ComponentStateContext context{m_s.components.store, variables, persisted, m_s.components.bitness_mode};
    try {
        SaveComponentStates(folder + setup.base_name + u".dat", SaveMode::Full, context, m_s.system,
                            m_s.system.short_path(variables.get(u"DATADIR")));
    } catch (const StateFileError&) {
        // The installation is done; a later maintenance run then starts from the defaults.
    }
    // Without a package the .par file is still written, empty.
    m_s.system.write(folder + setup.base_name + u".par", utf8_lines_text(m_s.package ? m_s.package->property_list() : Lines{}));
    m_s.system.write(folder + setup.base_name + u".lnk", utf8_lines_text(m_s.pin_list));

    // Pinning and committing here, then moving the rollback mark to the new count, keeps a later
    // roll_back_run from undoing the installation just cached.
    if (native_engine(variables)) {
        m_s.native.spool(NativeOperation::Pin);
        m_s.native.commit();
        m_run_start_count = m_s.native.committed_count();
    }
    // A .lan file is present only while a language is selected; one left from an earlier run is
    // deleted otherwise.
    std::u16string language = m_s.selected_language ? m_s.selected_language() : u"";
    if (!language.empty())
        m_s.system.write(folder + setup.base_name + u".lan", to_utf8(language) + "\r\n");
    else
        m_s.system.delete_file(folder + setup.base_name + u".lan");
    // installed stops roll_back_run from undoing this run; removed is cleared in case an earlier
    // statement in the run set it.
    m_flags.installed = true;
    m_flags.removed = false;
}

void ApplyChanges::remove_cache(Variables& variables, const std::u16string& folder) {
    // The journal is loaded before the folder's files are deleted, and saved back afterwards under
    // the condition at the end.
    bool journal_loaded = m_s.native.journal_exists();
    if (journal_loaded) m_s.native.load_journal();
    if (m_s.setup.build_kind == 2) m_s.system.delete_file(folder + m_s.cache.product_code());

    // Files are deleted one by one; the folder itself can go only when all of them have.
    for (const std::u16string& name : m_s.system.list_folder(folder)) m_s.system.delete_file(folder + name);
    if (!m_s.system.remove_empty_folder(folder) && m_s.system.folder_exists(folder)) {
        // The running engine cannot delete itself: its folder moves aside and goes at the
        // next restart.
        std::u16string root = m_s.cache.cache_root(variables, is_true(variables.get(u"ALLUSERS")));
        // Only the first free name root~0, root~1 and so on is tried: whether or not the move
        // works the loop ends there, and when all 10000 names exist nothing moves.
        for (int n = 0; n < 10000; ++n) {
            std::u16string aside = root + u"~" + to_text(n);
            if (m_s.system.folder_exists(aside)) continue;
            if (m_s.system.move_folder(without_backslash(folder), aside)) {
                m_s.system.delete_at_restart(aside + u"\\" + file_name_of(m_s.setup.engine_file));
                m_s.system.delete_at_restart(aside + u"\\qor.lib");
                m_s.system.delete_at_restart(aside);
            }
            break;
        }
    }
    m_flags.removed = true;
    // The journal is saved back only if it was loaded, and under the native engine only when
    // NATIVE_LOGGING is non-empty.
    if (journal_loaded && (!native_engine(variables) || !variables.get(u"NATIVE_LOGGING").empty()))
        m_s.native.save_journal();
}

// ---- the registration ----

void ApplyChanges::register_product(Variables& variables, const std::u16string& folder) {
    const auto& info = m_s.setup.product_information;
    TaggedProduct tags = tagged_product(variables);
    // The identification tags are written before the registry values and instance.dat.
    register_tags(tags, m_s.system);

    RegisteredProduct product;
    product.all_users = is_true(variables.get(u"ALLUSERS"));
    product.product_code = m_s.cache.product_code();
    product.title = m_s.cache.product_title();
    product.display_name = variables.get(u"TITLE");
    product.revision_folder = folder;
    product.engine_file_name = file_name_of(m_s.setup.engine_file);
    product.base_name = m_s.setup.base_name;
    // Indices follow SetupFiles::product_information: publisher, contact, help link, update link,
    // comments, version.
    product.publisher = info[0];
    product.contact = info[1];
    product.help_link = info[2];
    product.update_link = info[3];
    product.comments = info[4];
    product.version = info[5];
    // TARGETDIR is expanded as a path before it is stored as the install location.
    product.install_location = variables.expand_path(variables.get(u"TARGETDIR"));
    for (const RegistryValue& value : registration_values(product)) m_s.system.write_registry(value);

    // instance.dat holds the product code, revision code and product title, one CRLF-ended line
    // each.
    std::string instance = to_utf8(m_s.cache.product_code()) + "\r\n" + to_utf8(m_s.cache.revision_code()) + "\r\n" +
                           to_utf8(m_s.cache.product_title()) + "\r\n";
    m_s.system.write(folder + u"instance.dat", instance);
}

void ApplyChanges::unregister_product(Variables& variables) {
    // The tags to remove are derived from the current variables, as at registration.
    remove_tags(tagged_product(variables), m_s.system);
    for (const RegistryKey& key : registration_keys(m_s.cache.product_code(), m_s.cache.product_title()))
        m_s.system.delete_registry_key(key.hive, key.key);
    // The mark goes with the product; a key holding anything else stays.
    for (RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser})
        m_s.system.delete_registry_value(hive, std::u16string(k_host_application_key) + file_name_of(m_s.setup.engine_file),
                                         u"IsHostApp");
}

TaggedProduct ApplyChanges::tagged_product(const Variables& variables) {
    std::u16string id = variables.expand_compiler_variables(u"#SWID#");
    // An unchanged "#SWID#" means the compiler variable gave no value, and the id is left empty.
    if (id == u"#SWID#") id.clear();
    std::u16string entitlement = variables.expand_compiler_variables(u"#SWID_ENTITLEMENT#");
    std::u16string target = variables.expand_path(u"$TARGETDIR$");
    // Entitlement counts as true for "TRUE" in any case or "-1"; a non-empty target gets a
    // trailing backslash.
    return {id,
            equals_ignore_case(entitlement, u"TRUE") || entitlement == u"-1",
            variables.expand(u"$TITLE$"),
            variables.expand(u"$VERSION$"),
            variables.expand(u"$COMPANY$"),
            target.empty() ? target : with_backslash(target)};
}

void add_apply_changes_statements(script::StatementHandlers& handlers, ApplyChanges& apply) {
    // The handlers keep a reference to apply, which must outlive them.
    handlers.add(u"Apply Changes", [&apply](StatementContext& s) { apply.apply(s); });
    handlers.add(u"Apply Patch", [&apply](StatementContext& s) { apply.apply_patch(s); });
}

}  // namespace kv::changes
