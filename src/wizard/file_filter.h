// File filters as file dialogs and filter lists write them: "Text files (*.txt)|*.txt|All
// files (*.*)|*.*", pairs of a description and a mask list separated by semicolons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::wizard {

struct FileFilter {
    std::u16string description;
    std::u16string masks;  // "*.txt;*.log"
    bool operator==(const FileFilter&) const = default;
};

// A description without its mask (the last entry) gets the mask "*.*".
std::vector<FileFilter> parse_filters(std::u16string_view filter);

// Whether a file name matches one of the masks ("*" any run, "?" one character, letter case
// ignored; "*.*" matches names without an extension too).
bool matches_masks(std::u16string_view name, std::u16string_view masks);

}  // namespace kv::wizard
