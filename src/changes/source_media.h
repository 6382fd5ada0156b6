// Finding the installation data again when a maintenance run does not find it where it was:
// the user points at a folder that holds the data, itself or in its "data" subfolder (the
// layout of a built setup). "Apply Changes" and the native engine ask the same way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv::changes {

struct SourcePrompt {
    // Shows the folder browser with this text; nothing when the user cancelled.
    std::function<std::optional<std::u16string>(std::u16string_view prompt)> ask;
    std::function<bool(const std::u16string& path)> file_exists;
    std::u16string prompt;
    bool silent = false;  // a silent run never asks
};

// The data folder (with a trailing backslash) that `chosen` offers: `chosen` itself or its
// "data" subfolder, whichever holds `marker` (the product's marker file).
std::optional<std::u16string> data_folder_in(std::u16string_view chosen, std::u16string_view marker,
                                             const std::function<bool(const std::u16string&)>& file_exists);

// Asks until a chosen folder offers a data folder holding `marker`; nothing when the user
// cancelled or the run is silent.
std::optional<std::u16string> ask_for_data_folder(const SourcePrompt& prompt, std::u16string_view marker);

}  // namespace kv::changes
