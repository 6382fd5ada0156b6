// The two calls that start a program under another identity. Wine only fakes them, so they sit
// behind this interface: the engine uses the system's, tests a recording double.
#pragma once

#include "statements/program_runner.h"

#include <windows.h>

namespace kv::statements::win32 {

class AccountCalls {
public:
    virtual ~AccountCalls() = default;
    // CreateProcessWithLogonW with the user's profile; the process handle, or nullptr with the
    // system's error in `error`. The call is missing on systems without the logon service:
    // `available` is then false.
    virtual HANDLE start_with_logon(const AccountStart& start, DWORD& error, bool& available) = 0;
    // CreateProcessWithTokenW with a primary token.
    virtual HANDLE start_with_token(HANDLE token, const AccountStart& start, DWORD& error, bool& available) = 0;
};

class SystemAccountCalls : public AccountCalls {
public:
    HANDLE start_with_logon(const AccountStart& start, DWORD& error, bool& available) override;
    HANDLE start_with_token(HANDLE token, const AccountStart& start, DWORD& error, bool& available) override;
};

// The startup information both calls and the plain start share: the window state asked for.
STARTUPINFOW startup_info(WindowShow show);

}  // namespace kv::statements::win32
