/*
 * Runs one engine process from command line to clean-up: it reads the command line, loads the
 * engine strings appended to qor.lib, claims a fresh support folder in the temp folder, reads the
 * payload appended to the engine file, unpacks the resource archive, loads the dialogs, then runs
 * the script with the cache, language, component and change services wired together. Startup holds
 * the state these steps share (strings, folders, command line, exit code), and each step relies on
 * the fields set by the steps before it. An exception from any step becomes an error box (unless
 * silent) and k_exit_startup_error, and clean_up removes the support folder afterwards; only a
 * failed compile skips clean_up.
 */
#include "engine/startup.h"

#include "base/numbers.h"
#include "base/text.h"
#include "changes/apply_changes.h"
#include "changes/component_statements.h"
#include "changes/component_state_file.h"
#include "changes/native/native_engine_changes.h"
#include "changes/native/native_statements.h"
#include "engine/cache/engine_cache.h"
#include "engine/statement_registry.h"
#include "script/engine_text.h"
#include "script/interpreter.h"
#include "script/payload.h"
#include "wizard/dialog_statements.h"

#include <stdexcept>

namespace kv::engine {

namespace {

// Passes handed to delete_folder_tree for the support folder, both in clean_up and after a failed
// compile.
constexpr int k_cleanup_passes = 3;

// The language layer reads the support folder through the startup's platform.
class PlatformLanguageFiles : public language::LanguageFiles {
public:
    // Forwards every call unchanged to the platform it was built with.
    explicit PlatformLanguageFiles(Platform& platform) : m_platform(platform) {}
    bool exists(std::u16string_view path) override { return m_platform.file_exists(path); }
    std::vector<uint8_t> read(std::u16string_view path) override { return m_platform.read_file(path); }
    std::vector<std::u16string> list(std::u16string_view folder, std::u16string_view prefix) override {
        return m_platform.list_files(folder, prefix);
    }

private:
    Platform& m_platform;
};

// The native engine's texts in the setup's language.
changes::native::NativeText native_text(const language::EngineStrings& strings) {
    using language::EngineString;
    // Called through the native engine's text callback, so each call reads the strings of the
    // language in effect at that moment, not those from startup.
    changes::native::NativeText text;
    text.try_again = strings[EngineString::TryAgain];
    text.overwrite_caption = strings[EngineString::Overwrite];
    text.overwrite_question = strings[EngineString::OverwriteQuestion];
    text.old_file_version = strings[EngineString::OldFileVersion];
    text.old_file_date = strings[EngineString::OldFileDate];
    text.new_file_version = strings[EngineString::NewFileVersion];
    text.new_file_date = strings[EngineString::NewFileDate];
    text.no_version = strings[EngineString::NoVersionInformation];
    text.unknown_date = strings[EngineString::UnknownDate];
    text.shortcut_failed = strings[EngineString::ShortcutFailed];
    text.locate_sources = strings[EngineString::LocateSources];
    text.sources_not_found = strings[EngineString::SourcesNotFound];
    text.setup_cancelled = strings[EngineString::SetupCancelled];
    return text;
}

class Startup {
public:
    // The input is kept by reference and must outlive the Startup; the services are held by value.
    Startup(const StartupInput& input, EngineServices services) : m_in(input), m_s(services) {}

    int run();

private:
    void trace(std::u16string_view line) { m_s.trace.line(line); }
    // Built from m_strings, so boxes shown after load_language_table use the user's language and
    // earlier ones the built-in English texts.
    std::u16string caption() const { return script::wizard_caption(u"", false, m_strings.engine_text()); }
    void report(std::u16string_view message) {
        if (!m_command.silent) m_s.platform.show_error(caption(), message);
    }

    void prepare_folders();
    void load_language_table();
    void choose_support_folder();
    std::optional<script::Payload> read_payload();
    bool unpack_resources();
    void load_dialogs(const script::Payload& payload);
    std::optional<InstanceIdentity> read_instance_file();
    void run_script(const script::Payload& shipped);
    void clean_up();

    const StartupInput& m_in;
    EngineServices m_s;
    language::EngineStrings m_strings;
    std::u16string m_user_language;  // the table's name of the user's default language
    CommandLine m_command;
    std::u16string m_engine_folder, m_base_name, m_temp_folder, m_support_folder;
    // Stays 0 unless a step or the script's result sets it.
    int m_exit_code = 0;
    bool m_terminate_now = false;  // a failed compile ends the process without the usual clean-up
};

int Startup::run() {
    try {
        // The command line is read first so that a silent run shows no box even when an
        // early step fails.
        m_command = parse_command_line(m_in.command_line);
        // From here on every step may throw; the catch below turns the exception into the
        // runtime-error box.
        m_s.platform.integrate_with_shell(m_in.engine_file);
        prepare_folders();
        // Runs before the trace path is set, so the language load leaves no trace lines; it needs
        // the engine and temp folders from prepare_folders.
        load_language_table();
        m_s.trace.set_path(m_command.trace_log_path);
        trace(u"<Korvane>");
        choose_support_folder();
        trace(u"  <SetupSplash>");
        // The splash is skipped in silent runs and with no_splash; a non-empty note from
        // show_preparation goes to the trace.
        if (!m_command.silent && !m_command.no_splash)
            if (std::u16string note = m_s.platform.show_preparation(m_engine_folder, m_support_folder); !note.empty()) trace(note);
        std::optional<script::Payload> payload = read_payload();
        // Without a payload the message is not an engine string, so it is never translated;
        // unpacking and the script are skipped but clean_up still removes the support folder.
        if (!payload) {
            report(u"For internal use only");
            m_exit_code = k_exit_no_payload;
        } else if (unpack_resources()) {
            load_dialogs(*payload);
            trace(u"  </SetupSplash>");
            run_script(*payload);
            if (m_terminate_now) {
                // The script did not compile: the trace ends here and no clean-up tags follow,
                // but the support folder is still removed rather than left in the user's temp.
                if (!m_support_folder.empty()) m_s.platform.delete_folder_tree(m_support_folder, k_cleanup_passes);
                return k_exit_compile_failed;
            }
            trace(u"  <Free>");
            m_s.platform.free_dialogs();
            trace(u"  </Free>");
        }
    } catch (const std::exception& error) {
        // The exception's UTF-8 text is converted and appended to the InstallRuntimeError string
        // of the current language.
        report(m_strings[language::EngineString::InstallRuntimeError] + from_utf8(error.what()));
        m_exit_code = k_exit_startup_error;
    }
    // Reached after a normal end, after a reported failure and after a caught exception.
    clean_up();
    return m_exit_code;
}

void Startup::prepare_folders() {
    m_engine_folder = folder_of(m_in.engine_file);
    m_base_name = base_name_of(m_in.engine_file);
    // The temp folder ends with a backslash, so names such as "lang.loc" and "qor1" are appended
    // directly.
    m_temp_folder = m_s.platform.temp_folder();
}

// The engine's language strings travel appended to the archive library beside the engine.
// They are copied out as "lang.loc", the block of the user's language is taken, and the copy
// is removed again.
void Startup::load_language_table() {
    // Set before any early return, so run_script's language settings get the user's language even
    // when no library exists.
    m_user_language = language::language_name(m_in.user_language);
    std::u16string library = m_engine_folder + u"qor.lib";
    // Without the library the built-in English texts stay and strings_changed is not called.
    if (!m_s.platform.file_exists(library)) return;
    std::vector<uint8_t> image = m_s.platform.read_file(library);
    uint64_t end = 0;
    try {
        // The same locator as for the engine's payload finds where the appended bytes start; an
        // image it cannot parse has nothing appended.
        end = script::payload_offset(image);
    } catch (const script::PayloadError&) {
        return;  // not a library image: nothing appended to read
    }
    // An offset at or past the end means nothing follows the library image.
    if (end >= image.size()) return;
    std::u16string copy = m_temp_folder + u"lang.loc";
    m_s.platform.write_file(copy, std::span(image).subspan(end));
    std::vector<uint8_t> strings = m_s.platform.read_file(copy);
    m_s.platform.delete_file(copy);
    // The built-in English strings are in effect for a block that ends early; the loader's error
    // text is not used here.
    m_strings = language::load_engine_strings(strings, m_user_language).strings;
    // The callback is optional; the host learns the strings only when it supplied one.
    if (m_s.strings_changed) m_s.strings_changed(m_strings);
}

void Startup::choose_support_folder() {
    trace(u"    <SupportDir>");
    // Tries qor1, qor2 and so on in the temp folder; existing folders are skipped without counting
    // as failures.
    for (int n = 1;; ++n) {
        std::u16string candidate = m_temp_folder + u"qor" + to_text(n);
        if (m_s.platform.folder_exists(candidate)) continue;
        // Creating the folder is the claim: an engine starting at the same moment moves on.
        if (m_s.platform.create_folder(candidate)) {
            // The trailing backslash lets later steps append file names directly.
            m_support_folder = candidate + u"\\";
            break;
        }
        // The limit is checked only after a failed create, once n is above 10000.
        if (n > 10000) throw std::runtime_error("cannot create a support folder in " + to_utf8(m_temp_folder));
    }
    trace(u"    </SupportDir>");
}

// Locates, copies and parses the payload; nothing when there is none or it is damaged.
std::optional<script::Payload> Startup::read_payload() {
    trace(u"    <StubSize>");
    std::vector<uint8_t> image = m_s.platform.read_file(m_in.engine_file);
    uint64_t start = 0;
    try {
        start = script::payload_offset(image);
    } catch (const script::PayloadError&) {
        // An engine file without a payload marker is treated as having nothing appended, which
        // ends in the nothing answer below.
        start = image.size();
    }
    trace(u"    </StubSize>");
    if (start >= image.size()) return std::nullopt;

    trace(u"    <StubData>");
    std::u16string copy = m_temp_folder + u"qor.tmp";
    // The payload bytes go through a temp copy that is read back and parsed.
    m_s.platform.write_file(copy, std::span(image).subspan(start));
    trace(u"    </StubData>");

    trace(u"    <GlobalLists>");
    std::optional<script::Payload> payload;
    try {
        payload = script::parse_payload(m_s.platform.read_file(copy));
    } catch (const script::PayloadError&) {
        // A damaged payload is treated like a missing one.
    }
    // The copy is removed whether or not parsing succeeded.
    m_s.platform.delete_file(copy);
    trace(u"    </GlobalLists>");
    return payload;
}

bool Startup::unpack_resources() {
    std::u16string archive = m_engine_folder + m_base_name + u".res";
    trace(u"    <ExtractArchive>");
    if (!m_s.platform.file_exists(archive)) {
        report(m_strings[language::EngineString::ResourceNotFound]);
        m_exit_code = k_exit_resource_missing;
        return false;
    }
    // extract_archive answers an error text; any non-empty text counts as failure, and the closing
    // trace tag is then not written.
    if (!m_s.platform.extract_archive(archive, m_support_folder).empty()) {
        report(m_strings[language::EngineString::ResourceDecompressionFailure]);
        m_exit_code = k_exit_resource_damaged;
        return false;
    }
    trace(u"    </ExtractArchive>");
    trace(u"    <ResourcePath>");
    // An .msi or .msp beside the engine is copied into the support folder under the same base
    // name; run_script points msi_file and the patch package at these copies. Missing ones are
    // skipped.
    for (std::u16string_view extension : {u".msi", u".msp"}) {
        std::u16string source = m_engine_folder + m_base_name + std::u16string(extension);
        if (m_s.platform.file_exists(source))
            m_s.platform.copy_file(source, m_support_folder + m_base_name + std::u16string(extension));
    }
    trace(u"    </ResourcePath>");
    return true;
}

void Startup::load_dialogs(const script::Payload& payload) {
    trace(u"    <Dialogs>");
    m_s.platform.init_dialogs(m_support_folder);
    auto dialogs = wizard::dialogs_to_load(payload);
    // The counter starts at 1 and is raised after each load: with three dialogs it receives 1, 2,
    // 3 and 4, each out of 3.
    m_s.platform.count_dialogs(1, dialogs.size());
    for (size_t i = 0; i < dialogs.size(); ++i) {
        m_s.platform.load_dialog(dialogs[i].index, wizard::dialog_file_path(m_support_folder, dialogs[i].name));
        m_s.platform.count_dialogs(i + 2, dialogs.size());
    }
    // clean_up calls close_preparation again, which also covers runs that fail before reaching
    // this point.
    m_s.platform.close_preparation();
    trace(u"    </Dialogs>");
}

// A cached engine keeps the identity of the installed product in "instance.dat" beside it.
std::optional<InstanceIdentity> Startup::read_instance_file() {
    std::u16string path = m_engine_folder + u"instance.dat";
    if (!m_s.platform.file_exists(path)) return std::nullopt;
    std::vector<uint8_t> bytes = m_s.platform.read_file(path);
    return parse_instance_file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Startup::run_script(const script::Payload& shipped) {
    trace(u"  <RunScript>");
    // A copy, so the instance identity can replace fields without touching shipped, whose
    // product_title still names the key table.
    script::Payload payload = shipped;
    std::optional<InstanceIdentity> instance = read_instance_file();
    if (instance) {
        payload.product_code = instance->product_code;
        payload.revision_code = instance->revision_code;
        payload.product_title = instance->title;
    }
    script::TVariableManager store;
    script::Variables variables(store);
    variables.set_compiler_variables(payload.compiler_variables);
    variables.set_command_line(m_command.assignments);
    variables.set_silent(m_command.silent);

    script::EngineFacts engine;
    engine.engine_file = m_in.engine_file;
    engine.engine_folder = m_engine_folder;
    engine.temp_folder = m_temp_folder;
    engine.support_folder = m_support_folder;
    engine.msi_file = m_support_folder + m_base_name + u".msi";
    engine.command_line_text = m_command.text;
    engine.trace_log_path = m_command.trace_log_path;
    engine.group_policy_path = m_command.group_policy_path;
    engine.package_path = m_command.package_path;
    engine.silent = m_command.silent;
    engine.verbose_trace = m_command.verbose_trace;

    // The component store lives for the run; its statements join the engine's handlers.
    changes::TComponentStore components;
    changes::DiskStateFiles disk_files;
    // The cache system supplies the component state files when present; otherwise files on disk
    // are used.
    changes::StateFileSystem& state_files = m_s.cache_system ? static_cast<changes::StateFileSystem&>(*m_s.cache_system) : disk_files;
    // One bitness for every statement: the host may share its own with its handlers.
    std::u16string own_bitness_mode = u"Win32";
    // The lambdas and services below hold references to these locals, all of which live until
    // run_script returns.
    std::u16string& bitness_mode = m_s.bitness_mode ? *m_s.bitness_mode : own_bitness_mode;
    // Null until the interpreter exists; callbacks check it and do nothing or answer empty lists
    // when called earlier.
    script::Interpreter* running = nullptr;
    changes::ComponentServices component_services{components, state_files, bitness_mode, [&](const std::u16string& name) {
                                                      if (running) running->remember_variable(name);
                                                  }};
    // Copied, so add_run_statements extends this run's handlers without changing m_s.handlers.
    script::StatementHandlers handlers = m_s.handlers;
    m_s.platform.attach_components(components);

    std::optional<EngineCache> cache;
    NoInstallerProducts no_installer;
    if (m_s.cache_system) {
        CacheRun run{{payload.product_code, payload.revision_code, payload.product_title},
                     instance.has_value(),
                     m_engine_folder,
                     file_name_of(m_in.engine_file),
                     m_base_name,
                     payload.build_kind,
                     m_in.system.administrator,
                     m_in.system.program_files_folder,
                     m_in.system.documents_parent_folder,
                     payload.component_sizes,
                     [&] { return running ? running->persisted_variables() : Lines{}; }};
        // Without an installer service the cache gets no_installer instead.
        cache.emplace(std::move(run), *m_s.cache_system, m_s.installer ? *m_s.installer : no_installer, component_services);
    }

    PlatformLanguageFiles language_files(m_s.platform);
    // The key table is named by the title the setup was built with, even when a cached
    // engine's "instance.dat" gives the installed product another one.
    language::LanguageSettings language_settings{m_support_folder, shipped.product_title, m_base_name,
                                                 m_support_folder + m_base_name + u".msp", payload.default_language,
                                                 payload.offers_language(), m_user_language};
    // The language object gets its own copy of m_strings; follow changes that copy, never
    // m_strings.
    language::SetupLanguage language(language_settings, language_files, variables, m_strings);

    // What the change statements leave for the Windows Installer engine.
    changes::PackageActivation package;
    // The native change engine keeps its journal beside the product's cached engine.
    std::optional<changes::native::NativeEngine> native_engine;
    std::optional<changes::native::NativeStatementServices> native_services;
    // The native engine exists only when both its system and its prompts are supplied.
    if (m_s.native_system && m_s.native_prompts) {
        changes::native::NativeEngineSetup setup{*m_s.native_system, *m_s.native_prompts,
                                                 [&](const script::Variables& v) {
                                                     // Without an engine cache the journal path is empty.
                                                     if (!cache) return std::u16string();
                                                     return cache->cache_root(v, m_in.system.administrator) +
                                                            cache->identity().revision_code + u"\\" +
                                                            cache->identity().product_code;
                                                 }};
        setup.installed_pins = [&] { return cache ? cache->cached_lists().links : Lines{}; };
        setup.text = [&] { return native_text(language.strings()); };
        setup.media_path = m_command.source_path;
        native_engine.emplace(std::move(setup));
        native_services.emplace(changes::native::NativeStatementServices{*native_engine, bitness_mode, package});
    }

    // "Apply Changes" needs the engine cache, the native engine and the machine's registration.
    std::optional<changes::native::NativeEngineChanges> native_changes;
    std::optional<changes::ApplyChanges> apply;
    if (cache && native_engine && m_s.lifecycle_system) {
        // The callback dereferences running without a check, so it must not be called before the
        // interpreter is assigned to running.
        native_changes.emplace(*native_engine, [&]() -> script::Interpreter& { return *running; });
        changes::SetupFiles setup{m_in.engine_file, m_engine_folder, m_base_name, payload.build_kind,
                                  payload.product_information, m_command.source_path};
        // The selected language is read when Apply Changes asks, not fixed here.
        changes::ApplyServices apply_services{*m_s.lifecycle_system, *cache,   *native_changes, component_services,
                                              std::move(setup),        nullptr, [&] { return language.selected(); }};
        apply_services.package = &package;
        apply_services.run_installer_worker = m_s.run_installer_worker;
        apply.emplace(std::move(apply_services));
    }
    // Parts that were not created are passed as null pointers.
    add_run_statements(handlers, {component_services, cache ? &*cache : nullptr, native_services ? &*native_services : nullptr,
                                  apply ? &*apply : nullptr});

    script::InterpreterServices services{m_s.host, handlers, cache ? &*cache : nullptr, &language, engine, m_in.system,
                                         m_strings.engine_text()};
    // Each run start resets the component store to the payload's component sizes.
    services.at_run_start = [&] { components.start_fresh(payload.component_sizes); };
    // The bootstrap may have loaded the installed selection: only a missing predefined
    // component is added.
    services.at_initialization = [&] {
        if (!components.exists(changes::k_predefined_component))
            components.DefineComponent(changes::k_predefined_component, u"", true);
        // Where the installed product's journal stands before this run changes anything.
        if (apply) apply->start_run();
    };
    services.follow_logging = [&](const std::u16string& value) {
        return native_engine ? native_engine->follow_logging_variable(value) : true;
    };
    // A null language_chooser makes choose take the preselected language.
    services.choose_language = [&] { return language.choose(m_s.language_chooser); };
    services.follow_language = [&] {
        // follow answers true only when the engine strings changed; loading tables without a
        // shared strings file leaves the texts as they are.
        if (!language.follow()) return;
        if (running) running->set_engine_text(language.strings().engine_text());
        if (m_s.strings_changed) m_s.strings_changed(language.strings());
    };
    script::Interpreter interpreter(payload, variables, services);
    running = &interpreter;
    script::RunResult result = interpreter.run();
    // A failed compile skips the cache update, the exit-code calculation and the closing trace
    // tag; run then deletes the support folder without clean_up.
    if (result.end == script::RunEnd::CompileFailed) {
        m_terminate_now = true;
        return;
    }
    // A cancel ended the script: what this run changed is undone (the native engine's own
    // statements may have done so already; then nothing is left to undo).
    if (result.aborted && apply) apply->roll_back_run(variables);
    changes::RunFlags flags = apply ? apply->flags() : changes::RunFlags{};
    // When another instance ended the run, the cache is not updated.
    if (cache && result.end != script::RunEnd::AnotherInstance) cache->after_script(variables, flags);
    // The exit code combines the script's own code, whether it set one, a cancel, and the last
    // Apply Changes result when there is one.
    m_exit_code = changes::run_exit_code({result.exit_code, result.exit_code_set, result.aborted,
                                          apply ? apply->last_result() : std::nullopt});
    trace(u"  </RunScript>");
}

void Startup::clean_up() {
    // Closes the preparation windows in case an early failure left them open.
    m_s.platform.close_preparation();
    // The support folder is empty when choose_support_folder was not reached or threw.
    if (!m_support_folder.empty() && m_s.platform.folder_exists(m_support_folder)) {
        trace(u"  <CachedSupportDir>");
        m_s.platform.delete_folder_tree(m_support_folder, k_cleanup_passes);
        trace(u"  </CachedSupportDir>");
    }
    trace(u"</Korvane>");
}

}  // namespace

// Each call builds a fresh Startup, so no state carries over between runs.
int run_engine(const StartupInput& input, EngineServices services) {
    return Startup(input, services).run();
}

}  // namespace kv::engine
