// The interpreter's view of Windows: message pumping, ticks, message boxes, reboots, resume
// entries, the single-instance marker and the trace log.
#pragma once

#include "engine/trace_log.h"
#include "script/host.h"
#include "wizard/dialog_layer.h"

namespace kv::engine::win32 {

// Keeps the trace log by reference, so the log must outlive the host. The dialog layer is attached
// later through set_dialogs and may stay null.
class WindowsHost : public script::Host {
public:
    explicit WindowsHost(TraceLog& trace) : m_trace(trace) {}

    uint64_t tick_count() override;
    void pump_messages() override;
    std::u16string short_date() override;
    std::u16string long_time() override;
    void show_error(std::u16string_view caption, std::u16string_view text, bool owned) override;
    // Taskbar errors have no effect on this host.
    void show_taskbar_error() override {}
    void request_reboot() override;
    void write_resume_entry(script::ResumeKind kind, bool all_users, std::u16string_view name, std::u16string_view data) override;
    void remove_resume_entries(std::u16string_view name) override;
    bool file_exists(std::u16string_view path) override;
    void create_empty_file(std::u16string_view path) override;
    void delete_file(std::u16string_view path) override;
    void trace(std::u16string_view line) override { m_trace.line(line); }
    void set_trace_path(std::u16string_view path) override { m_trace.set_path(path); }
    void set_window_title(std::u16string_view title) override { m_title = title; }
    // False whenever no dialog layer has been attached.
    bool dialog_shown() override { return m_dialogs && m_dialogs->shown(); }
    void show_progress(std::u16string_view text, int position) override;
    std::unique_ptr<script::WorkerThread> start_worker(std::function<void()> work) override;

    // The layer is not owned, and passing null detaches it.
    void set_dialogs(wizard::DialogLayer* dialogs) { m_dialogs = dialogs; }
    // Whether a worker this host started is still waited for.
    bool worker_running() const { return m_running_workers > 0; }

private:
    void trace_failure(std::u16string_view what, std::u16string_view reason);

    TraceLog& m_trace;
    std::u16string m_title;
    wizard::DialogLayer* m_dialogs = nullptr;
    // Raised and lowered by each CountedWorker that start_worker returns.
    int m_running_workers = 0;  // main thread only
};

}  // namespace kv::engine::win32
