// Workers that need the user (a prompt, a folder browser) hand the call to the main thread,
// which owns every window, and wait until it ran. The main thread picks the call up from a
// message-only window while it pumps messages, as it does all the time it waits for a worker.
#pragma once

#include <functional>

struct HWND__;

namespace kv::script::win32 {

class MainThreadCalls {
public:
    // Must be made on the main thread.
    MainThreadCalls();
    ~MainThreadCalls();
    MainThreadCalls(const MainThreadCalls&) = delete;
    MainThreadCalls& operator=(const MainThreadCalls&) = delete;

    // Runs `call` on the main thread and returns once it ran; on the main thread itself it
    // runs at once. An exception the call throws is thrown again here.
    void run(const std::function<void()>& call);

private:
    HWND__* m_window = nullptr;
    unsigned long m_main_thread = 0;
};

}  // namespace kv::script::win32
