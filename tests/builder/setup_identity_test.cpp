/*
 * Tests the helpers that rewrite a list of Windows resources: parse_version_numbers, replace_icon
 * fed an .ico file, and version_resource with replace_version. icon_file, group_of and picture
 * build inputs byte by byte in the standard icon-file and icon-group layouts. This lets the tests
 * check exactly which resources replace_icon removes, adds and rewrites. A damaged icon file must
 * raise std::invalid_argument naming the fault and leave the list as it was.
 */
#include "builder/setup_identity.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::builder {
namespace {

// Accepted text is one to four dot-separated decimal parts, each from 0 to 65535, with missing
// parts padded with 0. An empty part, a sign, a letter, a fifth part or a part over 65535 gives
// nullopt.
TEST(SetupIdentity, version_numbers) {
    using N = std::array<uint16_t, 4>;
    struct Case { std::u16string_view text; std::optional<N> numbers; };
    const Case cases[] = {
        {u"2", N{2, 0, 0, 0}},
        {u"2.1.0.7", N{2, 1, 0, 7}},
        {u"65535.0.0.65535", N{65535, 0, 0, 65535}},
        {u"65536", std::nullopt},
        {u"1.2.3.4.5", std::nullopt},
        {u"2.1 beta", std::nullopt},
        {u"2..1", std::nullopt},
        {u"2.", std::nullopt},
        {u".2", std::nullopt},
        {u"", std::nullopt},
        {u"-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_numbers(c.text), c.numbers) << std::string(c.text.begin(), c.text.end());
}

// Builds an .ico file: a 6-byte header (reserved 0, type 1, picture count), one 16-byte directory
// entry per picture, then the picture bytes back to back. Picture i is declared 16*(i+1) pixels
// square, so two pictures are 16 and 32.
std::vector<uint8_t> icon_file(const std::vector<std::string>& pictures) {
    std::vector<uint8_t> file = {0, 0, 1, 0, uint8_t(pictures.size()), 0};
    // The first picture's data starts after the header and all entries. For two pictures that is 6
    // + 32 = 38; a first picture of 7 bytes puts the second at 45.
    uint32_t offset = uint32_t(6 + 16 * pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        uint8_t size = uint8_t(16 * (i + 1));
        std::vector<uint8_t> entry = {size, size, 0, 0, 1, 0, 32, 0};
        // The byte count and then the data offset, each as 4 little-endian bytes, complete the
        // 16-byte entry.
        for (uint32_t v : {uint32_t(pictures[i].size()), offset})
            for (int b = 0; b < 4; ++b) entry.push_back(uint8_t(v >> (8 * b)));
        file.insert(file.end(), entry.begin(), entry.end());
        offset += uint32_t(pictures[i].size());
    }
    for (const std::string& p : pictures) file.insert(file.end(), p.begin(), p.end());
    return file;
}

// Builds a group-icon resource: the same 6-byte header, then one 14-byte entry per picture. The
// last two bytes of each entry hold the picture's icon resource number, little-endian. The first
// 12 bytes are left zero because the test reads only the numbers.
std::vector<uint8_t> group_of(std::initializer_list<uint16_t> pictures) {
    std::vector<uint8_t> data = {0, 0, 1, 0, uint8_t(pictures.size()), 0};
    for (uint16_t id : pictures) {
        data.insert(data.end(), 12, 0);
        data.push_back(uint8_t(id)), data.push_back(uint8_t(id >> 8));
    }
    return data;
}

// An icon resource numbered id in language 0x407, with the string's bytes as its data.
Resource picture(uint16_t id, std::string_view data) { return {{k_resource_icon, {}}, {id, {}}, 0x407, 0, {data.begin(), data.end()}}; }

// Group 1 lists pictures 1 and 2, and group 2 lists picture 5. The new icon replaces group 1, so
// pictures 1 and 2 go and 5 stays. The two new pictures take numbers 6 and 7, past the 5 still in
// use.
TEST(SetupIdentity, the_icon_replaces_the_first_group_and_only_its_pictures) {
    Resources r = {picture(1, "old one"), picture(2, "old two"), picture(5, "other group's"),
                   {{k_resource_group_icon, {}}, {1, {}}, 0x407, 0, group_of({1, 2})},
                   {{k_resource_group_icon, {}}, {2, {}}, 0x407, 0, group_of({5})},
                   {{k_resource_version, {}}, {1, {}}, 0x407, 0, {1, 2, 3}}};
    replace_icon(r, icon_file({"sixteen", "thirty-two"}));

    auto find = [&](uint16_t type, uint16_t name) {
        return std::find_if(r.begin(), r.end(), [&](const Resource& x) { return x.type.number == type && x.name.number == name; });
    };
    EXPECT_EQ(find(k_resource_icon, 1), r.end());
    EXPECT_EQ(find(k_resource_icon, 2), r.end());
    ASSERT_NE(find(k_resource_icon, 5), r.end());
    ASSERT_NE(find(k_resource_icon, 6), r.end());
    EXPECT_EQ(std::string(find(k_resource_icon, 6)->data.begin(), find(k_resource_icon, 6)->data.end()), "sixteen");
    EXPECT_EQ(std::string(find(k_resource_icon, 7)->data.begin(), find(k_resource_icon, 7)->data.end()), "thirty-two");
    auto group = find(k_resource_group_icon, 1);
    ASSERT_NE(group, r.end());
    EXPECT_EQ(group->language, 0x407) << "the group keeps its language";
    std::vector<uint8_t> file = icon_file({"sixteen", "thirty-two"});
    // The rewritten group is the 6-byte header plus one 14-byte entry per new picture: 34 bytes
    // for two.
    ASSERT_EQ(group->data.size(), 6u + 2 * 14);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 6 + 12, group->data.begin())) << "size, colours, planes, bits, bytes";
    // Byte 18 is 6 + 12, the low byte of the first entry's resource number, which must be the new
    // picture 6.
    EXPECT_EQ(group->data[18], 6);
    // The second entry starts at 6 + 14; its number at offset 12 within it must be 7.
    EXPECT_EQ(group->data[6 + 14 + 12], 7);
    EXPECT_NE(find(k_resource_group_icon, 2), r.end()) << "another group stays";
    EXPECT_NE(find(k_resource_version, 1), r.end());
}

// Each case starts from a valid one-picture file and damages one thing.
TEST(SetupIdentity, a_damaged_icon_file_says_what_is_wrong) {
    std::vector<uint8_t> good = icon_file({"pic"});
    struct Case { const char* what; std::vector<uint8_t> file; std::string_view says; };
    std::vector<uint8_t> bitmap = good;
    bitmap[2] = 2;  // a cursor file
    std::vector<uint8_t> empty = good;
    empty[4] = 0;
    std::vector<uint8_t> listed_too_many = good;
    // Nine entries are declared, but only one entry and 3 data bytes follow, so the list would run
    // past the end.
    listed_too_many[4] = 9;
    std::vector<uint8_t> outside = good;
    // Byte 18 is the low byte of the first entry's data offset. 0xF0 points past the 25-byte file.
    outside[6 + 12] = 0xF0;
    const Case cases[] = {
        {"too short", {0, 0}, "not an icon file"},
        {"a cursor", bitmap, "not an icon file"},
        {"no pictures", empty, "no pictures"},
        {"more pictures than entries", listed_too_many, "ends inside its list"},
        {"a picture outside the file", outside, "outside the file"},
    };
    for (const auto& c : cases) {
        Resources r;
        try {
            replace_icon(r, c.file);
            ADD_FAILURE() << c.what;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
        // The file is checked before anything is touched, so a throw leaves the list empty.
        EXPECT_TRUE(r.empty()) << c.what << ": nothing changed";
    }
}

// Only version and product_name are set, so only their texts may appear. replace_version must keep
// the old resource's language and take the new data.
TEST(SetupIdentity, the_version_keeps_the_old_name_and_language_and_leaves_out_empty_texts) {
    Resources r = {{{k_resource_version, {}}, {1, {}}, 0x407, 0, {1}}};
    VersionFields f;
    f.version = u"2.1";
    f.product_name = u"Product";
    std::vector<uint8_t> data = version_resource(f);
    // The first two bytes, little-endian, hold the length of the whole resource.
    EXPECT_EQ(data[0] | data[1] << 8, int(data.size())) << "the length covers the whole resource";
    // Reads the bytes as UTF-16LE pairs so key names can be searched; an odd final byte is dropped
    // by the division.
    std::u16string text(data.size() / 2, u'\0');
    for (size_t i = 0; i + 1 < data.size(); i += 2) text[i / 2] = char16_t(data[i] | data[i + 1] << 8);
    EXPECT_NE(text.find(u"ProductName"), std::u16string::npos);
    EXPECT_EQ(text.find(u"CompanyName"), std::u16string::npos);
    replace_version(r, data);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].language, 0x407);
    EXPECT_EQ(r[0].data, data);
}

}  // namespace
}  // namespace kv::builder
