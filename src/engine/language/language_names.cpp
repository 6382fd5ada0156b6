/*
 * Maps Windows language identifiers to the engine's language names and back through one fixed
 * table, searched in order. A second small table only adds accepted misspellings for name lookups.
 * Unknown identifiers and unknown names fall back to English.
 */
#include "engine/language/language_names.h"

#include "base/text.h"

#include <array>

namespace kv::language {

namespace {

struct Entry {
    uint32_t identifier;
    std::u16string_view name;
};

constexpr std::array<Entry, 35> k_table = {{
    {1025, u"Arabic"},
    {1027, u"Catalan"},
    {1028, u"Chinese (Taiwan)"},
    {2052, u"Chinese (PRC)"},
    {1029, u"Czech"},
    {1030, u"Danish"},
    {1031, u"German"},
    {1032, u"Greek"},
    {1033, u"English"},
    {3082, u"Spanish"},
    {1061, u"Estonian"},
    {1035, u"Finnish"},
    {1036, u"French"},
    {1037, u"Hebrew"},
    {1038, u"Hungarian"},
    {1040, u"Italian"},
    {1063, u"Lithuanian"},
    {1062, u"Latvian"},
    {1043, u"Dutch"},
    {1044, u"Norwegian"},
    {1045, u"Polish"},
    {1046, u"Portuguese (Brazil)"},
    {2070, u"Portuguese (Portugal)"},
    {1048, u"Romanian"},
    {1049, u"Russian"},
    {1050, u"Croatian"},
    {1051, u"Slovak"},
    {1053, u"Swedish"},
    {1054, u"Thai"},
    {1055, u"Turkish"},
    {1060, u"Slovenian"},
    {1066, u"Vietnamese"},
    {1069, u"Basque"},
    {1041, u"Japanese"},
    {1042, u"Korean"},
}};

// Spellings that earlier tools wrote into translation files and projects.
constexpr std::array<Entry, 2> k_accepted_spellings = {{
    {1046, u"Portugese (Brazil)"},
    {2070, u"Portugese (Portugal)"},
}};

const Entry* by_identifier(uint32_t identifier) {
    for (const Entry& e : k_table)
        if (e.identifier == identifier) return &e;
    return nullptr;
}

}  // namespace

std::u16string language_name(uint32_t identifier, std::u16string_view system_english_name) {
    if (const Entry* e = by_identifier(identifier)) return std::u16string(e->name);
    // language_identifier only returns identifiers held in the table, English when nothing
    // matches, so this lookup always finds an entry: an identifier outside the table whose system
    // name is "German" gives 1031, and so "German".
    return std::u16string(by_identifier(language_identifier(system_english_name))->name);
}

uint32_t language_identifier(std::u16string_view name) {
    for (const Entry& e : k_table)
        if (equals_ignore_case(e.name, name)) return e.identifier;
    // The misspellings are tried only after every table name fails, and they give the same
    // identifiers as the correct spellings.
    for (const Entry& e : k_accepted_spellings)
        if (equals_ignore_case(e.name, name)) return e.identifier;
    return k_english;
}

}  // namespace kv::language
