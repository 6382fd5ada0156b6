// The HTML view's subset and the file filter lists.
#include "wizard/file_filter.h"
#include "wizard/html_text.h"

#include <gtest/gtest.h>

namespace kv::wizard {
namespace {

// Paragraphs end in a blank line written as two \r. Runs of spaces and newlines collapse to one
// space. List items get three spaces and a bullet or a number. Head, style, script and comment
// content is removed. Table cells are joined by a space. An unclosed tag at the end is dropped
// together with the space before it.
TEST(HtmlText, text_structure) {
    struct Case { std::u16string_view html, text; };
    const Case cases[] = {
        {u"<p>One\n  two</p><p>Three</p>", u"One two\r\rThree"},
        {u"a<br>b", u"a\rb"},
        {u"<ul><li>x</li><li>y</li></ul>after", u"   \u2022 x\r   \u2022 y\r\rafter"},
        {u"<ol><li>x<li>y</ol>", u"   1. x\r   2. y"},
        {u"<li>stray</li>", u"   \u2022 stray"},
        {u"<head><title>T</title><style>p{}</style></head><script>if (a<b) x();</script>body", u"body"},
        {u"&lt;&amp;&gt; &#169; &#x2122; &bogus; & alone", u"<&> \u00A9 \u2122 &bogus; & alone"},
        {u"&#99999999999;", u"\uFFFD"},
        {u"<!-- hidden -->seen", u"seen"},
        {u"<table><tr><td>a</td><td>b</td></tr></table>", u"a b"},
        {u"unclosed <b", u"unclosed"},
        {u"", u""},
    };
    for (auto const& c : cases) EXPECT_EQ(html_to_text(c.html).text, c.text) << std::string(c.html.begin(), c.html.end());
    // The title is kept apart from the body text.
    EXPECT_EQ(html_to_text(u"<title>Read me</title>x").title, u"Read me");
}

TEST(HtmlText, styles_and_links) {
    HtmlText doc = html_to_text(u"<h1>Title</h1>plain <b>bold <i>both</i></b> <a href=\"https://x.invalid/\">go</a>");
    // Offsets count positions in the resulting text. Title fills 0 to 5, the two \r take 5 and 6,
    // and "plain " takes 7 to 12. So bold starts at 13 with its trailing space, both at 18, and go
    // at 23. The style flags read bold, italic, link, then heading level.
    EXPECT_EQ(doc.text, u"Title\r\rplain bold both go");
    ASSERT_EQ(doc.ranges.size(), 4u);
    EXPECT_EQ(doc.ranges[0], (StyledRange{0, 5, {false, false, false, 1}}));
    EXPECT_EQ(doc.ranges[1], (StyledRange{13, 5, {true, false, false, 0}}));
    EXPECT_EQ(doc.ranges[2], (StyledRange{18, 4, {true, true, false, 0}}));
    EXPECT_EQ(doc.ranges[3], (StyledRange{23, 2, {false, false, true, 0}}));
    ASSERT_EQ(doc.links.size(), 1u);
    EXPECT_EQ(doc.links[0], (Link{23, 2, u"https://x.invalid/"}));
    EXPECT_EQ(link_at(doc, 24), &doc.links[0]);
    // A link covers its start up to, but not including, start plus length, so 25 is just past go.
    EXPECT_EQ(link_at(doc, 25), nullptr);
    // Unclosed links end with the text; links without a target are plain text.
    EXPECT_EQ(html_to_text(u"<a href='a.htm'>open").links, (std::vector<Link>{{0, 4, u"a.htm"}}));
    EXPECT_TRUE(html_to_text(u"<a name=x>anchor</a>").links.empty());
    // Closing tags with nothing open add no range.
    EXPECT_TRUE(html_to_text(u"</b></b>x").ranges.empty());
}

// Attribute names and values match in any case and any order, with or without quotes. The delay
// may be followed by ; or ,. The target may come after url= or bare in quotes. The attribute name
// must match exactly.
TEST(HtmlText, a_meta_refresh_names_its_delay_and_target) {
    struct Case { std::u16string_view html; std::optional<MetaRefresh> refresh; };
    const Case cases[] = {
        {u"<meta http-equiv=\"refresh\" content=\"5; url=next.htm\">", MetaRefresh{5, u"next.htm"}},
        {u"<META HTTP-EQUIV=Refresh CONTENT='0;URL=\"a b.htm\"'>", MetaRefresh{0, u"a b.htm"}},
        {u"<meta content=\"2,'two.htm'\" http-equiv=\"REFRESH\">", MetaRefresh{2, u"two.htm"}},
        {u"<meta http-equiv=\"refresh\" content=\"5\">", std::nullopt},  // reloading itself would never end
        {u"<meta http-equiv=\"content-type\" content=\"5; url=x.htm\">", std::nullopt},
        {u"<meta http-equiv=\"refresh\" content=\"soon; url=x.htm\">", std::nullopt},
        {u"<meta xhttp-equiv=\"refresh\" content=\"1; url=x.htm\">", std::nullopt},
    };
    for (auto const& c : cases) EXPECT_EQ(html_to_text(c.html).refresh, c.refresh) << std::string(c.html.begin(), c.html.end());
}

TEST(HtmlText, a_clicked_link_plays_starts_opens_or_stays_in_the_view) {
    using A = HotSpot::Action;
    struct Case { std::u16string_view url; HotSpot expected; };
    const Case cases[] = {
        {u"C:\\Sounds\\ding.wav", {A::Play, u"C:\\Sounds\\ding.wav", u""}},
        {u"file:///C|/Tools/run.EXE /quiet now", {A::Start, u"C:\\Tools\\run.EXE", u"/quiet now"}},
        {u"file:tool.exe?x=1", {A::Start, u"file:tool.exe", u"x=1"}},
        {u"C:\\Docs\\manual.pdf", {}},
        {u"https://korvane.invalid/", {A::OpenWithShell, u"https://korvane.invalid/", u""}},
        {u"HTTP://korvane.invalid/", {A::OpenWithShell, u"HTTP://korvane.invalid/", u""}},
        {u"mailto:help@korvane.invalid", {A::OpenWithShell, u"mailto:help@korvane.invalid", u""}},
        {u"second.htm", {}},
        {u"#top", {}},
    };
    for (auto const& c : cases) EXPECT_EQ(hot_spot(c.url), c.expected) << std::string(c.url.begin(), c.url.end());
    std::u16string long_parameters(300, u'p');
    // Parameters are cut to 255 characters.
    EXPECT_EQ(hot_spot(u"C:\\a.exe " + long_parameters).parameters.size(), 255u);
}

TEST(HtmlText, a_target_becomes_a_file_name) {
    struct Case { std::u16string_view url, file; };
    const Case cases[] = {
        {u"next%20page.htm", u"next page.htm"},
        {u"pages/next%20page.htm", u"pages\\next page.htm"},
        {u"file:///C|/Setup/next.htm", u"C:\\Setup\\next.htm"},
        {u"FILE://share/next.htm", u"share\\next.htm"},
        {u"a%2xb%20c.htm", u"a%2xb%20c.htm"},  // decoding stops at the first bad escape
        {u"%41.htm", u"%41.htm"},                // the first character is never an escape
        {u"100%", u"100%"},
    };
    for (auto const& c : cases) EXPECT_EQ(file_of_url(c.url), c.file) << std::string(c.url.begin(), c.url.end());
}

// A description without | gets *.* as its masks, and empty input gives no filters. Masks match in
// any case and may be separated by ; with spaces. *.* also matches a name without a dot, ? stands
// for exactly one character, and an empty mask list matches nothing.
TEST(FileFilter, parses_pairs_and_matches_masks) {
    EXPECT_EQ(parse_filters(u"Text files (*.txt)|*.txt;*.log|All files|*.*"),
              (std::vector<FileFilter>{{u"Text files (*.txt)", u"*.txt;*.log"}, {u"All files", u"*.*"}}));
    EXPECT_EQ(parse_filters(u"Everything"), (std::vector<FileFilter>{{u"Everything", u"*.*"}}));
    EXPECT_TRUE(parse_filters(u"").empty());
    struct Case { std::u16string_view name, masks; bool matches; };
    const Case cases[] = {
        {u"README", u"*.*", true},          {u"notes.TXT", u"*.txt", true},   {u"notes.txt.bak", u"*.txt", false},
        {u"a.log", u"*.txt; *.log", true},  {u"setup1.exe", u"setup?.exe", true}, {u"setup10.exe", u"setup?.exe", false},
        {u"x", u"", false},
    };
    for (auto const& c : cases) EXPECT_EQ(matches_masks(c.name, c.masks), c.matches) << std::string(c.name.begin(), c.name.end());
}

}  // namespace
}  // namespace kv::wizard
