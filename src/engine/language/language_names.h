// The language name table: Windows language identifiers and the names the engine gives them.
// Names label the translation files and the sections of the language strings file, and they
// are matched against the user's system language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::language {

inline constexpr uint32_t k_english = 1033;

// The user's default language as Windows reports it: its identifier, and the system's English
// name of the language (as GetLocaleInfo answers for LOCALE_SENGLANGUAGE).
struct UserLanguage {
    uint32_t identifier = k_english;
    std::u16string english_name;
};

// The table's name for an identifier. An identifier outside the table is named through the
// system's English name of its language ("German" for German (Switzerland)); a language the
// table does not know is named "English".
std::u16string language_name(uint32_t identifier, std::u16string_view system_english_name = {});
inline std::u16string language_name(const UserLanguage& user) { return language_name(user.identifier, user.english_name); }

// The identifier of a name, compared without regard to case; "Portugese (Brazil)" and
// "Portugese (Portugal)" are accepted as well. Any other name gives English.
uint32_t language_identifier(std::u16string_view name);

}  // namespace kv::language
