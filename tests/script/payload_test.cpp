/*
 * Checks the reader and writer of the payload text, which is CR LF lines grouped into blocks that
 * each end in a lone "$" line, with single scalar lines between the blocks. A hand-written sample
 * drives the reader through every block. Truncated copies of it check that each parse error names
 * the block being read. Parsed payloads are written and read again to show that the writer keeps
 * each list. ParameterSource lookups are checked on small and large line lists, and payload_offset
 * runs on synthetic PE images whose sections end at known offsets.
 */
#include "script/payload.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/text.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using testing::ScriptFixture;

// Reinterprets the text's bytes as the unsigned byte span that parse_payload reads, so tests can
// write payloads as string literals.
Payload parse(std::string_view text) {
    return parse_payload({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// A hand-written payload with two statements and every block present.
std::string sample_payload(std::string_view first_line_prefix = "") {
    // The prefix lets a test put bytes, such as a byte order mark, before the first statement
    // name. In the parameters block, the whole-line forms "$dollar$" and "$WILD_DOLLAR$" read back
    // as a lone "$", while "$DOLLAR$" inside other text is kept. The six product-information lines
    // have no closing dollar line, and the lone "$" after the revision code is an empty media file
    // map.
    return std::string(first_line_prefix) +
           "Set Variable\r\nEnd\r\n$\r\n"
           "{A}\r\n{B}\r\n$\r\n"
           "{A}\r\nX\r\n$dollar$\r\n$WILD_DOLLAR$\r\nsome $DOLLAR$ text\r\n\r\n$\r\n"
           "\r\nC\r\n$\r\n"
           "{PRODUCT}\r\nMy Title\r\n"
           "Plug Statement\r\n$\r\n"
           "Publisher\r\nContact\r\nhttp://help\r\nhttp://update\r\nComments\r\n1.2.3\r\n"
           "offline\r\nscrambled\r\n$\r\n"
           "\r\ndisk1\\\r\n$\r\n"
           "2 trailing words\r\n"
           "Main\r\n1048576\r\n$\r\n"
           "{REVISION}\r\n"
           "$\r\n"
           "true\r\nGerman\r\n"
           "1A2B\r\n1\r\n$\r\n"
           "SINGLEINSTANCE\r\nTRUE\r\n$\r\n"
           "-12345\r\n"
           "C:\\src\\main.kvs*0\r\nC:\\src\\main.kvs*1\r\n$\r\n"
           "9876543210\r\n"
           "1A2B\r\nNEWHEADER\r\n$\r\n";
}

// Each expectation pins one block or scalar to its place in the sample. "2 trailing words" gives
// build_kind 2 from its leading number, and 9876543210 shows that the native progress total is
// read past 32 bits.
TEST(Payload, reads_every_block_and_scalar) {
    Payload p = parse(sample_payload());
    EXPECT_EQ(p.names, (Lines{u"Set Variable", u"End"}));
    EXPECT_EQ(p.parameters, (Lines{u"{A}", u"X", u"$", u"$", u"some $DOLLAR$ text", u""}));
    EXPECT_EQ(p.marks, (Lines{u"", u"C"}));
    EXPECT_EQ(p.product_code, u"{PRODUCT}");
    EXPECT_EQ(p.product_title, u"My Title");
    EXPECT_EQ(p.plugin_statements, (Lines{u"Plug Statement"}));
    EXPECT_EQ(p.product_information[5], u"1.2.3");
    EXPECT_EQ(p.media_passwords, (Lines{u"offline", u"scrambled"}));
    EXPECT_EQ(p.media_folders, (Lines{u"", u"disk1\\"}));
    EXPECT_EQ(p.build_kind, 2);
    EXPECT_EQ(p.component_sizes, (Lines{u"Main", u"1048576"}));
    EXPECT_EQ(p.revision_code, u"{REVISION}");
    EXPECT_TRUE(p.media_file_map.empty());
    EXPECT_FALSE(p.offers_language());  // "true" in lower case does not offer the dialog
    EXPECT_EQ(p.default_language, u"German");
    EXPECT_EQ(p.compiler_variables, (Lines{u"SINGLEINSTANCE", u"TRUE"}));
    EXPECT_EQ(p.code_page, -12345);
    EXPECT_EQ(p.source_positions[1], u"C:\\src\\main.kvs*1");
    EXPECT_EQ(p.native_progress_total, 9876543210);
    EXPECT_EQ(p.header_files, (Lines{u"1A2B", u"NEWHEADER"}));
}

// EF BB BF is the UTF-8 byte order mark, and the first name must read the same with or without it.
TEST(Payload, byte_order_mark_is_optional) {
    EXPECT_EQ(parse(sample_payload("\xEF\xBB\xBF")).names[0], u"Set Variable");
    EXPECT_EQ(parse(sample_payload()).names[0], u"Set Variable");
}

// Each cut stops the reader inside a different block. A cut at 0 leaves nothing, and 14 keeps only
// "Set Variable\r\n" (12 letters plus CR LF), so the names block has no closing "$". The two
// find() cuts stop just before the product code and progress total lines, and size() - 3 drops the
// final "$\r\n" of the header files.
TEST(Payload, truncated_payload_names_the_block) {
    std::string full = sample_payload();
    struct Case { size_t keep; std::string_view block; };
    const Case cases[] = {
        {0, "statement names"},
        {14, "statement names"},
        {full.find("{PRODUCT}"), "product code"},
        {full.find("9876543210"), "native progress total"},
        {full.size() - 3, "header files"},
    };
    for (auto const& c : cases) {
        try {
            parse(full.substr(0, c.keep));
            ADD_FAILURE() << "parsed a payload cut at " << c.keep;
        } catch (const PayloadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.block), std::string::npos) << e.what();
        }
    }
}

TEST(Payload, per_statement_lists_must_agree) {
    std::string text = sample_payload();
    // Replacing the five characters "\r\nC\r\n" with "\r\n" leaves the marks block with one empty
    // line against two names, and the reader must reject the mismatch.
    text.replace(text.find("\r\nC\r\n$"), 5, "\r\n");  // one mark fewer
    EXPECT_THROW(parse(text), PayloadError);
}

// Writing the parsed sample and reading it back must keep each list. Writing the re-read payload
// must then give the same bytes, so a single trip through the writer reaches a stable form.
TEST(Payload, writer_round_trips_every_list) {
    Payload p = parse(sample_payload());
    std::string written = write_payload(p);
    Payload again = parse(written);
    EXPECT_EQ(again.parameters, p.parameters);
    EXPECT_EQ(again.header_files, p.header_files);
    EXPECT_EQ(again.native_progress_total, p.native_progress_total);
    EXPECT_EQ(write_payload(again), written);
}

// Each payload holds one value the line format cannot carry: a line break inside a name, a
// parameter whose whole line would read back as "$", and a lone "$" among plugin statements, the
// very line that closes a block.
TEST(Payload, writer_refuses_what_cannot_be_carried) {
    Payload p;
    p.names = {u"two\r\nlines"};
    EXPECT_THROW(write_payload(p), PayloadError);
    Payload q;
    q.parameters = {u"{A}", u"$Dollar$"};  // would read back as "$"
    EXPECT_THROW(write_payload(q), PayloadError);
    Payload r;
    r.plugin_statements = {u"$"};
    EXPECT_THROW(write_payload(r), PayloadError);
}

// get(id, n) returns line n counted from the id's line, with 0 being the id itself. With "{a}" at
// index 4, get("{A}", 2) points at index 6, one past the end, and throws, while get_or_empty gives
// the empty text. An unknown id gives the empty text.
TEST(Payload, get_parameter_is_hashed_and_last_equal_line_wins) {
    Lines lines{u"{A}", u"first", u"{B}", u"b1", u"{a}", u"later"};
    ParameterSource source(lines);
    EXPECT_EQ(source.get(u"{B}", 1), u"b1");
    EXPECT_EQ(source.get(u"{A}", 1), u"later");  // "{a}" stands later, equal ignoring case
    EXPECT_EQ(source.get(u"{A}", 0), u"{a}");
    EXPECT_EQ(source.get(u"{missing}", 3), u"");
    EXPECT_THROW(source.get(u"{A}", 2), ScriptError);
    EXPECT_EQ(source.get_or_empty(u"{A}", 2), u"");
}

// Many blocks whose values repeat: every identifier still finds its own block, and the
// repeated values keep their last line.
TEST(Payload, get_parameter_finds_every_block_among_many_lines) {
    // Three lines per block make 9000 lines: the id, a value that repeats every seven blocks, and
    // "yes" or "YES" by parity.
    Lines lines;
    const size_t blocks = 3000;
    for (size_t i = 0; i < blocks; ++i) {
        lines.push_back(u"{ID-" + to_text(static_cast<int64_t>(i)) + u"}");
        lines.push_back(u"value-" + to_text(static_cast<int64_t>(i % 7)));
        lines.push_back(i % 2 ? u"YES" : u"yes");
    }
    ParameterSource source(lines);
    for (size_t i = 0; i < blocks; ++i) {
        std::u16string id = u"{id-" + to_text(static_cast<int64_t>(i)) + u"}";
        // The lower-case "{id-" spelling must find the "{ID-" line, because block lookup ignores
        // letter case.
        ASSERT_EQ(source.block(id), 3 * i) << to_utf8(id);
        EXPECT_EQ(source.get(id, 1), u"value-" + to_text(static_cast<int64_t>(i % 7)));
    }
    // "yes" and "YES" match ignoring case, so the last block's third line, 3 * 3000 - 1 = 8999,
    // wins.
    EXPECT_EQ(source.block(u"yes"), 3 * blocks - 1);
    // The last block with i % 7 == 0 is 2996 (2999 % 7 is 3), so "value-0" is found at 3 * 2996 +
    // 1 = 8989.
    EXPECT_EQ(source.block(u"value-0"), 3 * (blocks - 1 - (blocks - 1) % 7) + 1);
    EXPECT_EQ(source.block(u"{ID-3000}"), std::nullopt);
}

TEST(Payload, lone_dollar_parameter_survives_the_round_trip) {
    // The fixture pads Set Variable's block to its slot count before writing. The lone "$"
    // parameter must come back as "$" instead of closing the parameters block.
    Payload p = ScriptFixture().add(u"Set Variable", {u"X", u"$"}).add(u"End").round_trip();
    ParameterSource source(p.parameters);
    EXPECT_EQ(source.get(p.identifiers[0], 2), u"$");
    EXPECT_EQ(source.get(p.identifiers[1], 1), u"");  // no block for a statement without parameters
}

// A minimal PE image: MZ header, PE header, optional header of the given size, sections.
std::vector<uint8_t> fake_image(uint16_t optional_header_size, std::vector<std::pair<uint32_t, uint32_t>> sections) {
    std::vector<uint8_t> image(0x400, 0);
    image[0] = 'M';
    image[1] = 'Z';
    uint32_t pe = 0x80;
    image[60] = pe;
    image[pe] = 'P';
    image[pe + 1] = 'E';
    image[pe + 4 + 2] = static_cast<uint8_t>(sections.size());
    image[pe + 4 + 16] = optional_header_size & 0xFF;
    image[pe + 4 + 17] = optional_header_size >> 8;
    // The signature and file header take 24 bytes, so the optional header's size decides where the
    // section table starts.
    uint32_t table = pe + 4 + 20 + optional_header_size;
    for (size_t i = 0; i < sections.size(); ++i) {
        auto put = [&](uint32_t at, uint32_t v) {
            for (int b = 0; b < 4; ++b) image[at + b] = (v >> (8 * b)) & 0xFF;
        };
        put(table + i * 40 + 16, sections[i].second);  // raw size
        put(table + i * 40 + 20, sections[i].first);   // raw offset
    }
    return image;
}

// The three sections' raw data ends at 0x300, 0x380 and 0x120, listed out of order, and the
// payload starts at the furthest end, 0x380. A 224- or 240-byte optional header moves the table by
// 16 bytes, and the result must not change.
TEST(Payload, payload_offset_uses_the_real_optional_header_size) {
    for (uint16_t size : {uint16_t(224), uint16_t(240)}) {  // 32-bit and 64-bit images
        auto image = fake_image(size, {{0x200, 0x100}, {0x300, 0x80}, {0x100, 0x20}});
        EXPECT_EQ(payload_offset(image), 0x380u) << size;
    }
}

TEST(Payload, payload_offset_rejects_what_is_not_an_image) {
    std::vector<uint8_t> text(100, 'x');
    EXPECT_THROW(payload_offset(text), PayloadError);
    // 0x300 + 0x1000 runs far past the 0x400-byte file.
    auto image = fake_image(240, {{0x300, 0x1000}});  // section past the end of the file
    EXPECT_THROW(payload_offset(image), PayloadError);
    // At 0x90 bytes, the file header that starts at 0x84 is cut off, along with the section table.
    image.resize(0x90);  // headers cut off
    EXPECT_THROW(payload_offset(image), PayloadError);
}

}  // namespace
}  // namespace kv::script
