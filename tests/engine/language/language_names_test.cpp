#include "engine/language/language_names.h"

#include "base/text.h"

#include <gtest/gtest.h>

namespace kv::language {
namespace {

TEST(LanguageNames, identifier_to_name) {
    struct Case { uint32_t identifier; std::u16string_view system_name; std::u16string_view name; };
    constexpr Case cases[] = {
        {1031, u"", u"German"},
        {2052, u"", u"Chinese (PRC)"},
        {2070, u"", u"Portuguese (Portugal)"},
        {2055, u"German", u"German"},            // German (Switzerland): through the system's name
        {3084, u"French", u"French"},            // French (Canada)
        {1034, u"Spanish", u"Spanish"},          // traditional sort: the table's Spanish is 3082
        {2057, u"English", u"English"},
        {1081, u"Hindi", u"English"},            // a language the table does not know
        {1031, u"Hindi", u"German"},             // the table wins over the system's name
        {0, u"", u"English"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_utf8(language_name(c.identifier, c.system_name)), to_utf8(c.name)) << c.identifier;
}

TEST(LanguageNames, name_to_identifier) {
    struct Case { std::u16string_view name; uint32_t identifier; };
    constexpr Case cases[] = {
        {u"German", 1031},
        {u"GERMAN", 1031},
        {u"chinese (taiwan)", 1028},
        {u"Portuguese (Brazil)", 1046},
        {u"PORTUGESE (BRAZIL)", 1046},   // the old spelling is still understood
        {u"Portugese (Portugal)", 2070},
        {u"Portuguese", 1033},           // no such entry: English
        {u"Klingon", 1033},
        {u"", 1033},
        {u"German ", 1033},              // names are compared whole
    };
    for (const Case& c : cases) EXPECT_EQ(language_identifier(c.name), c.identifier) << to_utf8(c.name);
}

TEST(LanguageNames, every_table_name_comes_back_to_its_identifier) {
    for (uint32_t identifier : {1025u, 1027u, 1028u, 2052u, 1029u, 1030u, 1031u, 1032u, 1033u, 3082u, 1061u, 1035u,
                                1036u, 1037u, 1038u, 1040u, 1063u, 1062u, 1043u, 1044u, 1045u, 1046u, 2070u, 1048u,
                                1049u, 1050u, 1051u, 1053u, 1054u, 1055u, 1060u, 1066u, 1069u, 1041u, 1042u}) {
        std::u16string name = language_name(identifier);
        EXPECT_TRUE(identifier == k_english || name != u"English") << identifier;
        EXPECT_EQ(language_identifier(name), identifier) << to_utf8(name);
    }
}

}  // namespace
}  // namespace kv::language
