// The dialog layer's view of Windows: host windows from forms, files, the current directory,
// the screen and the message loop of the main thread.
#pragma once

#include "wizard/dialog_layer.h"

#include <functional>

#include <windows.h>

namespace kv::wizard::win32 {

class WindowsDialogs : public DialogPlatform {
public:
    std::unique_ptr<DialogHost> create_host(const forms::Component& form, std::u16string_view name,
                                            std::u16string rules) override;
    std::optional<std::vector<uint8_t>> read_file(std::u16string_view path) override;
    std::u16string current_directory() override;
    bool set_current_directory(std::u16string_view path) override;
    Rect screen() override;
    void handle_one_message() override;
    void process_pending_messages() override;
    void lock_painting(uintptr_t window) override;
    void unlock_painting() override;

    // Every page created from now on asks this when the user minimises it (see TPoolTemplate).
    void set_minimize_to_tray(std::function<bool(HWND)> minimize) { m_minimize_to_tray = std::move(minimize); }

private:
    bool m_locked = false;
    std::function<bool(HWND)> m_minimize_to_tray;
};

}  // namespace kv::wizard::win32
