/*
 * Splits path text at the last "\" or "/" and adds or removes trailing separators; each function
 * works on text alone.
 */
#include "base/paths.h"

namespace kv {

std::u16string folder_of(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    // "C:\a\b.txt" gives "C:\a\", with the separator kept.
    return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash + 1));
}

std::u16string file_name_of(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string base_name_of(std::u16string_view path) {
    std::u16string name = file_name_of(path);
    // Only the file name is searched, so a dot in a folder name is ignored; "x.tar.gz" gives
    // "x.tar".
    size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

std::u16string with_backslash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    return folder;
}

std::u16string without_backslash(std::u16string folder) {
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    return folder;
}

}  // namespace kv
