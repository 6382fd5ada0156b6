/*
 * Lets other threads run a function on the thread that built the object, and wait until it has
 * run. run posts a message to a message-only window owned by that thread. The message carries a
 * pointer to a PendingCall on the caller's stack. While that thread pumps messages, the window
 * procedure runs the call, keeps any exception and sets a manual-reset event. The caller blocks on
 * that event and then throws the kept exception again.
 */
#include "script/win32/main_thread_calls.h"

#include "base/text.h"
#include "base/win32/wide.h"

#include <windows.h>

#include <exception>
#include <stdexcept>

namespace kv::script::win32 {

namespace {

constexpr UINT k_run_call = WM_APP + 0x4B56;
constexpr wchar_t k_class_name[] = L"KorvaneMainThreadCalls";

// Lives on the stack of the thread inside run, which blocks until done is set, so the window
// procedure may use it up to SetEvent and not after.
struct PendingCall {
    const std::function<void()>* call;
    HANDLE done;
    std::exception_ptr failure;
};

LRESULT CALLBACK call_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != k_run_call) return DefWindowProcW(window, message, wparam, lparam);
    auto* pending = reinterpret_cast<PendingCall*>(lparam);
    try {
        (*pending->call)();
    } catch (...) {
        pending->failure = std::current_exception();
    }
    // Set last: once the event is signalled the caller may return, and its PendingCall is gone.
    SetEvent(pending->done);
    return 0;
}

// Closes the event however the wait ends.
class Event {
public:
    Event() : m_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!m_handle) throw std::runtime_error("cannot create an event: " + to_utf8(kv::win32::system_message(GetLastError())));
    }
    ~Event() { CloseHandle(m_handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

MainThreadCalls::MainThreadCalls() : m_main_thread(GetCurrentThreadId()) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = call_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = k_class_name;
    RegisterClassW(&window_class);  // fails harmlessly when registered by an earlier instance
    m_window = CreateWindowExW(0, k_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
    if (!m_window)
        throw std::runtime_error("cannot create the main thread's call window: " +
                                 to_utf8(kv::win32::system_message(GetLastError())));
}

MainThreadCalls::~MainThreadCalls() { DestroyWindow(m_window); }

void MainThreadCalls::run(const std::function<void()>& call) {
    // A post from the owning thread would block it on an event that only its own message loop
    // could set, so the call runs directly.
    if (GetCurrentThreadId() == m_main_thread) return call();
    Event done;
    PendingCall pending{&call, done.handle(), nullptr};
    if (!PostMessageW(m_window, k_run_call, 0, reinterpret_cast<LPARAM>(&pending)))
        throw std::runtime_error("cannot reach the main thread: " + to_utf8(kv::win32::system_message(GetLastError())));
    WaitForSingleObject(done.handle(), INFINITE);
    if (pending.failure) std::rethrow_exception(pending.failure);
}

}  // namespace kv::script::win32
