/*
 * Locates the installation data by the product's marker file: first in the recorded data folder,
 * then in the "/p=" media folder, then in folders the user picks, each tried as given and then in
 * its "data" subfolder. Every existence check goes through the prompt's file_exists.
 */
#include "changes/source_media.h"

#include "base/paths.h"

namespace kv::changes {

std::optional<std::u16string> data_folder_in(std::u16string_view chosen, std::u16string_view marker,
                                             const std::function<bool(const std::u16string&)>& file_exists) {
    // The trailing backslash is added first, so "D:\setup" and "D:\setup\" both try "D:\setup\"
    // and then "D:\setup\data\".
    std::u16string folder = with_backslash(std::u16string(chosen));
    for (const std::u16string& candidate : {folder, folder + u"data\\"})
        if (file_exists(candidate + std::u16string(marker))) return candidate;
    return std::nullopt;
}

std::optional<std::u16string> ask_for_data_folder(const SourcePrompt& prompt, std::u16string_view marker) {
    // A silent run never enters the loop; a folder without the marker asks again, and a cancel
    // ends the loop.
    while (!prompt.silent) {
        std::optional<std::u16string> chosen = prompt.ask(prompt.prompt);
        if (!chosen) break;
        if (auto found = data_folder_in(*chosen, marker, prompt.file_exists)) return found;
    }
    return std::nullopt;
}

DataFolder find_data_folder(const DataSearch& search, const SourcePrompt& prompt) {
    if (prompt.file_exists(with_backslash(search.data_folder) + search.marker)) return {DataOutcome::Present, {}};
    if (!search.media_path.empty())
        if (auto found = data_folder_in(search.media_path, search.marker, prompt.file_exists))
            return {DataOutcome::Moved, *found};
    if (!search.may_ask) return {DataOutcome::NotFound, {}};
    if (auto found = ask_for_data_folder(prompt, search.marker)) return {DataOutcome::Moved, *found};
    return {DataOutcome::Cancelled, {}};
}

}  // namespace kv::changes
