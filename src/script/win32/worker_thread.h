// The engine's worker thread on Windows: the main thread's wait wakes for window messages as
// well as for the worker's end, so that dialogs stay alive (and can cancel) while it works.
#pragma once

#include "script/host.h"

#include <functional>
#include <memory>

namespace kv::script::win32 {

// Starts `work` on a new thread; each wait handles the window messages that arrive with
// `pump`, which must never start another statement.
std::unique_ptr<WorkerThread> start_message_waiting_worker(std::function<void()> work, std::function<void()> pump);

}  // namespace kv::script::win32
