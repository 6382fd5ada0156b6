// The native engine's questions to the user on Windows: the error and overwrite prompts with
// their five buttons, and the folder browser for the installation sources. The engine asks
// from its worker; the windows are shown on the main thread, which owns the wizard, while the
// worker waits for the answer.
#pragma once

#include "changes/native/native_system.h"
#include "script/win32/main_thread_calls.h"

#include <mutex>
#include <string>

namespace kv::changes::native::win32 {

// Button captions in the setup's language ("&" marks the access key).
struct PromptButtons {
    std::u16string yes = u"&Yes";
    std::u16string no = u"&No";
    std::u16string cancel = u"&Cancel";
    std::u16string no_to_all = u"N&o to All";
    std::u16string yes_to_all = u"Yes to &All";
};

class WindowsNativePrompts : public NativePrompts {
public:
    explicit WindowsNativePrompts(script::win32::MainThreadCalls& main_thread) : m_main_thread(main_thread) {}

    // The captions of the buttons shown from now on (the setup language may change at run time).
    void set_buttons(PromptButtons buttons);

    PromptAnswer ask(PromptIcon icon, std::u16string_view caption, std::u16string_view text) override;
    std::optional<std::u16string> browse_for_folder(std::u16string_view prompt) override;

private:
    script::win32::MainThreadCalls& m_main_thread;
    std::mutex m_lock;  // guards m_buttons: set on the main thread, read by the worker's prompt
    PromptButtons m_buttons;
};

}  // namespace kv::changes::native::win32
