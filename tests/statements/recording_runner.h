// A program runner that records every start and answers from a script.
#pragma once

#include "statements/program_runner.h"
#include "base/text.h"
#include <map>
#include <string>
#include <vector>

namespace kv::statements::testing {

// Records each start and answers with code. folders_seen holds the current folder at each shell or
// account start, so a test can tell the folder in use during a start from the one restored
// afterwards.
class RecordingRunner : public ProgramRunner {
public:
    std::vector<ShellStart> shell_starts;
    std::vector<AccountStart> account_starts, desktop_starts;
    std::vector<std::u16string> folders_seen;  // the current folder during each start
    std::vector<std::u16string> closes;
    std::vector<std::u16string> running{u"notepad.exe"};
    // With survives set, end_process still reports success but keeps the process in running.
    bool survives = false;
    int64_t code = 0;
    std::u16string folder = u"C:\\start";

    int64_t shell_start(const ShellStart& start, const std::function<bool()>&) override {
        shell_starts.push_back(start);
        folders_seen.push_back(folder);
        return code;
    }
    int64_t account_start(const AccountStart& start, const std::function<bool()>&) override {
        account_starts.push_back(start);
        folders_seen.push_back(folder);
        return code;
    }
    // Desktop starts record no folder in folders_seen.
    int64_t desktop_user_start(const AccountStart& start, const std::function<bool()>&) override {
        desktop_starts.push_back(start);
        return code;
    }
    std::u16string current_folder() override { return folder; }
    void set_current_folder(std::u16string_view f) override { folder = f; }
    bool process_running(std::u16string_view name) override {
        for (auto const& r : running)
            if (equals_ignore_case(r, name)) return true;
        return false;
    }
    bool end_process(std::u16string_view name) override {
        // Removes every entry equal to name ignoring case; with survives set nothing is removed.
        if (!survives) std::erase_if(running, [&](const std::u16string& r) { return equals_ignore_case(r, name); });
        return true;
    }
    void close_first_window(std::u16string_view title, std::u16string_view window_class) override {
        closes.push_back(std::u16string(title) + u"|" + std::u16string(window_class));
    }
};

}  // namespace kv::statements::testing
