/*
 * Checks how information_text turns a numeric tag into a page text, drawing on the script
 * variables, a component store and a disk. It also checks how about_box builds its text, caption,
 * menu entry and tooltip from a product title, a version and a suffix. start_fresh is given name
 * and size pairs, so Docs is 2,048 bytes and Core is 3,145,728 bytes.
 */
#include "wizard/information.h"

#include "base/text.h"

#include <gtest/gtest.h>

namespace kv::wizard {
namespace {

// 5 << 30 is 5,368,709,120 bytes for any path, which tag 5 shows as 5,120 MB.
struct FixedDisk : changes::DiskSpace {
    std::optional<int64_t> free_bytes(std::u16string_view) const override { return int64_t(5) << 30; }
};

TEST(Information, texts_by_tag) {
    script::TVariableManager store;
    script::Variables vars(store);
    vars.set(u"TARGETDIR", u"C:\\App", u"test");
    changes::TComponentStore components;
    components.start_fresh({u"Docs", u"2048", u"Core", u"3145728"});
    components.DefineComponent(u"Core", u"The program$NEWLINE$itself", true);
    components.DefineComponent(u"Docs", u"Manuals", false);
    FixedDisk disk;
    InformationSources sources{vars, &components, &disk, {}, u"Core"};
    // Tags 3 and 4 both show Core's 3,145,728 bytes / 1024 = 3,072 KB. Tag 6 is the free space
    // less that amount: 5,120 MB - 3 MB = 5,117 MB. Tag 2 turns $NEWLINE$ into \r\n, and tags 1
    // and 7 give no text.
    struct Case { int64_t tag; std::optional<std::u16string_view> text; };
    const Case cases[] = {
        {1, std::nullopt},          {2, u"The program\r\nitself"}, {3, u"3,072 KB"},
        {4, u"3,072 KB"},           {5, u"5,120 MB"},              {6, u"5,117 MB"},
        {7, std::nullopt},
    };
    for (auto const& c : cases) {
        auto text = information_text(c.tag, sources);
        ASSERT_EQ(text.has_value(), c.text.has_value()) << c.tag;
        if (text) {
            EXPECT_EQ(*text, *c.text) << c.tag;
        }
    }
    // Selecting the documentation adds its size to what is required.
    components.SetComponentState(u"Docs", true);
    // Docs adds 2,048 bytes, which is 2 KB more than 3,072.
    EXPECT_EQ(information_text(4, sources), u"3,074 KB");
    // Without a store only the free space shows; without a disk it does not either.
    InformationSources bare{vars, nullptr, nullptr, {}, u""};
    EXPECT_FALSE(information_text(4, bare));
    EXPECT_FALSE(information_text(5, bare));
}

// A title is followed by the version after a space, then a blank line, then the engine sentence.
// With no title, the version is dropped as well. The caption is the engine name plus the suffix,
// and the tooltip ignores the suffix.
TEST(Information, about_box_names_the_product_when_there_is_one) {
    struct Case { std::u16string_view title, version, text; };
    constexpr Case cases[] = {
        {u"Acme", u"2.1", u"Acme 2.1\r\n\r\nThis setup runs on Korvane, a setup engine for Windows."},
        {u"Acme", u"", u"Acme\r\n\r\nThis setup runs on Korvane, a setup engine for Windows."},
        {u"", u"2.1", u"This setup runs on Korvane, a setup engine for Windows."},  // a version of nothing says nothing
    };
    for (const auto& c : cases) EXPECT_EQ(about_box(c.title, c.version, u" Wizard").text, c.text) << to_utf8(c.title);
    AboutBox german = about_box(u"", u"", u" Assistent");
    EXPECT_EQ(german.caption, u"Korvane Assistent");
    EXPECT_EQ(german.menu_entry, u"About Korvane Assistent...");
    EXPECT_EQ(about_box(u"", u"", u" Wizard").tooltip, u"About Korvane");
}

}  // namespace
}  // namespace kv::wizard
