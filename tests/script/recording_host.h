// A host for interpreter tests: records what the engine asks of the machine and does nothing.
#pragma once

#include "script/host.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace kv::script::testing {

// Answers each Host call from memory. Dialogs, resume entries, trace lines and reboot requests go
// into the public fields below for tests to inspect, and the files set stands in for the file
// system.
class RecordingHost : public Host {
public:
    // Each reading first advances the clock by tick_step and returns the new value, so with the
    // defaults the first call gives 1050. The atomic add keeps concurrent readers from losing a
    // step.
    uint64_t tick_count() override { return m_ticks += tick_step; }
    void pump_messages() override { ++pumps; }
    // Fixed date and time texts keep traced output the same on every run.
    std::u16string short_date() override { return u"12/12/2026"; }
    std::u16string long_time() override { return u"21:00:00"; }
    // The owned flag is not recorded.
    void show_error(std::u16string_view caption, std::u16string_view text, bool owned) override {
        errors.push_back({std::u16string(caption), std::u16string(text)});
    }
    void show_taskbar_error() override { ++taskbar_errors; }
    void request_reboot() override { ++reboots; }
    void write_resume_entry(ResumeKind kind, bool all_users, std::u16string_view name, std::u16string_view data) override {
        resume_entries.push_back({kind, all_users, std::u16string(name), std::u16string(data)});
    }
    void remove_resume_entries(std::u16string_view name) override { removed_resume_entries.emplace_back(name); }
    // Paths are compared as exact strings, so a difference in letter case or separators makes a
    // different file.
    bool file_exists(std::u16string_view path) override { return files.count(std::u16string(path)) > 0; }
    void create_empty_file(std::u16string_view path) override { files.insert(std::u16string(path)); }
    void delete_file(std::u16string_view path) override { files.erase(std::u16string(path)); }
    void trace(std::u16string_view line) override { trace_lines.emplace_back(line); }
    void set_trace_path(std::u16string_view path) override { trace_path = path; }
    void set_window_title(std::u16string_view title) override { window_title = title; }

    struct Message { std::u16string caption, text; };
    struct ResumeEntry { ResumeKind kind; bool all_users; std::u16string name, data; };
    std::vector<Message> errors;
    std::vector<ResumeEntry> resume_entries;
    std::vector<std::u16string> removed_resume_entries;
    std::set<std::u16string> files;
    std::vector<std::u16string> trace_lines;
    std::u16string trace_path, window_title;
    int pumps = 0, reboots = 0, taskbar_errors = 0;
    uint64_t tick_step = 50;  // how far the clock moves at each reading (0: it stands still)

private:
    std::atomic<uint64_t> m_ticks = 1000;  // workers read the clock too
};

}  // namespace kv::script::testing
