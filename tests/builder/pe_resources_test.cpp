/*
 * Tests the resource tools: write_resource_section and read_resource_section turn a list of
 * resources into the bytes of a section at a given virtual address and back, and sort_resources
 * fixes the order they are read back in. replace_image_resources swaps the resources of a whole PE
 * image, moving the base relocations behind them and updating the directory, the image size and
 * the checksum. make_image builds the small images these tests need, and damaged sections or
 * images check that each fault raises an ImageError whose message names it.
 */
#include "builder/pe_resources.h"

#include "script/payload.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::builder {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Reads a little-endian 32-bit value at byte offset at; set32 and set16 below write one the same
// way.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void set32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (8 * i));
}

void set16(std::vector<uint8_t>& b, size_t at, uint16_t value) { b[at] = uint8_t(value), b[at + 1] = uint8_t(value >> 8); }

// A resource with numeric type and name, the given language, zero in the fourth field and the
// given data.
Resource numbered(uint16_t type, uint16_t name, uint16_t language, std::string_view data) {
    return {{type, {}}, {name, {}}, language, 0, bytes_of(data)};
}

// A sorted copy, in the order read_resource_section returns, so lists given in any order compare
// equal to what is read.
Resources sorted(Resources r) {
    sort_resources(r);
    return r;
}

TEST(ResourceSection, reads_back_what_it_wrote) {
    struct Case { const char* what; Resources resources; };
    const Case cases[] = {
        {"nothing", {}},
        {"one", {numbered(16, 1, 0x409, "version")}},
        {"named type and names among numbered ones, in any order",
         {numbered(14, 1, 0x409, "group"), {{0, u"PNG"}, {0, u"logo"}, 0, 1252, bytes_of("picture")},
          {{0, u"PNG"}, {0, u"Banner"}, 0, 0, bytes_of("b")}, numbered(3, 2, 0x409, "icon two"), numbered(3, 1, 0x409, "icon one")}},
        {"languages of one name, odd sizes, an empty datum",
         {numbered(6, 7, 0x407, "deutsch"), numbered(6, 7, 0x409, "english!"), numbered(6, 7, 0, "")}},
    };
    for (const auto& c : cases) {
        constexpr uint32_t rva = 0x5000;
        // The written section must read back as the sorted list and rewrite to the very same
        // bytes, so reading loses nothing and writing is repeatable.
        std::vector<uint8_t> section = write_resource_section(c.resources, rva);
        EXPECT_EQ(read_resource_section(section, rva), sorted(c.resources)) << c.what;
        EXPECT_EQ(write_resource_section(read_resource_section(section, rva), rva), section) << c.what << ": same bytes again";
    }
}

TEST(ResourceSection, named_entries_come_first_ignoring_case) {
    // Two named types, b and A, among numbered types 3 and 2.
    Resources r = {numbered(3, 1, 0, "x"), {{0, u"b"}, {1, {}}, 0, 0, {}}, {{0, u"A"}, {1, {}}, 0, 0, {}}, numbered(2, 1, 0, "y")};
    sort_resources(r);
    // Named types precede numbered ones, names compare without regard to case so A comes before b,
    // and numbers ascend.
    EXPECT_EQ(r[0].type.text, u"A");
    EXPECT_EQ(r[1].type.text, u"b");
    EXPECT_EQ(r[2].type.number, 2);
    EXPECT_EQ(r[3].type.number, 3);
}

// A valid one-resource section, laid out as: root directory at 0, the type's names at 24, the
// name's languages at 48, the data entry at 72, the data at 88.
std::vector<uint8_t> one_resource_section(uint32_t rva) { return write_resource_section({numbered(16, 1, 0x409, "ab")}, rva); }

TEST(ResourceSection, a_damaged_tree_gives_a_clear_error) {
    // Data entries hold virtual addresses, so with the section at 0x2000 the data at offset 88 is
    // at 0x2058.
    constexpr uint32_t rva = 0x2000;
    // Each damage changes one field at the offsets laid out by one_resource_section: offset 14 is
    // the root's count of numbered entries, 16 and 20 the root entry's identifier and target,
    // whose high bit marks a directory or a name, 64 and 68 the language entry, and 72 and 76 the
    // data's address and size.
    struct Case { const char* what; void (*damage)(std::vector<uint8_t>&); std::string_view says; };
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& s) { s.resize(8); }, "ends inside a field"},
        {"too many entries", [](std::vector<uint8_t>& s) { set16(s, 14, 1000); }, "runs past the section"},
        {"a directory that holds itself", [](std::vector<uint8_t>& s) { set32(s, 20, 0x80000000u); }, "twice"},
        {"a type without names", [](std::vector<uint8_t>& s) { set32(s, 20, 72); }, "ends early"},
        {"a language with a directory below", [](std::vector<uint8_t>& s) { set32(s, 68, 0x80000000u | 24); }, "deeper than"},
        {"a language given as a name", [](std::vector<uint8_t>& s) { set32(s, 64, 0x80000000u | 88); }, "is a name"},
        {"a name running past the end", [](std::vector<uint8_t>& s) { set32(s, 16, 0x80000000u | 88); }, "runs past the section"},
        {"a name of no characters", [](std::vector<uint8_t>& s) { set32(s, 16, 0x80000000u | 90); }, "is empty"},
        {"a number past 65535", [](std::vector<uint8_t>& s) { set32(s, 16, 0x10000); }, "out of range"},
        {"data behind the section", [](std::vector<uint8_t>& s) { set32(s, 72, rva + 4096); }, "outside the resource section"},
        {"data before the section", [](std::vector<uint8_t>& s) { set32(s, 72, rva - 2); }, "outside the resource section"},
        {"data running past the end", [](std::vector<uint8_t>& s) { set32(s, 76, 0xFFFFFFF0u); }, "outside the resource section"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> section = one_resource_section(rva);
        ASSERT_EQ(read_resource_section(section, rva).at(0).data, bytes_of("ab"));  // the offsets above are right
        c.damage(section);
        try {
            read_resource_section(section, rva);
            // Reaching this line means the damaged section was read without an error.
            ADD_FAILURE() << c.what;
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // Two types that share one directory of names.
    std::vector<uint8_t> shared = write_resource_section({numbered(3, 1, 0, "a"), numbered(16, 1, 0, "b")}, rva);
    // The second root entry's target, at offset 28, is pointed at the first type's name directory,
    // so both types share it; reading must reject this.
    set32(shared, 28, get32(shared, 20));
    EXPECT_THROW(read_resource_section(shared, rva), ImageError);
}

// A small image as our linker lays it out: code, resources, then the base relocations.
struct TestImage {
    // wide selects a 64-bit image, whose optional header is 240 bytes instead of 224 and whose
    // data directories start 112 bytes in instead of 96.
    bool wide;
    std::vector<uint8_t> bytes;
    static constexpr size_t k_pe = 0x80;
    size_t optional() const { return k_pe + 24; }
    // Data directory entries are eight bytes each, address then size; index 2 is the resources, 4
    // the certificate table and 5 the base relocations.
    size_t directory(int index) const { return optional() + (wide ? 112 : 96) + 8 * size_t(index); }
    // Section headers are 40 bytes each, straight after the optional header.
    size_t section(int index) const { return optional() + (wide ? 240 : 224) + 40 * size_t(index); }
};

TestImage make_image(bool wide, const Resources& resources) {
    // Headers take the first 0x400 bytes; three sections follow: code at file offset 0x400,
    // resources at 0x600, relocations right after them.
    TestImage image{wide, std::vector<uint8_t>(0x400, 0)};
    auto& b = image.bytes;
    b[0] = 'M', b[1] = 'Z';
    set32(b, 60, TestImage::k_pe);
    // 0x4550 written little-endian gives the bytes P, E, 0, 0.
    set32(b, TestImage::k_pe, 0x4550);
    set16(b, TestImage::k_pe + 6, 3);
    set16(b, TestImage::k_pe + 20, wide ? 240 : 224);
    size_t o = image.optional();
    set16(b, o, wide ? 0x20B : 0x10B);
    // Section alignment 0x1000 and file alignment 0x200, which the rounding below follows.
    set32(b, o + 32, 0x1000);
    set32(b, o + 36, 0x200);
    // Sixteen data directories; the offset of this count differs by 16 between the two forms.
    set32(b, o + (wide ? 108 : 92), 16);
    std::vector<uint8_t> tree = write_resource_section(resources, 0x2000);
    // The raw size rounds the tree up to the 0x200 file alignment: 100 bytes take 0x200, 600 take
    // 0x400.
    uint32_t tree_raw = uint32_t((tree.size() + 0x1FF) / 0x200 * 0x200);
    // The relocations start at the next 0x1000 page after the resources: a 5000-byte tree puts
    // them at 0x2000 + 0x2000 = 0x4000.
    uint32_t reloc_address = 0x2000 + uint32_t((tree.size() + 0xFFF) / 0x1000 * 0x1000);
    struct { uint32_t size, address, raw_size, raw_offset; } sections[] = {
        {0x10, 0x1000, 0x200, 0x400}, {uint32_t(tree.size()), 0x2000, tree_raw, 0x600}, {0xC, reloc_address, 0x200, 0x600 + tree_raw}};
    for (int i = 0; i < 3; ++i) {
        set32(b, image.section(i) + 8, sections[i].size);
        set32(b, image.section(i) + 12, sections[i].address);
        set32(b, image.section(i) + 16, sections[i].raw_size);
        set32(b, image.section(i) + 20, sections[i].raw_offset);
    }
    set32(b, image.directory(2), 0x2000);
    set32(b, image.directory(2) + 4, uint32_t(tree.size()));
    set32(b, image.directory(5), reloc_address);
    set32(b, image.directory(5) + 4, 0xC);
    // The image size ends one page past the relocations' address.
    set32(b, o + 56, reloc_address + 0x1000);
    // Bytes 0x400 to 0x600 are the code section, filled with 0xCC.
    b.resize(0x600, 0xCC);  // the code
    b.insert(b.end(), tree.begin(), tree.end());
    b.resize(0x600 + tree_raw, 0);
    // The relocations are the bytes 0 to 255 twice, a pattern the test below checks to see the
    // block moved whole.
    for (int i = 0; i < 0x200; ++i) b.push_back(uint8_t(i));  // the relocations
    return image;
}

TEST(ImageResources, the_section_grows_and_shrinks_and_the_relocations_move_with_it) {
    const Resources engine = {numbered(3, 1, 0x409, "engine icon"), numbered(14, 1, 0x409, "group"),
                              numbered(16, 1, 0x409, "engine version")};
    struct Case { const char* what; Resources replacement; };
    const Case cases[] = {
        {"the same", engine},
        {"past a page", {numbered(3, 1, 0x409, std::string(5000, 'i')), numbered(16, 1, 0x409, "v")}},
        {"past two pages", {numbered(3, 1, 0x409, std::string(9000, 'i')), numbered(24, 1, 0, "manifest")}},
        {"smaller", {numbered(16, 1, 0x409, "v")}},
    };
    for (bool wide : {false, true}) {
        for (const auto& c : cases) {
            std::string what = std::string(c.what) + (wide ? " (64-bit)" : " (32-bit)");
            TestImage in = make_image(wide, engine);
            // Reading the untouched image first shows make_image laid it out readably.
            ASSERT_EQ(image_resources(in.bytes), sorted(engine));
            std::vector<uint8_t> out = replace_image_resources(in.bytes, c.replacement);
            EXPECT_EQ(image_resources(out), sorted(c.replacement)) << what;
            // payload_offset must point at the end of the new image, so nothing follows it.
            EXPECT_EQ(script::payload_offset(out), out.size()) << what << ": the payload still goes right behind the image";
            // The expected layout, from a fresh image made with the new resources.
            TestImage expected = make_image(wide, c.replacement);
            // A fresh image built with the new resources gives the addresses the replaced image
            // must now carry, read at the same header offsets as in the input.
            uint32_t reloc_address = get32(expected.bytes, expected.directory(5));
            EXPECT_EQ(get32(out, in.directory(5)), reloc_address) << what;
            EXPECT_EQ(get32(out, in.section(2) + 12), reloc_address) << what;
            EXPECT_EQ(get32(out, in.optional() + 56), reloc_address + 0x1000) << what << ": image size";
            EXPECT_EQ(get32(out, in.directory(2) + 4), get32(expected.bytes, expected.directory(2) + 4)) << what;
            size_t reloc_raw = get32(out, in.section(2) + 20);
            // The relocation block must be the last 0x200 bytes of the output.
            ASSERT_EQ(reloc_raw + 0x200, out.size()) << what;
            for (size_t i = 0; i < 0x200; ++i) ASSERT_EQ(out[reloc_raw + i], uint8_t(i)) << what << ": relocations moved whole";
            // The checksum stored at optional header offset 64 must equal image_checksum of the
            // output and be nonzero.
            EXPECT_EQ(get32(out, in.optional() + 64), image_checksum(out)) << what;
            EXPECT_NE(image_checksum(out), 0u);
            // Replacing again from the same input must give identical bytes.
            EXPECT_EQ(replace_image_resources(in.bytes, c.replacement), out) << what << ": the same build gives the same bytes";
        }
    }
}

TEST(ImageResources, an_image_that_cannot_take_new_resources_says_why) {
    const Resources some = {numbered(16, 1, 0, "v")};
    // Each change spoils one thing replacement depends on, from the resource directory and the
    // signature to what lies behind the resources, and names a piece of the expected message.
    struct Case { const char* what; void (*change)(TestImage&); std::string_view says; };
    const Case cases[] = {
        {"no resource directory", [](TestImage& i) { set32(i.bytes, i.directory(2), 0); }, "no resource section"},
        {"signed", [](TestImage& i) { set32(i.bytes, i.directory(4), 0x800), set32(i.bytes, i.directory(4) + 4, 16); }, "signed"},
        {"a directory off a section start", [](TestImage& i) { set32(i.bytes, i.directory(2), 0x2010); }, "does not start a section"},
        {"imports behind the resources",
         [](TestImage& i) { set32(i.bytes, i.directory(1), get32(i.bytes, i.directory(5)) + 4); }, "data directory 1"},
        {"no relocations behind the resources", [](TestImage& i) { set32(i.bytes, i.directory(5), 0); }, "other data"},
        {"a payload still attached", [](TestImage& i) { i.bytes.push_back('P'); }, "followed by other data"},
        {"no PE signature", [](TestImage& i) { i.bytes[TestImage::k_pe] = 'X'; }, "no PE signature"},
        {"a section past the end", [](TestImage& i) { set32(i.bytes, i.section(2) + 16, 0x10000); }, "past the end of the file"},
        {"resources stored among the headers", [](TestImage& i) { set32(i.bytes, i.section(1) + 20, 0x100); }, "headers run into"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh, valid 64-bit image.
        TestImage image = make_image(true, some);
        c.change(image);
        try {
            replace_image_resources(image.bytes, some);
            ADD_FAILURE() << c.what;
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(ImageResources, checksum_folds_words_skips_its_own_field_and_adds_the_length) {
    TestImage image = make_image(false, {});
    std::vector<uint8_t> file = image.bytes;
    // Checksum of the untouched image, the baseline for the steps below.
    uint32_t sum = image_checksum(file);
    set32(file, image.optional() + 64, 0xDEADBEEF);
    EXPECT_EQ(image_checksum(file), sum) << "the field itself does not count";
    file.push_back(0x01);  // an odd length: the last byte counts as a word of its own
    // The new word 0x0001 adds one and the length grown by one byte adds another.
    EXPECT_EQ(image_checksum(file), sum + 1 + 1);
    file.back() = 0xFF, file.push_back(0xFF);  // 0xFFFF more folds its carry back in
    // The baseline minus its old length is the folded word sum; adding 0xFFFF and folding the
    // carry gives the new sum, to which the new length is added.
    uint64_t folded = (uint64_t(sum - uint32_t(image.bytes.size())) + 0xFFFF);
    folded = (folded & 0xFFFF) + (folded >> 16);
    EXPECT_EQ(image_checksum(file), uint32_t(folded + file.size()));
}

}  // namespace
}  // namespace kv::builder
