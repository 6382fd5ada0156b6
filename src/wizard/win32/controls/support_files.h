// The support files that special controls show: readme and license texts, an index page, in
// the setup language when the setup has one.
#pragma once

#include "wizard/dialog_layer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::wizard::win32 {

// "<stem>.<LANGUAGE>.<extension>" (when a language is set) then "<stem>.<extension>", for each
// extension in turn.
std::vector<std::u16string> support_file_names(BindContext& context, std::u16string_view stem,
                                               std::initializer_list<std::u16string_view> extensions);
// The first of the files that exists in the support folder: its name and its UTF-8 text.
struct SupportFile {
    std::u16string name;
    std::u16string text;
};
std::optional<SupportFile> read_support_file(BindContext& context, const std::vector<std::u16string>& names);

}  // namespace kv::wizard::win32
