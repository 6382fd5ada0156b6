// The sample dialogs become the example setup's pages: they must read, carry the wizard
// buttons with their roles, and hold a picture the engine can show.
#include <gtest/gtest.h>

#include "forms/picture.h"
#include "forms/test_files.h"
#include "forms/text_reader.h"

namespace kv::forms {
namespace {

// A missing Tag reads as 0, which matches none of the expected roles, so the check below fails
// instead of crashing.
int64_t tag_of(const Component& component) {
    const Property* tag = find_property(component, "Tag");
    return tag ? tag->value.integer : 0;
}

TEST(SampleDialogs, pages_carry_the_wizard_buttons) {
    // With the variable unset, the form paths would be relative to the working folder, so the test
    // stops with a hint.
    ASSERT_FALSE(test::source_dir().empty()) << "KV_SOURCE_DIR is not set; run the tests through ctest";
    for (const char* page : {"welcome", "license", "folder"}) {
        auto form = read_text_form(test::read_file(test::source_dir() / "examples/hello/forms" / (std::string(page) + ".dfm")));
        ASSERT_TRUE(form) << page << ": " << form.error();
        EXPECT_EQ(form->class_name, "TForm") << page;
        struct Button { const char* name; int64_t tag; };
        // Each page must hold all three buttons, with Tag 1 for Next, 2 for Back and 3 for Cancel.
        for (Button button : {Button{"Next", 1}, Button{"Back", 2}, Button{"Cancel", 3}}) {
            const Component* found = find_component(*form, button.name);
            ASSERT_NE(found, nullptr) << page << " has no " << button.name;
            EXPECT_EQ(found->class_name, "TButton") << page;
            EXPECT_EQ(tag_of(*found), button.tag) << page << " " << button.name;
        }
    }
}

TEST(SampleDialogs, welcome_banner_is_a_png) {
    ASSERT_FALSE(test::source_dir().empty()) << "KV_SOURCE_DIR is not set; run the tests through ctest";
    auto form = read_text_form(test::read_file(test::source_dir() / "examples/hello/forms/welcome.dfm"));
    ASSERT_TRUE(form) << form.error();
    const Component* banner = find_component(*form, "Banner");
    ASSERT_NE(banner, nullptr);
    const Property* data = find_property(*banner, "Picture.Data");
    ASSERT_NE(data, nullptr);
    // The banner's Picture.Data must decode as PNG under the class name TPngImage; finding the
    // property alone is not enough.
    auto picture = decode_picture_property(*data);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->kind, PictureKind::png);
    EXPECT_EQ(picture->class_name, "TPngImage");
}

}  // namespace
}  // namespace kv::forms
