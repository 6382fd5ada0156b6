/*
 * Tests the software identification tags: the XML text built from a product, the file names
 * derived from its title, and writing and removing the tag files on FakeMachine. The tag is
 * written into the product's folder and into a folder under the common application data folder
 * named by the registration identifier, and a product with an empty identifier is never touched.
 */
#include "changes/identification_tags.h"

#include "base/text.h"
#include "lifecycle_fakes.h"

#include <gtest/gtest.h>

namespace kv::changes {
namespace {

using testing::FakeMachine;

TaggedProduct product() {
    // The text fields hold XML-special characters and the version has a non-numeric part, so
    // escaping and version parsing are both exercised.
    return {u"regid.2026-01.example.vendor", false, u"Demo: <Pro>", u"2.5.beta.300", u"Smith & Sons", u"C:\\App\\"};
}

TEST(IdentificationTags, values_are_escaped_and_numbers_lenient) {
    std::string tag = tag_content(product());
    EXPECT_TRUE(tag.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<swid:software_identification_tag "));
    EXPECT_TRUE(tag.ends_with("</swid:software_identification_tag>\r\n"));
    // A version part that is not a number becomes 0, so "2.5.beta.300" gives major 2, minor 5,
    // build 0 and review 300.
    for (const char* line : {"  <swid:product_title>Demo: &lt;Pro&gt;</swid:product_title>\r\n",
                             "    <swid:name>Smith &amp; Sons</swid:name>\r\n",
                             "      <swid:major>2</swid:major>\r\n", "      <swid:minor>5</swid:minor>\r\n",
                             "      <swid:build>0</swid:build>\r\n", "      <swid:review>300</swid:review>\r\n",
                             "  <swid:entitlement_required_indicator>false</swid:entitlement_required_indicator>\r\n"})
        EXPECT_NE(tag.find(line), std::string::npos) << line;
    // No bare ampersand remains, so every ampersand in the values was escaped.
    EXPECT_EQ(tag.find("& "), std::string::npos);
}

// Characters that cannot appear in a file name, including colons, angle brackets and backslashes,
// become underscores; trailing dots and spaces are trimmed, and a name that ends up as only dots
// or empty becomes a single underscore.
TEST(IdentificationTags, file_names_are_safe) {
    struct Case { std::u16string_view name, expected; };
    const Case cases[] = {
        {u"Demo: <Pro>", u"Demo_ _Pro_"},
        {u"..\\..\\Windows", u".._.._Windows"},
        {u"Trailing. ", u"Trailing"},
        {u"..", u"_"},
        {u"", u"_"},
        {u"Plain Name 2", u"Plain Name 2"},
    };
    for (auto const& c : cases) EXPECT_EQ(to_utf8(safe_file_name(c.name)), to_utf8(c.expected)) << to_utf8(c.name);
    // The tag file name is the registration identifier and the safe title joined by an underscore,
    // followed by the .swidtag extension.
    EXPECT_EQ(to_utf8(tag_file_name(product())), "regid.2026-01.example.vendor_Demo_ _Pro_.swidtag");
}

TEST(IdentificationTags, written_in_both_folders_and_removed_with_the_product) {
    FakeMachine machine;
    const std::u16string common = u"C:\\ProgramData\\regid.2026-01.example.vendor\\";
    const std::u16string name = tag_file_name(product());
    register_tags(product(), machine);
    EXPECT_TRUE(machine.exists(u"C:\\App\\" + name));
    EXPECT_EQ(machine.read(common + name), tag_content(product()));

    // An unrelated file in the product folder must survive the removal.
    machine.write(u"C:\\App\\notes.txt", "the user's");
    remove_tags(product(), machine);
    EXPECT_FALSE(machine.exists(u"C:\\App\\" + name));
    // The common folder held only the tag, so removing the tag also removes that folder.
    EXPECT_FALSE(machine.folder_exists(common));
    EXPECT_TRUE(machine.folder_exists(u"C:\\App"));  // still holds the user's file
}

TEST(IdentificationTags, without_a_registration_identifier_nothing_is_touched) {
    FakeMachine machine;
    TaggedProduct untagged = product();
    untagged.registration_id.clear();
    register_tags(untagged, machine);
    remove_tags(untagged, machine);
    EXPECT_TRUE(machine.files.empty());
    EXPECT_TRUE(machine.folders.empty());
}

}  // namespace
}  // namespace kv::changes
