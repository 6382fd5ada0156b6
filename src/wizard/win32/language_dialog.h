// The language dialog: the setup languages in a drop-down list, the preselected one chosen,
// OK and Cancel. Shown modally on the calling (main) thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kv::wizard::win32 {

struct LanguageDialogTexts {
    std::u16string caption, prompt, ok, cancel;
};

// Answers the chosen index, or nullopt when cancelled (Cancel, Escape or the close box). An
// empty list offers nothing to choose and answers nullopt without a window; a preselected
// index past the end selects the first language.
std::optional<size_t> show_language_dialog(const std::vector<std::u16string>& names, size_t preselected,
                                           const LanguageDialogTexts& texts);

}  // namespace kv::wizard::win32
