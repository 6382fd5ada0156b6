/*
 * Tests read_binary_form and write_binary_form on byte fixtures built by hand with form_bytes.h.
 * rare_kinds_form packs value kinds the text form cannot produce. The tests check that reading
 * decodes each kind and that writing the result gives back the same bytes. They also check that
 * damaged, truncated or bit-flipped input ends in an error with a message rather than a crash, and
 * that the writer refuses components the format cannot hold.
 */
#include <bit>

#include <gtest/gtest.h>

#include "forms/binary_reader.h"
#include "forms/binary_writer.h"
#include "forms/form_bytes.h"

namespace kv::forms {
namespace {

using namespace test;

// Kinds the text form cannot produce, each stored as a designer stores it.
Bytes rare_kinds_form() {
    // Each property is a short-string name, a one-byte value tag, then its payload; the assertions
    // in reads_kinds_the_text_form_never_writes give the kind each tag is read as.
    Bytes properties =
        shortstr("Ratio") + seq({15}) + le32(std::bit_cast<uint32_t>(1.5f)) +
        shortstr("Price") + seq({16}) + le64(123400) +
        shortstr("When") + seq({17}) + le64(std::bit_cast<uint64_t>(45000.5)) +
        shortstr("Exact") + seq({21}) + le64(std::bit_cast<uint64_t>(0.1)) +
        shortstr("Greeting") + seq({20}) + le32(7) + raw("Gr\xC3\xBC\xC3\x9F" "e") +
        shortstr("Count") + seq({19}) + le64(5) +
        shortstr("Nothing") + seq({0}) +
        shortstr("Long") + seq({12}) + le32(5) + raw("short") +
        shortstr("Euro") + seq({18}) + le32(1) + seq({0xAC, 0x20}) +
        shortstr("Ext") + seq({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}) +
        shortstr("Rows") + seq({14, 2, 7, 1}) + shortstr("X") + seq({2, 1, 0, 1, 0, 0}) + seq({0});
    // The 0xF3 byte before the child's class name holds filer flags. The test reads it back as an
    // inherited child whose position is the int8 value 4 that follows. The two zeros end the
    // child's properties and then its children.
    Bytes child = seq({0xF3, 2, 4}) + shortstr("TButton") + shortstr("Ok") + seq({0, 0});
    // The final 0 ends the root's children, so the button is its only child.
    return raw("TPF0") + shortstr("TRare") + shortstr("Rare") + properties + child + seq({0});
}

TEST(BinaryForm, reads_kinds_the_text_form_never_writes) {
    auto form = read_binary_form(rare_kinds_form());
    ASSERT_TRUE(form) << form.error();
    // The result of find_property is dereferenced without a check, so every name asked for here
    // must exist in the fixture.
    auto value = [&](const char* name) { return find_property(*form, name)->value; };
    EXPECT_EQ(value("Ratio").kind, ValueKind::single);
    // Tag 15 stores four bytes, and 1.5 is exact in float, so comparing with a double literal
    // holds.
    EXPECT_EQ(value("Ratio").number, 1.5);
    EXPECT_EQ(value("Price").kind, ValueKind::currency);
    // Currency comes back as its raw 64-bit integer, unscaled.
    EXPECT_EQ(value("Price").integer, 123400);
    EXPECT_EQ(value("When").kind, ValueKind::date);
    EXPECT_EQ(value("When").number, 45000.5);
    EXPECT_EQ(value("Exact").kind, ValueKind::double_value);
    // 0.1 compares equal only because the eight stored bytes are the double's own bits.
    EXPECT_EQ(value("Exact").number, 0.1);
    // Greeting's length 7 counts UTF-8 bytes: G, r, two two-byte letters and e.
    EXPECT_EQ(value("Greeting").text(), u"Gr\u00fc\u00dfe");
    EXPECT_EQ(value("Count").kind, ValueKind::int64);
    EXPECT_EQ(value("Count").integer, 5);
    EXPECT_EQ(value("Nothing").kind, ValueKind::null);
    // Long holds a 5-byte text behind a four-byte length. Its kind stays long_string, so writing
    // it back keeps the wider length and the round-trip test can compare bytes.
    EXPECT_EQ(value("Long").kind, ValueKind::long_string);
    // Euro's length 1 counts 16-bit units, so two little-endian bytes follow.
    EXPECT_EQ(value("Euro").text(), u"\u20ac");
    // Ext's ten bytes after tag 5 are the extended layout that numbers_text_test also expects for
    // 1.5.
    EXPECT_EQ(value("Ext").number, 1.5);
    // In Rows, 7 is the first item's order and the 1 after it is the list marker. The first 0
    // after X = 1 ends that item, and a bare 1 starts a second item with no order. The next 0 ends
    // its empty properties, then 0 ends the collection and the last 0 ends the root's properties.
    const Value rows = value("Rows");
    ASSERT_EQ(rows.items.size(), 2u);
    EXPECT_EQ(rows.items[0].order, 7);
    EXPECT_EQ(rows.items[0].properties[0].name, "X");
    EXPECT_FALSE(rows.items[1].order.has_value());
    EXPECT_TRUE(rows.items[1].properties.empty());
    ASSERT_EQ(form->children.size(), 1u);
    EXPECT_TRUE(form->children[0].inherited);
    EXPECT_EQ(form->children[0].child_position, 4);
}

// Each case stores an extreme or a sample of one integer width. Reading must sign-extend, and
// writing must keep the stored width even where a narrower kind would fit, as for -2 held in eight
// bytes.
TEST(BinaryForm, integers_keep_their_sign_and_width) {
    struct Case { Bytes stored; ValueKind kind; int64_t value; };
    const Case cases[] = {
        {seq({2, 0x80}), ValueKind::int8, -128},
        {seq({2, 0x7F}), ValueKind::int8, 127},
        {seq({3, 0x00, 0x80}), ValueKind::int16, -32768},
        {seq({3, 0x05, 0x00}), ValueKind::int16, 5},
        {seq({4}) + le32(0x80000000), ValueKind::int32, INT32_MIN},
        {seq({19}) + le64(0x8000000000000000ull), ValueKind::int64, INT64_MIN},
        {seq({19}) + le64(0xFFFFFFFFFFFFFFFEull), ValueKind::int64, -2},
    };
    for (const Case& c : cases) {
        // A root of class T with an empty name whose only property P holds the case's value.
        Bytes file = form("T", "", shortstr("P") + c.stored);
        auto read = read_binary_form(file);
        ASSERT_TRUE(read) << read.error();
        const Value& v = read->properties[0].value;
        EXPECT_EQ(v.kind, c.kind) << c.value;
        EXPECT_EQ(v.integer, c.value);
        EXPECT_EQ(write_binary_form(*read).value(), file) << c.value;
    }
}

// Byte equality over rare_kinds_form covers every kind in it, Long's wide length, the collection's
// list marker and the child's filer flags at once.
TEST(BinaryForm, writing_what_was_read_gives_the_same_bytes) {
    Bytes original = rare_kinds_form();
    auto form = read_binary_form(original);
    ASSERT_TRUE(form) << form.error();
    auto written = write_binary_form(*form);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, original);
}

// After an item's order index Delphi writes the list marker and Free Pascal does not.
TEST(BinaryForm, ordered_collection_items_read_with_or_without_the_list_marker) {
    // In each case 14 opens the collection and 2, 4 give order 4 as an int8. In "no marker" the
    // next byte is the 1 that is the length of W, the same value as the marker, so the reader
    // cannot decide from that byte alone. The long-name case shows a length other than 1 directly
    // after the order.
    struct Case { const char* what; Bytes collection; std::vector<Property> properties; };
    const std::vector<Property> width = {{"W", Value::of_integer(1)}};
    const Case cases[] = {
        {"marker", seq({14, 2, 4, 1}) + shortstr("W") + seq({2, 1, 0, 0}), width},
        {"no marker", seq({14, 2, 4}) + shortstr("W") + seq({2, 1, 0, 0}), width},
        {"marker, no properties", seq({14, 2, 4, 1, 0, 0}), {}},
        {"no marker, no properties", seq({14, 2, 4, 0, 0}), {}},
        {"no marker, long name", seq({14, 2, 4}) + shortstr("Width") + seq({2, 1, 0, 0}), {{"Width", Value::of_integer(1)}}},
    };
    for (const Case& c : cases) {
        auto read = read_binary_form(form("T", "", shortstr("Rows") + c.collection));
        ASSERT_TRUE(read) << c.what << ": " << read.error();
        const auto& items = read->properties.at(0).value.items;
        ASSERT_EQ(items.size(), 1u) << c.what;
        EXPECT_EQ(items[0].order, 4) << c.what;
        EXPECT_EQ(items[0].properties, c.properties) << c.what;
    }
}

// A first name of 65 bytes or more would look like a one-letter name after the marker, so the
// writer leaves the marker out there; either way the item must read back as written.
TEST(BinaryForm, ordered_items_read_back_whatever_their_first_name) {
    // 1 and 64 are lengths where the writer keeps the marker; 65 and 200 are where the comment
    // above says it leaves it out.
    for (size_t length : {1u, 64u, 65u, 200u}) {
        CollectionItem item;
        item.order = 2;
        item.properties.push_back({std::string(length, 'N'), Value::of_integer(1)});
        Value rows;
        rows.kind = ValueKind::collection;
        rows.items = {item};
        Component root;
        root.class_name = "T";
        root.properties.push_back({"Rows", rows});
        auto written = write_binary_form(root);
        ASSERT_TRUE(written) << written.error();
        auto read = read_binary_form(*written);
        ASSERT_TRUE(read) << length << ": " << read.error();
        // Comparing the whole component shows the marker's presence or absence never changes what
        // reads back.
        EXPECT_EQ(*read, root) << length;
    }
}

TEST(BinaryForm, damaged_files_are_rejected_with_the_offset) {
    struct Case { const char* what; Bytes bytes; const char* message; };
    // Property P is followed only by 300 bytes of 1, more than the reader's 200-level nesting
    // limit allows; that message is matched without an offset.
    Bytes deep_lists = raw("TPF0") + shortstr("T") + shortstr("") + shortstr("P");
    for (int i = 0; i < 300; ++i) deep_lists.push_back(1);
    // Offsets count from the file start. In form("T", "", ...), TPF0 takes 0-3, T 4-5, the empty
    // name 6 and P 7-8, so P's tag is at 9 and a four-byte length after it ends at 13, giving 14.
    // The two closing zeros are the 2 bytes left, or 3 with binary's extra byte. A wide string
    // length counts 16-bit units, so 0x80000000 units make 4294967296 bytes.
    const Case cases[] = {
        {"empty file", {}, "offset 0: truncated: signature"},
        {"wrong signature", raw("TPF1") + shortstr("T") + seq({0, 0, 0}), "offset 0: no TPF0 signature"},
        {"text form", raw("object Form1: TForm1\nend\n"), "offset 0: no TPF0 signature"},
        {"unknown tag", form("T", "", shortstr("P") + seq({22})), "offset 9: unknown value tag 22"},
        {"long string past the end", form("T", "", shortstr("P") + seq({12}) + le32(0xFFFFFFF0)),
         "offset 14: truncated: long string of 4294967280 bytes, only 2 left"},
        {"wide string past the end", form("T", "", shortstr("P") + seq({18}) + le32(0x80000000)),
         "offset 14: truncated: wide string of 4294967296 bytes"},
        {"binary past the end", form("T", "", shortstr("P") + seq({10}) + le32(4) + seq({1})),
         "offset 14: truncated: binary data of 4 bytes, only 3 left"},
        {"name past the end", raw("TPF0") + seq({9}) + raw("TFo"), "offset 5: truncated: class name of 9 bytes"},
        {"missing end of children", raw("TPF0") + shortstr("T") + shortstr("") + seq({0}),
         "offset 8: truncated: child component or end of children expected"},
        {"runaway nesting", deep_lists, "nesting deeper than 200 levels"},
        {"bytes after the root", form("T", "", {}) + seq({0}), "offset 9: unexpected data after the root"},
        {"unknown filer flag", raw("TPF0") + seq({0xF8}) + shortstr("T") + seq({0, 0, 0}), "offset 4: unknown filer flags"},
        {"child position not an integer", raw("TPF0") + seq({0xF2, 6, 1, 'x'}) + shortstr("T") + seq({0, 0, 0}),
         "offset 5: child position is not an integer"},
        {"collection item neither order nor list", form("T", "", shortstr("P") + seq({14, 6, 0})),
         "offset 10: collection item starts with neither"},
        {"no class name", raw("TPF0") + seq({0xF1, 0}), "offset 4: component without a class name"},
    };
    // Only a substring is matched, so a message may carry more around it.
    for (const Case& c : cases) {
        auto form = read_binary_form(c.bytes);
        ASSERT_FALSE(form) << c.what;
        EXPECT_NE(form.error().find(c.message), std::string::npos) << c.what << ": " << form.error();
    }
}

// Every prefix shorter than the fixture, the empty one included, must fail, and its message must
// name an offset.
TEST(BinaryForm, every_truncation_fails_cleanly) {
    Bytes whole = rare_kinds_form();
    for (size_t size = 0; size < whole.size(); ++size) {
        // A span over the first bytes avoids copying each prefix.
        auto form = read_binary_form(std::span(whole).first(size));
        ASSERT_FALSE(form) << "cut at " << size;
        EXPECT_NE(form.error().find("damaged form file at offset"), std::string::npos) << form.error();
    }
}

// Flipped bits must give either a readable form or an error, never a crash (the sanitizers
// watch) nor a form that cannot be written again.
TEST(BinaryForm, flipped_bits_never_crash) {
    Bytes whole = rare_kinds_form();
    for (size_t i = 0; i < whole.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            // Each flip is made on a fresh copy, so every run starts from the intact fixture with
            // exactly one bit changed.
            Bytes damaged = whole;
            damaged[i] ^= uint8_t(1 << bit);
            auto form = read_binary_form(damaged);
            if (form) {
                // A form that reads must also write again, so the reader may not accept values the
                // writer refuses.
                EXPECT_TRUE(write_binary_form(*form)) << "byte " << i << " bit " << bit;
            }
            else EXPECT_FALSE(form.error().empty());
        }
    }
}

TEST(BinaryForm, writer_refuses_what_the_format_cannot_hold) {
    struct Case { const char* what; Component form; const char* message; };
    Component long_name;
    long_name.class_name = "T";
    // 256 bytes is one more than a single length byte can count.
    long_name.name = std::string(256, 'n');
    Component no_class;
    no_class.name = "Anonymous";
    // The kind is forced to int8 after of_integer, so 300 lies outside the int8 range of -128 to
    // 127.
    Value too_big = Value::of_integer(300);
    too_big.kind = ValueKind::int8;
    Component bad_integer;
    bad_integer.class_name = "T";
    bad_integer.properties = {{"Width", too_big}};
    Value list_with_null;
    list_with_null.kind = ValueKind::list;
    // A default Value is the null kind, which the writer refuses inside a list.
    list_with_null.list.push_back(Value{});
    Component bad_list;
    bad_list.class_name = "T";
    bad_list.properties = {{"Items", list_with_null}};
    const Case cases[] = {
        {"name over 255 bytes", long_name, "longer than 255 bytes"},
        {"no class name", no_class, "has no class name"},
        {"integer wider than its kind", bad_integer, "300 does not fit the Int8 kind"},
        {"null inside a list", bad_list, "a list cannot hold a null value"},
    };
    for (const Case& c : cases) {
        auto written = write_binary_form(c.form);
        ASSERT_FALSE(written) << c.what;
        EXPECT_NE(written.error().find(c.message), std::string::npos) << c.what << ": " << written.error();
    }
}

}  // namespace
}  // namespace kv::forms
