// Finding the installation data when a run does not find it where the setup left it: the
// media folder the command line names ("/p="), or, in a maintenance run, a folder the user
// points at; either holds the data itself or in its "data" subfolder (the layout of a built
// setup). "Apply Changes" and the native engine decide the same way, through find_data_folder.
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

struct DataSearch {
    std::u16string data_folder;  // "DATADIR" as it stands
    std::u16string marker;       // the product's marker file: its product code
    std::u16string media_path;   // "/p=", or empty
    bool may_ask = false;        // a missing data folder may be asked for
};

enum class DataOutcome {
    Present,    // the data folder holds the marker
    Moved,      // the data is elsewhere: `folder` is the new data folder
    NotFound,   // missing, and not to be asked for: the run goes on as it is
    Cancelled,  // asked for, and the user cancelled (or a silent run could not ask)
};

struct DataFolder {
    DataOutcome outcome = DataOutcome::Present;
    std::u16string folder;  // with a trailing backslash, for Moved
};

// Where the installation data is: the data folder when it holds the marker; else the media
// folder of "/p=" when it offers one (the user said where the media are, so that holds for any
// run, not only a maintenance one); else, when the run may ask, the folder the user points at.
DataFolder find_data_folder(const DataSearch& search, const SourcePrompt& prompt);

}  // namespace kv::changes
