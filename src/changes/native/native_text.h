// The localizable texts the native engine shows. The defaults are the built-in English texts;
// the language layer fills them from the engine strings of the selected language.
#pragma once

#include <string>

namespace kv::changes::native {

struct NativeText {
    std::u16string try_again = u"Would you like to try again?";
    std::u16string overwrite_caption = u"Overwrite";
    std::u16string overwrite_question = u"Would you like to overwrite this file?";
    std::u16string old_file_version = u"Old file version: ";
    std::u16string old_file_date = u"Old file date: ";
    std::u16string new_file_version = u"New file version: ";
    std::u16string new_file_date = u"New file date: ";
    std::u16string no_version = u"<no version information>";
    std::u16string unknown_date = u"<unknown date>";
    std::u16string shortcut_failed = u"Unable to create shortcut";
    std::u16string locate_sources = u"Please locate your original setup sources to continue operation";
    std::u16string sources_not_found = u"Original setup sources required to complete operation, sources not found";
    std::u16string setup_cancelled = u"Setup cancelled";
};

}  // namespace kv::changes::native
