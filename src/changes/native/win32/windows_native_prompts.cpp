/*
 * Shows the engine's prompts as a task dialog with five captioned buttons, and the folder browser,
 * on the main thread through m_main_thread.run, then returns what the call stored. ask copies the
 * button captions under the lock and converts caption and text to wide strings before handing the
 * work to the main thread; set_buttons may replace the captions at any time from another thread.
 */
#include "changes/native/win32/windows_native_prompts.h"

#include "base/text.h"
#include "base/win32/files.h"
#include "base/win32/wide.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <iterator>

namespace kv::changes::native::win32 {

using kv::win32::narrow16;
using kv::win32::wide;

namespace {

// Identifiers of the two buttons a message box does not have.
constexpr int k_no_to_all = 100;
constexpr int k_yes_to_all = 101;

// The prompt texts separate their parts with bare carriage returns; the dialog shows a line
// break only for CR LF.
std::wstring shown_text(std::u16string_view text) {
    // Adds an LF after every CR not already followed by one, including a CR at the very end:
    // u"a\rb\r\n" becomes "a\r\nb\r\n".
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        shown += text[i];
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) shown += u'\n';
    }
    return wide(shown);
}

PromptAnswer answer_of(int button) {
    switch (button) {
        case IDYES: return PromptAnswer::Yes;
        case IDNO: return PromptAnswer::No;
        case k_no_to_all: return PromptAnswer::NoToAll;
        case k_yes_to_all: return PromptAnswer::YesToAll;
        default: return PromptAnswer::Cancel;  // the Cancel button, Escape, or the window closed
    }
}

// Shown on the main thread, owned by the window the user works with (the wizard's page).
PromptAnswer show_prompt(PromptIcon icon, const std::wstring& caption, const std::wstring& text,
                         const PromptButtons& captions) {
    // The wide copies live in locals so that the c_str pointers stored in buttons stay valid until
    // TaskDialogIndirect returns.
    std::wstring yes = wide(captions.yes), no = wide(captions.no), cancel = wide(captions.cancel),
                 no_to_all = wide(captions.no_to_all), yes_to_all = wide(captions.yes_to_all);
    const TASKDIALOG_BUTTON buttons[] = {{IDYES, yes.c_str()},
                                         {IDNO, no.c_str()},
                                         {IDCANCEL, cancel.c_str()},
                                         {k_no_to_all, no_to_all.c_str()},
                                         {k_yes_to_all, yes_to_all.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    // GetActiveWindow answers for the calling thread, which is the main thread here; with no
    // active window the dialog has no owner.
    config.hwndParent = GetActiveWindow();
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = caption.c_str();
    config.pszContent = text.c_str();
    config.pButtons = buttons;
    config.cButtons = UINT(std::size(buttons));
    // Enter presses Yes.
    config.nDefaultButton = IDYES;
    if (icon == PromptIcon::Error) {
        config.pszMainIcon = TD_ERROR_ICON;
    } else {
        // The task dialog has no built-in question icon, so the system's question icon is loaded
        // and passed as an HICON.
        config.dwFlags |= TDF_USE_HICON_MAIN;
        config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
    }
    // Preset to IDCANCEL, and a failing dialog call also answers Cancel.
    int pressed = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return PromptAnswer::Cancel;
    return answer_of(pressed);
}

}  // namespace

void WindowsNativePrompts::set_buttons(PromptButtons buttons) {
    std::lock_guard lock(m_lock);
    m_buttons = std::move(buttons);
}

PromptAnswer WindowsNativePrompts::ask(PromptIcon icon, std::u16string_view caption, std::u16string_view text) {
    PromptButtons buttons;
    {
        std::lock_guard lock(m_lock);
        // The captions are copied and the lock released before the main-thread call, so the dialog
        // works from one consistent set and a set_buttons call on the main thread does not block
        // on the lock meanwhile.
        buttons = m_buttons;
    }
    // Converted on the worker before switching threads; the lambda captures these locals by
    // reference.
    std::wstring shown_caption = wide(caption), shown = shown_text(text);
    // Stays Cancel if the lambda never assigns it.
    PromptAnswer answer = PromptAnswer::Cancel;
    m_main_thread.run([&] { answer = show_prompt(icon, shown_caption, shown, buttons); });
    return answer;
}

std::optional<std::u16string> WindowsNativePrompts::browse_for_folder(std::u16string_view prompt) {
    std::optional<std::u16string> folder;
    // The lambda captures prompt by reference; it reads it during run, before this function
    // returns.
    m_main_thread.run([&] { folder = kv::win32::browse_for_folder(prompt); });
    return folder;
}

}  // namespace kv::changes::native::win32
