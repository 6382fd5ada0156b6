/*
 * Checks the wizard's pure helpers for the destination folder and for charset names, using case
 * tables. existing_target_folder takes a destination and an existence test and finds the deepest
 * folder of it that exists. destination_tail answers what follows that folder. destination_update
 * rebuilds a destination from a folder the user picked plus that tail. charset_override turns a
 * charset name into its number.
 */
#include "wizard/binding.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <set>

namespace kv::wizard {
namespace {

TEST(Destination, nearest_existing_folder_and_tail) {
    std::set<std::u16string> folders = {u"C:\\", u"C:\\Program Files\\", u"D:\\Tools\\"};
    // The lookup is exact and every stored folder ends with a backslash. So "C:\Program Files" is
    // found only because the helper asks with a separator appended, which gives that folder with
    // an empty tail.
    auto exists = [&](std::u16string_view path) { return folders.contains(std::u16string(path)); };
    struct Case { std::u16string_view destination, existing, tail; };
    const Case cases[] = {
        {u"C:\\Program Files\\Acme\\App", u"C:\\Program Files\\", u"Acme\\App"},
        {u"C:\\Program Files\\Acme\\App\\", u"C:\\Program Files\\", u"Acme\\App\\"},
        {u"C:\\Program Files", u"C:\\Program Files\\", u""},
        {u"E:\\Nowhere\\App", u"", u""},  // no folder of it exists
        {u"", u"", u""},
    };
    for (auto const& c : cases) {
        std::u16string existing = existing_target_folder(c.destination, exists);
        EXPECT_EQ(existing, c.existing) << to_utf8(c.destination);
        EXPECT_EQ(destination_tail(c.destination, existing), c.tail) << to_utf8(c.destination);
    }
}

TEST(Destination, a_picked_folder_keeps_the_tail_unless_it_holds_the_destination) {
    struct Case { std::u16string_view destination, tail, picked, expected; };
    const Case cases[] = {
        {u"C:\\Program Files\\Acme\\App", u"Acme\\App", u"D:\\Tools", u"D:\\Tools\\Acme\\App"},
        {u"C:\\Program Files\\Acme\\App", u"Acme\\App", u"D:\\Tools\\", u"D:\\Tools\\Acme\\App"},
        {u"C:\\Program Files\\Acme\\App", u"Acme\\App", u"c:\\program files", u"C:\\Program Files\\Acme\\App"},
        {u"C:\\Program Files\\Acme\\App", u"Acme\\App", u"", u""},  // an empty pick empties the fields
        {u"", u"", u"D:\\Tools", u"D:\\Tools"},                    // no destination yet: the pick
    };
    for (auto const& c : cases)
        EXPECT_EQ(destination_update(c.destination, c.tail, c.picked), c.expected) << to_utf8(c.picked);
}

TEST(CharsetOverride, names_in_any_case_and_unknown_ones) {
    struct Case { std::u16string_view name; std::optional<int> code; };
    const Case cases[] = {
        {u"greek_charset", 161}, {u"OEM_CHARSET", 255}, {u"ANSI_CHARSET", 0}, {u"Russian_Charset", 204},
        {u"", std::nullopt},     {u"GREEK", std::nullopt}, {u"KLINGON_CHARSET", std::nullopt},
    };
    for (auto const& c : cases) EXPECT_EQ(charset_override(c.name), c.code) << to_utf8(c.name);
}

}  // namespace
}  // namespace kv::wizard
