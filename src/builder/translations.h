// The project's translations: "translations/<Language>.lang" files read, and compiled with the
// script and the forms into the translation tables the engine reads from its support folder.
//
// A .lang file is UTF-8 text of pairs, a source line followed by its translation:
//     # a comment
//     < Welcome to the setup
//     > Willkommen beim Setup
// One blank after "<" or ">" is layout; the rest of the line is the text exactly. Blank lines
// and comments may stand between pairs, not inside one.
#pragma once

#include "builder/diagnostics.h"
#include "forms/model.h"
#include "script/payload.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::builder {

struct TranslationFile {
    std::u16string language;  // the file name without ".lang"
    std::map<std::u16string, std::u16string> pairs;  // source -> translation
};

// Reads one .lang file; faults go to `errors`, naming `shown` and the line.
TranslationFile read_translation_file(std::string_view text, std::u16string language, const std::string& shown,
                                      std::vector<Diagnostic>& errors);

// A text of a dialog that can be translated: the dialog's caption (its control name is the
// dialog name) and the captions and texts of its controls.
struct DialogText {
    std::u16string dialog;   // the dialog file's name, "welcome.dfm"
    std::u16string control;
    std::u16string text;
};
std::vector<DialogText> dialog_texts(const forms::Component& form, std::u16string_view dialog);

struct TableFile {
    std::u16string name;
    std::string text;
};

// The key, map and source tables and one language table per translation file, plus one for
// the default language when no file names it (its texts are the sources). Texts without a
// translation keep their source text. Nothing when there are no translation files.
std::vector<TableFile> translation_tables(const script::Payload& payload, const std::vector<DialogText>& dialogs,
                                          const std::vector<TranslationFile>& translations,
                                          std::u16string_view default_language);

// The text of a .lang file holding these pairs.
std::string write_translation_file(const TranslationFile& file);

// The translation files from which the build writes exactly `tables` (file name -> text), or
// nothing when the tables hold what such files cannot say: a text translated two ways,
// entries the build would not write, tables made by hand.
std::optional<std::vector<TranslationFile>> recover_translation_files(const script::Payload& payload,
                                                                      const std::vector<DialogText>& dialogs,
                                                                      const std::map<std::u16string, std::string>& tables,
                                                                      std::u16string_view default_language);

}  // namespace kv::builder
