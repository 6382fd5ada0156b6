/*
 * Checks from_legacy_code_page, which gives no result for text that is already UTF-8, with or
 * without a byte order mark. Otherwise it returns the whole text recoded from Windows-1252, along
 * with the 1-based line of the first byte that breaks UTF-8.
 */
#include "forms/legacy_text.h"

#include <gtest/gtest.h>

namespace kv::forms {
namespace {

TEST(LegacyText, only_texts_that_are_not_utf8_are_converted) {
    struct Case { std::string_view text; std::optional<std::string_view> utf8; size_t line; };
    // A cut sequence or an encoded surrogate makes the whole text legacy, so every non-ASCII byte
    // is recoded on its own, as the lone \xC3 turning into two bytes shows.
    const Case cases[] = {
        {"plain ASCII\n", std::nullopt, 0},
        {"\xEF\xBB\xBF" "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n", std::nullopt, 0},  // UTF-8 with its mark
        {"a\nGr\xFC\xDF" "e\n", "a\nGr\xC3\xBC\xC3\x9F" "e\n", 2},
        {"\x80 \x93quoted\x94 \x81", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\x81", 1},
        {"ok \xC3\n\xE9t\xE9", "ok \xC3\x83\n\xC3\xA9t\xC3\xA9", 1},  // a cut sequence is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", 1},             // an encoded surrogate neither
    };
    for (auto const& c : cases) {
        auto legacy = from_legacy_code_page(c.text);
        ASSERT_EQ(legacy.has_value(), c.utf8.has_value()) << c.text;
        if (!legacy) continue;
        EXPECT_EQ(legacy->utf8, *c.utf8) << c.text;
        EXPECT_EQ(legacy->first_line, c.line) << c.text;
    }
}

}  // namespace
}  // namespace kv::forms
