// What the program statements ask of the machine: starting programs (as the setup's user, as
// another account, or as the desktop's user), and finding and ending processes and windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv::statements {

enum class WindowShow { Normal = 0, Hidden = 1, Maximized = 2, Minimized = 3, MinimizedInactive = 4 };

enum class Wait { No, Yes };

// Exit codes the statements report besides the program's own.
inline constexpr int64_t k_cannot_start = -1;
inline constexpr int64_t k_shell_not_opened = -7;
inline constexpr int64_t k_shell_token_not_opened = -8;
inline constexpr int64_t k_shell_token_not_duplicated = -9;
inline constexpr int64_t k_token_start_unavailable = 0;
inline constexpr int64_t k_account_start_failed = -11;
inline constexpr int64_t k_cancelled = -314;
inline constexpr int64_t k_still_running = 259;

// "Run Program": the shell opens the file (a program or a document) with its arguments.
struct ShellStart {
    std::u16string file;
    std::u16string arguments;  // the author's text, passed as written
    std::u16string working_folder;
    bool hidden = false;
    Wait wait = Wait::Yes;
};

// "Run Program As".
struct AccountStart {
    std::u16string command_line;  // program quoted, then the author's arguments
    std::u16string user;          // empty: the setup's own user
    std::u16string domain;
    std::u16string password;      // never traced or stored
    std::u16string environment;   // a block from environment_block, or empty to inherit
    WindowShow show = WindowShow::Normal;
    Wait wait = Wait::Yes;
};

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // Exit code, k_still_running when not waited for, or k_cannot_start. While waiting,
    // `stop_requested` is asked about once a second; when it answers true the wait ends.
    virtual int64_t shell_start(const ShellStart& start, const std::function<bool()>& stop_requested) = 0;
    // The same through an account logon, the desktop user's token, or plainly.
    virtual int64_t account_start(const AccountStart& start, const std::function<bool()>& stop_requested) = 0;
    virtual int64_t desktop_user_start(const AccountStart& start, const std::function<bool()>& stop_requested) = 0;

    virtual std::u16string current_folder() = 0;
    virtual void set_current_folder(std::u16string_view folder) = 0;

    // Process snapshots, by executable file name without regard to case.
    virtual bool process_running(std::u16string_view file_name) = 0;
    // Makes the first process of that name exit; false when it could not be reached.
    virtual bool end_process(std::u16string_view file_name) = 0;
    // Posts a cancel-mode message and a close request to the first top-level window whose title
    // and class contain the texts (an empty text matches any).
    virtual void close_first_window(std::u16string_view title, std::u16string_view window_class) = 0;
};

}  // namespace kv::statements
