/*
 * Tests the XML parser and writer together: bytes go in through parse, and save or xml_text must
 * give back the expected text. AsLoaded must reproduce the input byte for byte, while Flat and
 * Indented only reshape whitespace-only text between elements. Escapes must round-trip, and
 * characters the declared encoding lacks must be written as numeric references. Damaged or too
 * deeply nested input must be refused with a message.
 */
#include "base/text.h"
#include "xml/parser.h"
#include "xml/writer.h"

#include <gtest/gtest.h>

namespace kv::xml {
namespace {

TEST(XmlDocument, saving_unchanged_gives_back_the_same_bytes) {
    // The cases cover CRLF line ends with a declaration and comment, a UTF-8 mark, a Latin-1
    // declaration, a DOCTYPE with CDATA and a processing instruction, and UTF-16. The UTF-16 case
    // is built with an explicit length of 18 because its bytes hold zeros, where a plain literal
    // would stop.
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\">\r\n  <b>t &amp; &lt;u&gt;</b>\r\n  <!-- c -->\r\n</a>\r\n",
        "<a>\n\t<b  />\n</a>",  // blanks inside a tag are not kept, but everything between tags is
        "\xEF\xBB\xBF<a>bom</a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Stra\xDF" "e</a>",
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a><![CDATA[<x>&]]><?pi data?></a>",
        std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18),  // UTF-16 with its mark
    };
    for (const std::string& bytes : cases) {
        // parse takes raw bytes, so the encoding must come from the mark or declaration, and
        // AsLoaded must write the same encoding back.
        ParseResult loaded = parse(bytes);
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        std::string expected = bytes;
        // The comparison by value picks out the one case that may change; every other case must
        // come back unchanged.
        if (bytes == cases[1]) expected = "<a>\n\t<b/>\n</a>";
        EXPECT_EQ(save(loaded.document, Layout::AsLoaded), expected);
    }
}

TEST(XmlDocument, layouts) {
    ParseResult loaded = parse("<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\">text</b>\n  <c><d/></c>\n  <m>one <i>two</i></m>\n</a>\n");
    ASSERT_TRUE(loaded.ok());
    // Flat drops only the whitespace-only text between elements: the mixed content "one
    // <i>two</i>" and the line break after the declaration stay.
    EXPECT_EQ(save(loaded.document, Layout::Flat), "<?xml version=\"1.0\"?>\n<a><b x=\"1\">text</b><c><d/></c><m>one <i>two</i></m></a>\n");
    // Elements holding text, like b and m, stay on one line, while c, which holds only an element,
    // is opened onto its own lines at two spaces per level.
    EXPECT_EQ(save(loaded.document, Layout::Indented),
              "<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\">text</b>\n  <c>\n    <d/>\n  </c>\n  <m>one <i>two</i></m>\n</a>\n");
    // Kept whitespace stays where it stands and is not indented a second time; an element
    // without text is still indented.
    EXPECT_EQ(save(loaded.document, Layout::Indented, Whitespace::Keep),
              "<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\">text</b>\n  <c>\n    <d/>\n  </c>\n  <m>one <i>two</i></m>\n</a>\n");
    // Keeping whitespace while adding none must give back the loaded layout exactly.
    EXPECT_EQ(save(loaded.document, Layout::Flat, Whitespace::Keep), save(loaded.document, Layout::AsLoaded));
}

TEST(XmlDocument, values_are_read_and_written_with_their_escapes) {
    ParseResult loaded = parse("<a t=\"x&#10;y&#9;&quot;\" u='a\nb'>&#x1F600;&#65;&apos;</a>");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    const Node& a = *loaded.document.root->document_element();
    EXPECT_EQ(a.attribute(u"t")->value(), u"x\ny\t\"");
    EXPECT_EQ(a.attribute(u"u")->value(), u"a b");  // a literal line break in a value reads as a blank
    EXPECT_EQ(a.text(), u"\U0001F600A'");
    // On writing, the line feed and tab in t become references again, and the value is quoted with
    // double quotes. In the text, the emoji comes out as raw UTF-8 and the apostrophe is not
    // escaped.
    EXPECT_EQ(to_utf8(xml_text(a)), "<a t=\"x&#10;y&#9;&quot;\" u=\"a b\">\xF0\x9F\x98\x80" "A'</a>");
}

TEST(XmlDocument, characters_the_encoding_lacks_become_references) {
    ParseResult loaded = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>");
    ASSERT_TRUE(loaded.ok());
    // The three characters test both sides of the encoding's range.
    loaded.document.root->document_element()->set_text(u"\u00e9\u20ac\U0001F600");
    // U+00E9 fits ISO-8859-1 as the single byte 0xE9, while U+20AC (8364) and U+1F600 (128512) do
    // not and become decimal references.
    EXPECT_EQ(save(loaded.document, Layout::AsLoaded),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9&#8364;&#128512;</a>");
}

TEST(XmlDocument, damaged_input_is_refused_with_where_and_why) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"", "line 1, column 1: the document has no root element"},
        {"<a>", "line 1, column 4: element 'a' is not closed"},
        {"<a>\n<b></a>", "line 2, column 4: end tag 'a' does not match start tag 'b'"},
        {"<a x=1/>", "line 1, column 6: expected a quoted attribute value"},
        {"<a x='1' x='2'/>", "line 1, column 10: attribute 'x' appears twice"},
        {"<a>&ent;</a>", "line 1, column 4: unknown entity '&ent;'"},
        {"<a>&#0;</a>", "line 1, column 4: character reference '&#0;' names no allowed character"},
        {"<a/><b/>", "line 1, column 5: content after the root element"},
        {"<a>\x01</a>", "line 1, column 4: character U+0001 is not allowed in XML"},
        {"<a><!-- x -- y --></a>", "line 1, column 4: '--' is not allowed inside a comment"},
        {"<a x='<'/>", "line 1, column 7: '<' is not allowed in an attribute value"},
        {" <?xml version='1.0'?><a/>", "line 1, column 2: the XML declaration is only allowed at the very start"},
        {"<?xml version='1.0' encoding='KOI8-R'?><a/>", "unsupported encoding 'KOI8-R'"},
        {"<a>\xC3\x28</a>", "the bytes are not valid UTF-8"},
        {"<a b='1'c='2'/>", "line 1, column 9: expected '>', '/>' or a blank before the next attribute of 'a'"},
    };
    for (const Case& c : cases) {
        ParseResult result = parse(c.bytes);
        EXPECT_FALSE(result.ok()) << c.bytes;
        EXPECT_EQ(result.error, c.error) << c.bytes;
    }
}

TEST(XmlDocument, nesting_beyond_the_limit_is_refused) {
    std::string deep;
    // The loop runs k_max_depth + 1 times, one level past the limit.
    for (int i = 0; i <= k_max_depth; ++i) deep += "<a>";
    for (int i = 0; i <= k_max_depth; ++i) deep += "</a>";
    ParseResult result = parse(deep);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace kv::xml
