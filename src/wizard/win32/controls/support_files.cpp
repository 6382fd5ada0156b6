/*
 * Builds a search list of language-specific and plain file names, then reads the first of them
 * that opens from the support folder. The order of support_file_names' vector is the order
 * read_support_file searches.
 */
#include "wizard/win32/controls/support_files.h"

#include "base/files.h"
#include "base/text.h"
#include "base/win32/wide.h"


namespace kv::wizard::win32 {

std::vector<std::u16string> support_file_names(BindContext& context, std::u16string_view stem,
                                               std::initializer_list<std::u16string_view> extensions) {
    std::u16string language = context.variables.get(u"LANGUAGE");
    std::vector<std::u16string> names;
    for (auto extension : extensions) {
        // With stem "readme", LANGUAGE "German" and extensions txt and rtf, the list is
        // readme.German.txt, readme.txt, readme.German.rtf, readme.rtf. An empty LANGUAGE gives
        // only the plain names.
        if (!language.empty()) names.push_back(std::u16string(stem) + u"." + language + u"." + std::u16string(extension));
        names.push_back(std::u16string(stem) + u"." + std::u16string(extension));
    }
    return names;
}

std::optional<SupportFile> read_support_file(BindContext& context, const std::vector<std::u16string>& names) {
    for (auto const& name : names) {
        std::optional<std::string> bytes = read_file_bytes(context.support_folder + name);
        if (!bytes) continue;
        std::string_view utf8 = *bytes;
        // A leading UTF-8 byte order mark is dropped so that it does not show up as a character in
        // the text.
        if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
        return SupportFile{name, from_utf8(utf8)};
    }
    return std::nullopt;
}

}  // namespace kv::wizard::win32
