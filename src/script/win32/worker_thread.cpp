/*
 * Runs a work function on a std::thread while the waiting thread sleeps on both the thread's end
 * event and its own message queue. The thread sets a manual-reset event when the work returns, and
 * wait hands arriving messages to the pump callback. abandon detaches the thread so that the
 * destructor's join does not block.
 */
#include "script/win32/worker_thread.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

namespace kv::script::win32 {

namespace {

// The worker's end, signalled by the thread. Shared with it, because an abandoned thread
// still signals when it finally ends.
struct EndEvent {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EndEvent() {
        if (!handle) throw std::runtime_error("cannot create the worker's end event");
    }
    ~EndEvent() { CloseHandle(handle); }
    EndEvent(const EndEvent&) = delete;
    EndEvent& operator=(const EndEvent&) = delete;
};

class MessageWaitingWorker : public WorkerThread {
public:
    MessageWaitingWorker(std::function<void()> work, std::function<void()> pump)
        : m_end(std::make_shared<EndEvent>()), m_pump(std::move(pump)) {
        m_thread = std::thread([end = m_end, work = std::move(work)] {
            work();
            SetEvent(end->handle);
        });
    }
    ~MessageWaitingWorker() override {
        if (m_thread.joinable()) m_thread.join();
    }
    bool wait(uint32_t milliseconds) override {
        DWORD woke = MsgWaitForMultipleObjectsEx(1, &m_end->handle, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) return true;
        if (woke == WAIT_OBJECT_0 + 1) m_pump();
        // When a message or the time-out woke the wait, the event is checked once more without
        // waiting, so an end that came during the pump still counts as done.
        return WaitForSingleObject(m_end->handle, 0) == WAIT_OBJECT_0;
    }
    void abandon() override { m_thread.detach(); }

private:
    std::shared_ptr<EndEvent> m_end;
    std::function<void()> m_pump;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<WorkerThread> start_message_waiting_worker(std::function<void()> work, std::function<void()> pump) {
    return std::make_unique<MessageWaitingWorker>(std::move(work), std::move(pump));
}

}  // namespace kv::script::win32
