// The engine's main routine: command line, support folder, payload, resource archive, the
// script run and the clean-up, with the trace log and the exit codes of the startup.
#pragma once

#include "base/paths.h"
#include "changes/lifecycle_system.h"
#include "changes/native/native_system.h"
#include "engine/cache/cache_system.h"
#include "engine/command_line.h"
#include "engine/language/language_names.h"
#include "engine/language/setup_language.h"
#include "engine/platform.h"
#include "engine/trace_log.h"
#include "script/host.h"
#include "script/statement_context.h"

#include <functional>
#include <string>

namespace kv::engine {

// Exit codes of the startup.
inline constexpr int k_exit_startup_error = 11;
inline constexpr int k_exit_no_payload = 13;
inline constexpr int k_exit_resource_missing = 14;
inline constexpr int k_exit_resource_damaged = 15;
inline constexpr int k_exit_compile_failed = 314;

struct StartupInput {
    std::u16string engine_file;   // full path of the running engine
    std::u16string command_line;  // the whole process command line
    script::SystemFacts system;
    language::UserLanguage user_language;  // the user's default language
};

struct EngineServices {
    Platform& platform;
    script::Host& host;  // its trace lines go to `trace`
    TraceLog& trace;
    const script::StatementHandlers& handlers;
    // The machine as the engine cache sees it; none: every run is a first installation.
    CacheSystem* cache_system = nullptr;
    InstallerQueries* installer = nullptr;  // none: nothing is installed through Windows Installer
    // The machine and the user as the native change engine sees them; without both the
    // recorded change statements change nothing.
    changes::native::NativeSystem* native_system = nullptr;
    changes::native::NativePrompts* native_prompts = nullptr;
    // Told the engine strings in effect at start and whenever the setup language changes them.
    std::function<void(const language::EngineStrings&)> strings_changed;
    // "Win32", "x64" or "ia64", as "Set 64 Bit Mode" last chose; none: the run keeps its own.
    std::u16string* bitness_mode = nullptr;
    language::LanguageChooser* language_chooser = nullptr;  // none: the preselected language is taken
    // The machine as the product life cycle sees it; without it (or without the engine cache
    // or the native engine) "Apply Changes" has no handler.
    changes::LifecycleSystem* lifecycle_system = nullptr;
    // Where the Windows Installer engine's worker runs: the wizard's page on screen starts it
    // from its timer and shows its progress (changes::WorkerRunner); none: it cannot run.
    std::function<void(std::function<void()>)> run_installer_worker;
};

// Runs the engine; answers the process exit code.
int run_engine(const StartupInput& input, EngineServices services);


}  // namespace kv::engine
