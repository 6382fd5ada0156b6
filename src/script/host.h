// What the interpreter needs from the machine it runs on. The Win32 layer implements it; tests
// use a recording double, so that nothing in a test pumps real windows or reboots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv::script {

// Facts the startup established before the script runs.
struct EngineFacts {
    std::u16string engine_file;    // full path of the running engine
    std::u16string engine_folder;  // with trailing backslash
    std::u16string temp_folder;    // with trailing backslash
    std::u16string support_folder; // with trailing backslash
    std::u16string msi_file;       // support folder + engine base name + ".msi"
    std::u16string command_line_text;  // without the engine's own path
    std::u16string trace_log_path;     // "/l="
    std::u16string group_policy_path;  // "/g="
    std::u16string package_path;       // "/m=": the self-extracting package the engine came from
    bool silent = false;
    bool verbose_trace = false;  // "/lv=": the trace also follows statements and assignments
};

// Facts about the system for the predefined variables.
struct SystemFacts {
    bool administrator = false;  // member of Administrators (and elevated where that applies)
    std::u16string registered_owner;
    std::u16string registered_organization;
    std::u16string program_files_folder;  // with trailing backslash
    std::u16string documents_parent_folder;  // parent of the user's documents, with trailing backslash
    bool glass = false;
};

enum class ResumeKind { Resume, Login };  // RunOnce or Run

// A worker thread the host started; the main thread waits for it in short passes.
class WorkerThread {
public:
    virtual ~WorkerThread() = default;  // joins a worker that was neither waited for nor abandoned
    // Waits at most `milliseconds` for the work to end while keeping the windows alive;
    // true once it has ended.
    virtual bool wait(uint32_t milliseconds) = 0;
    // Stops waiting for work that outlived its cancel: the thread runs on and ends by itself.
    virtual void abandon() = 0;
};

class Host {
public:
    virtual ~Host() = default;

    virtual uint64_t tick_count() = 0;
    // Processes pending window messages (never starts another statement).
    virtual void pump_messages() = 0;
    virtual std::u16string short_date() = 0;
    virtual std::u16string long_time() = 0;

    // An error message box with the engine's caption; `owned` asks for the shown dialog as owner.
    virtual void show_error(std::u16string_view caption, std::u16string_view text, bool owned) = 0;
    virtual void show_taskbar_error() = 0;

    virtual void request_reboot() = 0;
    virtual void write_resume_entry(ResumeKind kind, bool all_users, std::u16string_view name, std::u16string_view data) = 0;
    // Removes the entry of this name from RunOnce and Run, per-user and per-machine.
    virtual void remove_resume_entries(std::u16string_view name) = 0;

    virtual bool file_exists(std::u16string_view path) = 0;
    virtual void create_empty_file(std::u16string_view path) = 0;
    virtual void delete_file(std::u16string_view path) = 0;

    virtual void trace(std::u16string_view line) = 0;
    virtual void set_trace_path(std::u16string_view path) = 0;
    virtual void set_window_title(std::u16string_view title) = 0;

    // The progress shown on the current dialog; without a dialog nothing is shown.
    virtual bool dialog_shown() { return false; }
    virtual void show_progress(std::u16string_view text, int position) {}

    // Starts `work` on a new thread. The portable default waits on a plain std::thread and
    // pumps between passes; the Win32 host wakes for window messages while it waits.
    virtual std::unique_ptr<WorkerThread> start_worker(std::function<void()> work);
};

}  // namespace kv::script
