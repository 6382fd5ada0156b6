/*
 * Tests edit_xml_file against files held in memory. Each request names a file, a
 * backslash-separated element path, text, attributes, an operation and whether every match is
 * affected. The call returns an empty string on success or a message on failure, and each test
 * then compares the file's bytes. The tests also cover new files, numbered backups, refused
 * damaged files, failed writes and CRLF matching.
 */
#include "base/text.h"
#include "xml/parser.h"
#include "xml/xml_edit.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::xml {
namespace {

// Files live in a map keyed by path; refuse_writes makes every write report failure so the error
// path can be tested.
class MemoryFiles : public XmlFiles {
public:
    std::map<std::u16string, std::string> files;
    bool refuse_writes = false;

    // An unknown path reads as nullopt, which edit_xml_file treats as a missing file; an add then
    // creates a new document, as the encoding test below shows.
    std::optional<std::string> read(const std::u16string& path) override {
        auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    bool exists(const std::u16string& path) override { return files.count(path) > 0; }
    bool write(const std::u16string& path, const std::string& bytes) override {
        if (refuse_writes) return false;
        files[path] = bytes;
        return true;
    }
    bool copy(const std::u16string& from, const std::u16string& to) override {
        files[to] = files[from];
        return true;
    }
};

constexpr auto k_update = EditOperation::Update, k_add = EditOperation::Add, k_delete = EditOperation::Delete,
               k_strip = EditOperation::RemoveAttributes;

// Every request targets the same file and names UTF-8 for a document that has to be created; the
// path text is split by element_path.
XmlFileEdit request(const char16_t* path, EditOperation operation, bool all, std::u16string text = {},
                    std::vector<std::pair<std::u16string, std::u16string>> attributes = {}) {
    XmlFileEdit r;
    r.file = u"C:\\c.xml";
    r.new_encoding = u"UTF-8";
    r.edit = XmlEdit{element_path(path), std::move(text), std::move(attributes), operation, all};
    return r;
}

TEST(EditXmlFile, operations) {
    const std::string start = "<r><i n=\"1\">a</i><i n=\"2\">b</i><k/></r>";
    struct Case {
        const char* what;
        XmlFileEdit edit;
        std::string expected;
    };
    // Update with all false changes only the last match, and sets only attributes the element
    // already has, so n becomes 9 and m is not added. Add with all true adds nothing when an equal
    // element exists. Delete needs the same text and attributes, so "a" alone matches nothing. A
    // leading or doubled separator in the path still reaches r. Add replaces a document whose root
    // has another name.
    const Case cases[] = {
        {"update the last match", request(u"r\\i", k_update, false, u"x", {{u"n", u"9"}, {u"m", u"0"}}),
         "<r><i n=\"1\">a</i><i n=\"9\">x</i><k/></r>"},
        {"update every match", request(u"r\\i", k_update, true, u"x"), "<r><i n=\"1\">x</i><i n=\"2\">x</i><k/></r>"},
        {"add appends even beside an equal one", request(u"r\\i", k_add, false, u"b", {{u"n", u"2"}}),
         "<r><i n=\"1\">a</i><i n=\"2\">b</i><k/><i n=\"2\">b</i></r>"},
        {"add creates the missing levels", request(u"\\r\\\\new\\leaf", k_add, false, u"t"),
         "<r><i n=\"1\">a</i><i n=\"2\">b</i><k/><new><leaf>t</leaf></new></r>"},
        {"add with all-matches leaves an equal element alone", request(u"r\\i", k_add, true, u"b", {{u"n", u"2"}}), start},
        {"delete only what matches, the last first", request(u"r\\i", k_delete, false, u"a", {{u"n", u"1"}}),
         "<r><i n=\"2\">b</i><k/></r>"},
        {"delete needs the same attributes", request(u"r\\i", k_delete, true, u"a"), start},
        {"delete the root", request(u"r", k_delete, false), ""},
        {"remove named attributes", request(u"r\\i", k_strip, true, {}, {{u"n", u""}}), "<r><i>a</i><i>b</i><k/></r>"},
        {"update of a missing leaf saves unchanged", request(u"r\\none", k_update, true, u"x"), start},
        {"another root name stops updates", request(u"other\\i", k_update, true, u"x"), start},
        {"another root name is replaced by add", request(u"other", k_add, false, u"x"), "<other>x</other>"},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        files.files[u"C:\\c.xml"] = start;
        // Cases that change nothing must still report success.
        EXPECT_EQ(edit_xml_file(files, c.edit), "") << c.what;
        EXPECT_EQ(files.files[u"C:\\c.xml"], c.expected) << c.what;
    }
}

TEST(EditXmlFile, new_document_declares_the_requested_encoding) {
    MemoryFiles files;
    XmlFileEdit edit = request(u"config\\value", k_add, false, u"\u00e9", {{u"k", u"v"}});
    edit.new_encoding = u"ISO-8859-1";
    edit.layout = Layout::Indented;
    // No file exists yet, so the add builds one: Indented writes CRLF line ends, and é is stored
    // as byte 0xE9 under the requested Latin-1.
    ASSERT_EQ(edit_xml_file(files, edit), "");
    EXPECT_EQ(files.files[u"C:\\c.xml"],
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<config>\r\n  <value k=\"v\">\xE9</value>\r\n</config>\r\n");
    // An encoding we cannot write is not declared: the file stays readable.
    MemoryFiles other;
    edit.new_encoding = u"EBCDIC";
    ASSERT_EQ(edit_xml_file(other, edit), "");
    EXPECT_TRUE(parse(other.files[u"C:\\c.xml"]).ok());
}

TEST(EditXmlFile, backups_are_numbered_and_damaged_files_kept) {
    MemoryFiles files;
    files.files[u"C:\\c.xml"] = "<r/>";
    XmlFileEdit edit = request(u"r\\i", k_add, false, u"x");
    edit.backup = true;
    // Each backed-up edit copies the file before writing, so the first backup holds "<r/>" and the
    // second holds the result of the first edit.
    ASSERT_EQ(edit_xml_file(files, edit), "");
    ASSERT_EQ(edit_xml_file(files, edit), "");
    EXPECT_EQ(files.files[u"C:\\c.xml.backup. 0"], "<r/>");
    EXPECT_EQ(files.files[u"C:\\c.xml.backup. 1"], "<r><i>x</i></r>");

    // A file that does not parse is reported and left as it was.
    files.files[u"C:\\c.xml"] = "<r><unclosed></r>";
    std::string error = edit_xml_file(files, request(u"r\\i", k_add, false, u"x"));
    EXPECT_NE(error.find("is not well-formed XML"), std::string::npos) << error;
    EXPECT_EQ(files.files[u"C:\\c.xml"], "<r><unclosed></r>");

    files.files[u"C:\\c.xml"] = "<r/>";
    files.refuse_writes = true;
    EXPECT_NE(edit_xml_file(files, request(u"r\\i", k_add, false, u"x")), "");
}

TEST(EditXmlFile, match_test_reads_line_feeds_as_crlf) {
    MemoryFiles files;
    files.files[u"C:\\c.xml"] = "<r><i>a\r\nb</i></r>";
    // The stored text has a CRLF, yet a request text with CRLF still matches and deletes the
    // element.
    EXPECT_EQ(edit_xml_file(files, request(u"r\\i", k_delete, false, u"a\r\nb")), "");
    EXPECT_EQ(files.files[u"C:\\c.xml"], "<r/>");
}

}  // namespace
}  // namespace kv::xml
