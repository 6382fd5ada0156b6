// The splash picture ("setup.bmp" beside the engine) and the preparation window that counts
// the dialogs while a setup gets ready. Both live from show() to close().
#pragma once

#include "wizard/dialog_layer.h"
#include "wizard/win32/pool_template.h"

#include <memory>
#include <string>
#include <string_view>

#include <windows.h>

namespace kv::wizard::win32 {

inline constexpr wchar_t k_splash_class[] = L"TSetupSplash";
inline constexpr wchar_t k_preparation_class[] = L"TSetupInit";

struct PreparationTexts {
    std::u16string caption = u"Korvane Wizard";
    std::u16string notice = u"Korvane is preparing the Korvane Wizard which will install this application. Please wait.";
};

class PreparationWindows {
public:
    PreparationWindows() = default;
    PreparationWindows(const PreparationWindows&) = delete;
    PreparationWindows& operator=(const PreparationWindows&) = delete;
    ~PreparationWindows();

    // Shows the splash when the engine folder holds setup.bmp, then the preparation window
    // beside it (or centred). Its picture is written to the support folder as korvane.png.
    // Answers a note for the trace log when setup.bmp cannot be shown (the setup goes on
    // without the splash), else empty.
    std::u16string show(std::u16string_view engine_folder, std::u16string_view support_folder, const PreparationTexts& texts);
    // The progress bar counts the dialogs: `loaded` of `total`.
    void count(size_t loaded, size_t total);
    void close();

    HWND splash() const { return m_splash; }
    HWND window() const { return m_window ? reinterpret_cast<HWND>(m_window->handle()) : nullptr; }

private:
    HWND m_splash = nullptr;
    HBITMAP m_picture = nullptr;
    std::unique_ptr<TPoolTemplate> m_window;
};

}  // namespace kv::wizard::win32
