// Starting, finding and ending programs on Windows.
#pragma once

#include "statements/program_runner.h"
#include "statements/win32/account_calls.h"

namespace kv::statements::win32 {

// Each start method answers an exit code or one of the k_ result codes.
class WindowsProgramRunner : public ProgramRunner {
public:
    // Stores a reference only, so the AccountCalls object must outlive the runner.
    explicit WindowsProgramRunner(AccountCalls& accounts) : m_accounts(accounts) {}

    int64_t shell_start(const ShellStart& start, const std::function<bool()>& stop_requested) override;
    int64_t account_start(const AccountStart& start, const std::function<bool()>& stop_requested) override;
    int64_t desktop_user_start(const AccountStart& start, const std::function<bool()>& stop_requested) override;
    std::u16string current_folder() override;
    void set_current_folder(std::u16string_view folder) override;
    bool process_running(std::u16string_view file_name) override;
    bool end_process(std::u16string_view file_name) override;
    void close_first_window(std::u16string_view title, std::u16string_view window_class) override;

private:
    // Used for starts under a named user or with the shell's token.
    AccountCalls& m_accounts;
};

}  // namespace kv::statements::win32
