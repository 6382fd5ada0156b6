// File-system redirection per record. Only a 32-bit engine on 64-bit Windows is redirected;
// a 64-bit engine sees the real folders whatever the mode (Windows refuses to switch it).
#include "changes/native/win32/windows_native_system.h"

#include <windows.h>

namespace kv::changes::native::win32 {

namespace {

// Redirection is a property of the thread: each worker keeps its own state.
struct ThreadRedirection {
    bool switched_off = false;
    void* previous = nullptr;
};
thread_local ThreadRedirection t_redirection;

bool runs_under_wow64() {
    static const bool wow64 = [] {
        BOOL answer = FALSE;
        return IsWow64Process(GetCurrentProcess(), &answer) && answer;
    }();
    return wow64;
}

}  // namespace

void WindowsNativeSystem::set_bitness(Bitness bitness) {
    if (!runs_under_wow64()) return;
    bool off = bitness != Bitness::Win32;
    if (off && !t_redirection.switched_off) {
        t_redirection.switched_off = Wow64DisableWow64FsRedirection(&t_redirection.previous);
    } else if (!off && t_redirection.switched_off) {
        Wow64RevertWow64FsRedirection(t_redirection.previous);
        t_redirection.switched_off = false;
    }
}

}  // namespace kv::changes::native::win32
