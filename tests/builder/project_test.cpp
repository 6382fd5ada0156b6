/*
 * Checks read_project and write_project on project text made of 'key = value' lines. The tests
 * check that each key lands in its Project field and that product and revision codes are derived
 * when absent. They also check that written text reads back to the same text, and that faulty
 * lines come back through ProjectError's diagnostics with their line numbers. Every Project here
 * is built only through read_project, so each test also exercises the parser.
 */
#include "builder/project.h"

#include "builder/diagnostics.h"
#include "builder/name_guid.h"

#include <gtest/gtest.h>

namespace kv::builder {
namespace {

constexpr std::string_view k_full = R"(# comment
title = My App
base-name = myapp
publisher = Someone
contact = someone@example.invalid
help-link = https://example.invalid/help
update-link = https://example.invalid/update
comments = A comment = with an equals sign
version = 2.1
product-code = {11111111-2222-4333-8444-555555555555}
build-kind = 2
default-language = German
offer-language = TRUE
define CACHESOURCES = TRUE
define TARGETDIR = C:\Program Files\My App
plugin = My Plugin Statement
support = files/readme.txt
source = main.kvs
source = more/other.kvs
icon = art/app.ico
file-version = 2.1.0.7
file-description = My App installer
copyright = (c) Someone
product-name = My App Suite
company = Someone Ltd
)";

TEST(Project, reads_every_key) {
    Project p = read_project(k_full);
    EXPECT_EQ(p.title, u"My App");
    EXPECT_EQ(p.base_name, u"myapp");
    // The key ends at the first '=', so later '=' signs stay in the value. Indexes 4 and 5 of
    // product_information hold the comments and version keys.
    EXPECT_EQ(p.product_information[4], u"A comment = with an equals sign");
    EXPECT_EQ(p.product_information[5], u"2.1");
    EXPECT_EQ(p.effective_product_code(), u"{11111111-2222-4333-8444-555555555555}");
    EXPECT_EQ(p.build_kind, 2);
    // offer_language keeps the value as written, not as a parsed flag.
    EXPECT_EQ(p.offer_language, u"TRUE");
    // The defines are flattened into name, value, name, value in file order. The value keeps its
    // backslashes and inner blanks.
    EXPECT_EQ(p.compiler_variables,
              (script::Lines{u"CACHESOURCES", u"TRUE", u"TARGETDIR", u"C:\\Program Files\\My App"}));
    EXPECT_EQ(p.plugin_statements, (script::Lines{u"My Plugin Statement"}));
    EXPECT_EQ(p.sources, (std::vector<std::string>{"main.kvs", "more/other.kvs"}));
    // line_of takes the key and value joined by one blank and answers the 1-based line of that
    // entry.
    EXPECT_EQ(p.line_of("source more/other.kvs"), 19);
}

// With no product-code key, both codes are worked out from the project text, so two reads of the
// same title must agree.
TEST(Project, codes_are_derived_from_title_and_version_when_absent) {
    Project a = read_project("title = A\nversion = 1\nsource = m.kvs\n");
    Project b = read_project("title = A\nversion = 2\nsource = m.kvs\n");
    EXPECT_TRUE(is_registry_guid(a.effective_product_code()));
    EXPECT_EQ(a.effective_product_code(), b.effective_product_code());  // one product across versions
    // The revision code follows the version, so version 1 and version 2 differ here.
    EXPECT_NE(a.effective_revision_code(), b.effective_revision_code());
    // A fresh read of identical text gives the same revision code, so the derivation depends on
    // nothing but the text.
    EXPECT_EQ(a.effective_revision_code(), read_project("title = A\nversion = 1\nsource = m.kvs\n").effective_revision_code());
}

TEST(Project, write_reads_back) {
    Project p = read_project(k_full);
    Project again = read_project(write_project(p));
    EXPECT_EQ(write_project(again), write_project(p));
    EXPECT_EQ(again.compiler_variables, p.compiler_variables);
    EXPECT_EQ(again.support_files, p.support_files);
    EXPECT_EQ(again.product_information, p.product_information);
    EXPECT_EQ(again.identity.icon, "art/app.ico");
    EXPECT_EQ(again.identity.file_version, u"2.1.0.7");
    EXPECT_EQ(again.identity.copyright, u"(c) Someone");
    EXPECT_EQ(again.identity.company, u"Someone Ltd");
}

TEST(Project, faults_name_their_lines_and_all_are_reported) {
    struct Case { std::string_view text; int line; std::string_view says; };
    constexpr Case cases[] = {
        {"source = m.kvs\ncolour = blue\n", 2, "unknown key 'colour'"},
        {"source = m.kvs\ntitle = A\ntitle = B\n", 3, "set twice (first on line 2)"},
        {"source = m.kvs\nproduct-code = 1234\n", 2, "must be a GUID"},
        {"source = m.kvs\nbuild-kind = two\n", 2, "decimal integer"},
        {"source = m.kvs\nsupport = ../outside.txt\n", 2, "inside the project"},
        {"source = m.kvs\nsource = C:/abs.kvs\n", 2, "relative"},
        {"source = m.kvs\njust text\n", 2, "expected 'key = value'"},
        {"source = m.kvs\ndefine = x\n", 2, "variable name"},
        {"source = m.kvs\nbase-name = a/b\n", 2, "file name"},
        {"source = m.kvs\nsource = ./x/../m.kvs\n", 2, "inside the project"},
        {"source = m.kvs\nsource = m.kvs\n", 2, "listed twice"},
        {"title = no sources\n", 0, "no script source"},
        {"source = m.kvs\nfile-version = 2.1 beta\n", 2, "one to four numbers"},
        {"source = m.kvs\nicon = ../app.ico\n", 2, "inside the project"},
    };
    // A case that reads without throwing is itself a failure, reported with its text.
    for (const auto& c : cases) {
        try {
            read_project(c.text);
            ADD_FAILURE() << c.text;
        } catch (const ProjectError& e) {
            ASSERT_EQ(e.diagnostics().size(), 1u) << e.what();
            EXPECT_EQ(e.diagnostics()[0].line, c.line) << e.what();
            EXPECT_NE(e.diagnostics()[0].message.find(c.says), std::string::npos) << e.what();
        }
    }
    // Two unknown keys surround a good line. Reading carries on past the first fault and throws
    // once with both collected.
    try {
        read_project("colour = blue\nsource = m.kvs\nshade = dark\n");
        ADD_FAILURE();
    } catch (const ProjectError& e) {
        EXPECT_EQ(e.diagnostics().size(), 2u);  // both bad lines, not only the first
    }
}

}  // namespace
}  // namespace kv::builder
