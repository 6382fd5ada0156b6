/*
 * Tests name_guid, which derives a braced GUID from a namespace GUID and a name, and
 * is_registry_guid, which accepts only the braced, dashed, hexadecimal form.
 */
#include "builder/name_guid.h"

#include <gtest/gtest.h>

namespace kv::builder {
namespace {

TEST(NameGuid, matches_the_published_version_5_example) {
    // RFC 4122's DNS namespace and the name "www.example.com".
    EXPECT_EQ(name_guid(u"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", u"www.example.com"),
              u"{2ED6657D-E927-568B-95E1-2665A8AEA6A2}");
}

TEST(NameGuid, names_differ_and_repeat) {
    // The same namespace and name must give the same GUID on every call, and names differing in
    // one character must give different ones.
    auto a = name_guid(k_builder_namespace, u"statement:main.kvs*0");
    EXPECT_EQ(a, name_guid(k_builder_namespace, u"statement:main.kvs*0"));
    EXPECT_NE(a, name_guid(k_builder_namespace, u"statement:main.kvs*1"));
    EXPECT_TRUE(is_registry_guid(a));
}

TEST(NameGuid, registry_form) {
    struct Case { std::u16string_view text; bool ok; };
    constexpr Case cases[] = {
        {u"{B29C9A09-32EE-440F-BA21-E628EBC7F408}", true},
        {u"{b29c9a09-32ee-440f-ba21-e628ebc7f408}", true},
        {u"B29C9A09-32EE-440F-BA21-E628EBC7F408", false},    // no braces
        {u"{B29C9A09-32EE-440F-BA21-E628EBC7F40}", false},   // one digit short
        {u"{B29C9A09-32EE-440F-BA21-E628EBC7F40G}", false},  // not hexadecimal
        {u"{B29C9A0932EE-440F-BA21-E628EBC7F4080}", false},  // dash misplaced
    };
    // Lower-case digits pass too, so is_registry_guid checks the form, not the upper case that
    // name_guid produces.
    for (const auto& c : cases) EXPECT_EQ(is_registry_guid(c.text), c.ok);
}

}  // namespace
}  // namespace kv::builder
