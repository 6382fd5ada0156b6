/*
 * Registers the program statements: running a program through the shell, running one as an account
 * or as the desktop user, running a light-mode setup, and checking for, ending or closing
 * processes and windows. Each handler reads its slots, writes the result variable it was given,
 * and hands the real work to the ProgramRunner. Starts go through launch, which runs them on a
 * worker that the user can cancel. CurrentFolderScope and RedirectionGuard hold the current folder
 * and the bitness mode only while a statement runs. Light-mode setup rebuilds the payload file on
 * disk first and puts it back afterwards, whether the run ends normally or throws.
 */
#include "statements/program_statements.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/payload.h"
#include "script/worker.h"
#include "statements/command_line.h"
#include "statements/statement_slots.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace kv::statements {

namespace {

using script::StatementContext;

// A user name the author writes to ask for a start as the desktop user. It is cleared before the
// start.
constexpr std::u16string_view k_desktop_user = u"$ZELK_UAC$";
constexpr int k_terminate_rounds = 10;

// Runs `start` on a worker and waits for it; a cancel while waiting gives k_cancelled.
int64_t launch(StatementContext& s, std::u16string_view cancel_label, std::function<int64_t(const std::function<bool()>&)> start) {
    // Starts as k_cannot_start, which is reported if the worker ends without storing an exit code.
    auto code = std::make_shared<std::atomic<int64_t>>(k_cannot_start);
    script::run_worker(s.interpreter(), cancel_label, [code, start](script::WorkerControl& control) {
        *code = start([&control] { return control.stop_requested(); });
    });
    // Cancellation is read from the script variable after the worker returns, and it replaces
    // whatever code the program gave.
    return is_true(s.variables().get(u"ZELK_IsCancelled")) ? k_cancelled : code->load();
}

// Restores the current folder when the statement ends, however it ends.
class CurrentFolderScope {
public:
    // An empty folder leaves the current folder alone, so the destructor then restores nothing.
    CurrentFolderScope(ProgramRunner& runner, std::u16string_view folder) : m_runner(runner) {
        if (folder.empty()) return;
        m_saved = runner.current_folder();
        runner.set_current_folder(folder);
        m_changed = true;
    }
    ~CurrentFolderScope() {
        if (m_changed) m_runner.set_current_folder(m_saved);
    }
    // Copying is deleted so the saved folder is restored only once.
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    ProgramRunner& m_runner;
    std::u16string m_saved;
    bool m_changed = false;
};

void run_program(StatementContext& s, const StatementSlots& p, const ProgramServices& services) {
    // Applies the script's bitness mode while the slots are read and paths resolved. The worker
    // applies it again for itself.
    RedirectionGuard redirection(services.files, services.bitness_mode);
    std::u16string result_name = s.raw(p[u"result"]);
    // Makes sure the named result variable exists before the program runs.
    s.variables().ensure_result_variable(result_name, s.name());
    ShellStart start;
    start.file = s.path(p[u"program"]);
    start.hidden = is_true(s.raw(p[u"hidden"]));
    start.arguments = s.path(p[u"arguments"]);
    start.wait = is_true(s.raw(p[u"wait"])) ? Wait::Yes : Wait::No;
    // The program runs from its own folder, which is the current folder until the statement ends.
    start.working_folder = folder_of(start.file);
    CurrentFolderScope folder(services.runner, start.working_folder);
    // The mode and the start settings are copied into the worker's lambda by value, and the
    // services by reference.
    std::u16string bitness = services.bitness_mode;
    FileSystem& files = services.files;
    ProgramRunner& runner = services.runner;
    int64_t code = launch(s, u"Cancel at Run-Program Time", [start, bitness, &files, &runner](const std::function<bool()>& stop) {
        RedirectionGuard worker_redirection(files, bitness);
        return runner.shell_start(start, stop);
    });
    // With no result name, the exit code is dropped.
    if (!result_name.empty()) s.set_result(result_name, to_text(code));
}

void run_program_as(StatementContext& s, const StatementSlots& p, const ProgramServices& services) {
    RedirectionGuard redirection(services.files, services.bitness_mode);
    std::u16string result_name = s.raw(p[u"result"]);
    s.variables().ensure_result_variable(result_name, s.name());
    AccountStart start;
    start.command_line = program_command_line(s.path(p[u"program"]), s.path(p[u"arguments"]));
    // Out-of-range show modes are clamped, so "7" gives MinimizedInactive and "-3" gives Normal.
    start.show = static_cast<WindowShow>(std::clamp(to_int32(s.text(p[u"show-mode"])), 0, 4));
    start.user = s.path(p[u"user"]);
    start.password = s.path(p[u"password"]);
    start.domain = s.path(p[u"domain"]);
    start.wait = is_true(s.raw(p[u"wait"])) ? Wait::Yes : Wait::No;
    start.environment = environment_block(s.path(p[u"environment"]));
    CurrentFolderScope folder(services.runner, s.path(p[u"working-folder"]));
    ProgramRunner& runner = services.runner;
    // The marker selects desktop_user_start, and that start receives an empty user.
    bool desktop_user = start.user == k_desktop_user;
    if (desktop_user) start.user.clear();
    int64_t code = launch(s, u"Cancel at Run-As Time", [start, desktop_user, &runner](const std::function<bool()>& stop) {
        return desktop_user ? runner.desktop_user_start(start, stop) : runner.account_start(start, stop);
    });
    if (!result_name.empty()) s.set_result(result_name, to_text(code));
}

void run_light_mode_setup(StatementContext& s, const StatementSlots& p, const ProgramServices& services) {
    std::u16string result_name = s.raw(p[u"result"]);
    s.variables().ensure_result_variable(result_name, s.name());
    std::u16string payload = s.path(p[u"payload"]);
    FileSystem& files = services.files;
    // When the build fails, the result is k_cannot_start and nothing is run or cleaned up.
    if (!build_light_setup(files, services.engine_file, payload)) {
        if (!result_name.empty()) s.set_result(result_name, to_text(k_cannot_start));
        return;
    }
    // The light setup needs the archive library beside it; one already there is the engine's own.
    std::u16string library = folder_of(payload) + u"qor.lib";
    std::u16string own_library = folder_of(services.engine_file) + u"qor.lib";
    // The copy is skipped when the payload sits beside the engine, so the engine's own library is
    // never deleted afterwards.
    bool copied = !equals_ignore_case(library, own_library) && files.copy(own_library, library);
    ShellStart start;
    start.file = payload;
    start.arguments = s.path(p[u"arguments"]);
    start.wait = is_true(s.raw(p[u"wait"])) ? Wait::Yes : Wait::No;
    start.working_folder = folder_of(payload);
    ProgramRunner& runner = services.runner;
    int64_t code = k_cannot_start;
    try {
        code = launch(s, u"Cancel at Light-Mode Time", [start, &runner](const std::function<bool()>& stop) {
            return runner.shell_start(start, stop);
        });
    } catch (...) {
        if (copied) files.delete_file(library);
        remove_light_setup(files, payload);
        throw;
    }
    if (copied) files.delete_file(library);
    remove_light_setup(files, payload);
    if (!result_name.empty()) s.set_result(result_name, to_text(code));
}

}  // namespace

// Writes the engine's image part, up to its payload offset, followed by the payload bytes to
// "<payload>.to". It then moves the original payload to "<payload>.nox" and the built file into
// the payload's name. Each failed step undoes the steps before it and returns false.
bool build_light_setup(FileSystem& files, std::u16string_view engine_file, const std::u16string& payload_file) {
    auto engine = files.read(engine_file);
    auto payload = files.read(payload_file);
    if (!engine || !payload) return false;
    uint64_t image_end = 0;
    try {
        image_end = script::payload_offset({reinterpret_cast<const uint8_t*>(engine->data()), engine->size()});
    } catch (const std::exception&) {
        return false;  // the engine file is no image we can cut
    }
    // An offset of zero or one past the end of the engine file is rejected, so substr never runs
    // past the data.
    if (image_end == 0 || image_end > engine->size()) return false;
    std::u16string built = payload_file + u".to", kept = payload_file + u".nox";
    if (!files.write(built, engine->substr(0, size_t(image_end)) + *payload)) {
        files.delete_file(built);
        return false;
    }
    if (!files.move(payload_file, kept)) {
        files.delete_file(built);
        return false;
    }
    if (!files.move(built, payload_file)) {
        // Puts the original payload back under its own name before the built file is deleted.
        files.move(kept, payload_file);
        files.delete_file(built);
        return false;
    }
    return true;
}

// Deletes the built setup and moves the original payload back from its ".nox" name.
void remove_light_setup(FileSystem& files, const std::u16string& payload_file) {
    files.delete_file(payload_file);
    files.move(payload_file + u".nox", payload_file);
}

void add_program_statements(script::StatementHandlers& handlers, const ProgramServices& services) {
    // Handlers keep their own copy of the services; the referenced objects outlive them.
    auto kept = std::make_shared<ProgramServices>(services);
    add_handler(handlers, u"Run Program", [kept](StatementContext& s, const StatementSlots& p) { run_program(s, p, *kept); });
    add_handler(handlers, u"Run Program As", [kept](StatementContext& s, const StatementSlots& p) { run_program_as(s, p, *kept); });
    add_handler(handlers, u"Run Light Mode Setup",
                [kept](StatementContext& s, const StatementSlots& p) { run_light_mode_setup(s, p, *kept); });
    add_handler(handlers, u"Check Process", [kept](StatementContext& s, const StatementSlots& p) {
        std::u16string result_name = s.raw(p[u"result"]);
        s.variables().ensure_result_variable(result_name, s.name());
        s.set_result(result_name, bool_text(kept->runner.process_running(s.text(p[u"program"]))));
    });
    add_handler(handlers, u"Terminate Process", [kept](StatementContext& s, const StatementSlots& p) {
        std::u16string result_name = s.raw(p[u"result"]);
        s.variables().ensure_result_variable(result_name, s.name());
        std::u16string program = s.text(p[u"program"]);
        ProgramRunner& runner = kept->runner;
        // Succeeds when no such process runs, or when end_process succeeds and a second check
        // finds none.
        bool ended = !runner.process_running(program) || (runner.end_process(program) && !runner.process_running(program));
        if (!result_name.empty()) s.set_result(result_name, bool_text(ended));
    });
    add_handler(handlers, u"Terminate Program", [kept](StatementContext& s, const StatementSlots& p) {
        std::u16string title = s.path(p[u"title"]), window_class = s.path(p[u"class"]);
        // Does nothing when both texts are empty, because empty texts would match any window.
        if (title.empty() && window_class.empty()) return;
        // Makes ten calls, each going to whichever matching window comes first at that moment, so
        // a window that has not closed yet can be asked again.
        for (int round = 0; round < k_terminate_rounds; ++round) kept->runner.close_first_window(title, window_class);
    });
}

}  // namespace kv::statements
