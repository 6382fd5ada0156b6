// XPath answers checked against xmllint, run on the same fixture with the same expression.
#include "base/text.h"
#include "xml/parser.h"
#include "xml/writer.h"
#include "xml/xpath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::xml {
namespace {

// Without KV_SOURCE_DIR the fixtures are looked for relative to the current directory.
std::string fixture_path(const std::string& name) {
    const char* source = std::getenv("KV_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/xml/fixtures/" + name;
}

// Binary mode hands the bytes to parse unchanged, so the Latin-1 fixture is decoded by the parser.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Wraps the text in single quotes; each quote inside becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// xmllint ends its output with a line break, which our printed values lack.
std::string trimmed_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// What xmllint prints for the expression (stdout and stderr together), in UTF-8.
std::string xmllint_answer(const std::string& file, const std::string& expression) {
    // Both streams are captured so xmllint's messages are compared as well; a failed popen yields
    // a text no answer can equal.
    std::string command = "xmllint --xpath " + shell_quoted(expression) + " " + shell_quoted(file) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<cannot run xmllint>";
    std::string out;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    pclose(pipe);
    return trimmed_end(out);
}

// Our value printed the way xmllint prints a result.
std::string as_xmllint_prints(const XPathValue& value) {
    // Node sets print one node per line as markup, each attribute with a leading blank, and an
    // empty set prints a fixed sentence.
    switch (value.kind) {
    case XPathValue::Kind::Nodes: {
        if (value.nodes.empty()) return "XPath set is empty";
        std::string out;
        for (const Node* n : value.nodes) {
            if (!out.empty()) out += "\n";
            out += (n->type() == NodeType::Attribute ? " " : "") + to_utf8(xml_text(*n));
        }
        return out;
    }
    case XPathValue::Kind::Text: return to_utf8(value.text);
    case XPathValue::Kind::Boolean: return value.boolean ? "true" : "false";
    case XPathValue::Kind::Number: {
        if (std::isnan(value.number)) return "NaN";
        if (std::isinf(value.number)) return value.number > 0 ? "Infinity" : "-Infinity";
        char buffer[64];
        // %g keeps six significant digits, so 0.1 + 0.2 prints as 0.3.
        std::snprintf(buffer, sizeof buffer, "%g", value.number);
        return buffer;
    }
    }
    // Reached only for a kind outside the four handled.
    return {};
}

// A zero exit status means xmllint ran; without it the comparison test is skipped rather than
// failed.
bool have_xmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

struct Case {
    const char* fixture;
    const char* expression;
};

// Several numeric cases depend on XPath's rules. 7 mod -3 is 1 and -7 mod 3 is -1, since the sign
// follows the left side. floor(-2.5) + ceiling(2.1) + round(2.5) + round(-2.5) is -3 + 3 + 3 + -2
// = 1, since round goes toward positive infinity at .5.
constexpr Case k_cases[] = {
    // location paths and axes
    {"catalog.xml", "/catalog/product/name"},
    {"catalog.xml", "//tag"},
    {"catalog.xml", "//product[2]/name/text()"},
    {"catalog.xml", "/catalog/product[last()]/@id"},
    {"catalog.xml", "//@kind"},
    {"catalog.xml", "/catalog/@*"},
    {"catalog.xml", "//product[@kind='tool'][2]/@id"},
    {"catalog.xml", "//name/.."},
    {"catalog.xml", "//tag[1]/following-sibling::*"},
    {"catalog.xml", "//tag[2]/preceding-sibling::*[1]"},
    {"catalog.xml", "//b/ancestor::*"},
    {"catalog.xml", "//b/ancestor::product/@id"},
    {"catalog.xml", "//b/ancestor-or-self::*[2]"},
    {"catalog.xml", "//product[1]/descendant::*"},
    {"catalog.xml", "//note/following::name"},
    {"catalog.xml", "//note/preceding::tag"},
    {"catalog.xml", "//product[@id='p2']/self::product/@price"},
    {"catalog.xml", "/catalog/*[3]/details/node()"},
    {"catalog.xml", "//comment()"},
    {"catalog.xml", "//processing-instruction('render')"},
    {"catalog.xml", "//note/text()"},
    {"catalog.xml", "//product[name='Hammer']/tag[position()=2]"},
    {"catalog.xml", "//product[tag]/@id | //empty"},
    {"catalog.xml", "(//product)[2]/@id"},
    {"catalog.xml", "//product[not(tag)]/@id"},
    {"catalog.xml", "//missing"},
    {"catalog.xml", "//*[@price > 5]/@id"},
    {"catalog.xml", "//*[@price < 0 or @id = 'p1']/@id"},
    {"catalog.xml", "/catalog/product[position() mod 2 = 1]/name"},
    // counts, numbers and booleans
    {"catalog.xml", "count(//product)"},
    {"catalog.xml", "count(//text())"},
    {"catalog.xml", "count(/catalog/node())"},
    {"catalog.xml", "sum(//@price)"},
    {"catalog.xml", "sum(//product/@price) div count(//product)"},
    {"catalog.xml", "//product[1]/@price * 2 - 1"},
    {"catalog.xml", "7 mod -3"},
    {"catalog.xml", "-7 mod 3"},
    {"catalog.xml", "floor(-2.5) + ceiling(2.1) + round(2.5) + round(-2.5)"},
    {"catalog.xml", "number('  12 ') + number('x')"},
    {"catalog.xml", "1 div 0"},
    {"catalog.xml", "//product = 'Hammer steelheavy'"},
    {"catalog.xml", "boolean(//empty) and not(//missing)"},
    {"catalog.xml", "//@price = 4"},
    {"catalog.xml", "//@price != 4"},
    {"catalog.xml", "true() = 'x'"},
    // string functions
    {"catalog.xml", "string(//product[2]/name)"},
    {"catalog.xml", "string(//details)"},
    {"catalog.xml", "concat(//product[1]/@id, '-', //product[3]/@kind, '-', 3)"},
    {"catalog.xml", "normalize-space(//product[3]/name)"},
    {"catalog.xml", "string-length(//product[3]/name)"},
    {"catalog.xml", "substring('12345', 1.5, 2.6)"},
    {"catalog.xml", "substring('12345', 0, 3)"},
    {"catalog.xml", "substring('12345', 2)"},
    {"catalog.xml", "substring-before('key=value', '=')"},
    {"catalog.xml", "substring-after('key=value=x', '=')"},
    {"catalog.xml", "translate('Hammer', 'amr', 'AM')"},
    {"catalog.xml", "starts-with(//product[2]/name, 'Screw')"},
    {"catalog.xml", "contains(//note, '<raw>')"},
    {"catalog.xml", "name(/*)"},
    {"catalog.xml", "name(//@*[1])"},
    {"catalog.xml", "string(0.1 + 0.2)"},
    {"catalog.xml", "string(//@price[. < 0])"},
    // prefixed names: compared as written; namespace-uri() resolves the prefix
    {"prefixed.xml", "name(/*)"},
    {"prefixed.xml", "local-name(/*)"},
    {"prefixed.xml", "namespace-uri(/*)"},
    {"prefixed.xml", "namespace-uri(//plain)"},
    {"prefixed.xml", "count(/*/*)"},
    {"prefixed.xml", "//*[local-name()='entry']/@key"},
    {"prefixed.xml", "namespace-uri(//plain/@*)"},
    {"prefixed.xml", "count(//@*)"},
    // a Latin-1 file
    {"latin1.xml", "string(//w[@lang='de'])"},
    {"latin1.xml", "string-length(//w[2])"},
    {"latin1.xml", "translate(//w[2], 'é', 'e')"},
};

TEST(XPath, answers_match_xmllint) {
    if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed";
    for (const Case& c : k_cases) {
        std::string path = fixture_path(c.fixture);
        ParseResult loaded = parse(read_bytes(path));
        ASSERT_TRUE(loaded.ok()) << c.fixture << ": " << loaded.error;
        // An XPathError becomes text, so the comparison shows it against xmllint's answer instead
        // of ending the loop.
        std::string ours;
        try {
            ours = as_xmllint_prints(evaluate(*loaded.document.root, from_utf8(c.expression)));
        } catch (const XPathError& e) {
            ours = std::string("error: ") + e.what();
        }
        EXPECT_EQ(ours, xmllint_answer(path, c.expression)) << c.fixture << ": " << c.expression;
    }
}

TEST(XPath, malformed_expressions_are_refused_with_a_message) {
    ParseResult loaded = parse("<a><b/></a>");
    ASSERT_TRUE(loaded.ok());
    // Each case must throw, not return a value. For example, "count(1)" gives a number where count
    // needs a node set, and "1 +" lacks its right side.
    const char* cases[] = {"", "/a[", "//b)", "foo(", "$x", "unknown()", "count(1)", "/a/child::", "bogus::b",
                           "'open", "1 +", "(/a", "substring('x')", "@"};
    for (const char* expression : cases)
        EXPECT_THROW(evaluate(*loaded.document.root, from_utf8(expression)), XPathError) << expression;
}

TEST(XPath, deep_nesting_is_refused_not_crashed) {
    ParseResult loaded = parse("<a/>");
    // With 5000 parentheses and then 5000 unary minus signs, deep recursion must end in an
    // XPathError rather than a crash.
    std::string deep(5000, '(');
    deep += "1" + std::string(5000, ')');
    EXPECT_THROW(evaluate(*loaded.document.root, from_utf8(deep)), XPathError);
    std::string negations(5000, '-');
    EXPECT_THROW(evaluate(*loaded.document.root, from_utf8(negations + "1")), XPathError);
}

TEST(XPath, select_works_from_any_context_node) {
    ParseResult loaded = parse("<r><s><t>1</t></s><s><t>2</t></s></r>");
    const Node& second = *loaded.document.root->document_element()->child_elements()[1];
    // A relative path is evaluated from the given node, so only the second s's t, holding "2", is
    // found.
    NodeList relative = select(second, u"t");
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(relative[0]->text(), u"2");
    // An absolute path starts at the document root whatever the context node, finding both t
    // elements.
    EXPECT_EQ(select(second, u"/r/s/t").size(), 2u);
    // select throws when the expression yields a number instead of nodes.
    EXPECT_THROW(select(second, u"count(t)"), XPathError);
}

}  // namespace
}  // namespace kv::xml
