/*
 * Converts HTML into plain text with style ranges, links, a title and an optional meta refresh, in
 * one left-to-right scan. html_to_text alternates between tags, parsed by read_tag, and text runs,
 * whose character references are decoded and handed to Builder. Tags change Builder state (style
 * depths, heading, open link, list counters) or emit line and paragraph breaks. Builder collapses
 * white space and appends each character through put, which grows or starts style ranges. After
 * the scan, trailing breaks and spaces are trimmed and ranges and links clipped. hot_spot and
 * file_of_url decide what following a link does.
 */
#include "wizard/html_text.h"

#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>
#include <optional>

namespace kv::wizard {

namespace {

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

char16_t lower_ascii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Zero, surrogates and values past U+10FFFF become U+FFFD. Code points above U+FFFF become a
// surrogate pair, so U+1F600 becomes D83D DE00.
void append_code_point(std::u16string& out, uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
        out += static_cast<char16_t>(code);
    }
}

// A character reference at `at` ("&amp;", "&#169;", "&#xA9;"); nothing when it is none, so
// that the ampersand stays as written.
std::optional<std::u16string> reference(std::u16string_view html, size_t& at) {
    size_t end = html.find(u';', at);
    // A reference needs a ";" within 32 characters of the "&".
    if (end == std::u16string_view::npos || end - at > 32) return std::nullopt;
    std::u16string name = std::u16string(html.substr(at + 1, end - at - 1));
    std::u16string out;
    if (!name.empty() && name[0] == u'#') {
        bool hex = name.size() > 1 && lower_ascii(name[1]) == u'x';
        uint32_t code = 0;
        size_t digits = 0;
        for (size_t i = hex ? 2 : 1; i < name.size(); ++i, ++digits) {
            char16_t c = lower_ascii(name[i]);
            uint32_t digit = c >= u'0' && c <= u'9' ? c - u'0' : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10 : 99;
            if (digit == 99) return std::nullopt;
            // Capping at 0x110000 prevents overflow, and any larger number ends as U+FFFD.
            code = std::min<uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
        }
        // "&#;" and "&#x;" are not references.
        if (digits == 0) return std::nullopt;
        append_code_point(out, code);
    } else {
        struct Named { std::u16string_view name; char16_t c; };
        static constexpr Named names[] = {{u"amp", u'&'},      {u"lt", u'<'},       {u"gt", u'>'},      {u"quot", u'"'},
                                          {u"apos", u'\''},    {u"nbsp", u'\u00A0'}, {u"copy", u'\u00A9'}, {u"reg", u'\u00AE'},
                                          {u"trade", u'\u2122'}, {u"mdash", u'\u2014'}, {u"ndash", u'\u2013'}, {u"bull", u'\u2022'},
                                          {u"hellip", u'\u2026'}};
        // Names must match exactly, including case, so "&AMP;" stays as written.
        auto found = std::find_if(std::begin(names), std::end(names), [&](auto const& n) { return n.name == name; });
        if (found == std::end(names)) return std::nullopt;
        out += found->c;
    }
    // The position moves past the ";" only on success. On failure the caller copies the "&" and
    // continues.
    at = end + 1;
    return out;
}

struct Tag {
    std::u16string name;  // lower case, without "/"
    bool closing = false;
    std::u16string_view inside;  // everything between "<" and ">"
};

// The value of an attribute of a tag (quoted or not); nothing when the tag lacks it.
std::optional<std::u16string> attribute(std::u16string_view inside, std::u16string_view name) {
    // Matching uses a lowered copy, but the value is cut from the original text, so its case is
    // kept.
    std::u16string attributes = lower(inside);
    for (size_t h = attributes.find(name); h != std::u16string::npos; h = attributes.find(name, h + 1)) {
        // The name must follow white space. This rejects "data-href" for "href", and the tag name
        // at position 0.
        bool starts = h > 0 && is_space(attributes[h - 1]);
        size_t v = h + name.size();
        while (v < inside.size() && is_space(inside[v])) ++v;
        if (!starts || v >= inside.size() || inside[v] != u'=') continue;
        ++v;
        while (v < inside.size() && is_space(inside[v])) ++v;
        // A quoted value runs to its closing quote or the tag's end, and an unquoted one to the
        // next white space.
        char16_t quote = v < inside.size() && (inside[v] == u'"' || inside[v] == u'\'') ? inside[v] : 0;
        if (quote) ++v;
        size_t stop = v;
        while (stop < inside.size() && (quote ? inside[stop] != quote : !is_space(inside[stop]))) ++stop;
        return std::u16string(inside.substr(v, stop - v));
    }
    return std::nullopt;
}

// "5; url=next.htm" (the url part may be quoted, "url=" may be missing).
std::optional<MetaRefresh> refresh_of(std::u16string_view content) {
    size_t i = 0;
    int64_t seconds = 0;
    size_t digits = 0;
    while (i < content.size() && is_space(content[i])) ++i;
    for (; i < content.size() && content[i] >= u'0' && content[i] <= u'9'; ++i, ++digits)
        seconds = std::min<int64_t>(seconds * 10 + (content[i] - u'0'), 86'400);
    if (digits == 0) return std::nullopt;
    while (i < content.size() && content[i] != u';' && content[i] != u',') ++i;
    if (i < content.size()) ++i;
    while (i < content.size() && is_space(content[i])) ++i;
    if (lower(content.substr(i, 4)) == u"url=") i += 4;
    std::u16string_view url = content.substr(std::min(i, content.size()));
    if (url.size() >= 2 && (url.front() == u'\'' || url.front() == u'"') && url.back() == url.front())
        url = url.substr(1, url.size() - 2);
    if (url.empty()) return std::nullopt;  // a page that reloads itself would never stop
    return MetaRefresh{static_cast<int>(seconds), std::u16string(url)};
}

// Reads the tag starting at `at` ("<"), leaving `at` after its ">".
Tag read_tag(std::u16string_view html, size_t& at) {
    // A tag without ">" runs to the end of the text.
    size_t end = html.find(u'>', at);
    if (end == std::u16string_view::npos) end = html.size();
    std::u16string_view inside = html.substr(at + 1, end - at - 1);
    at = std::min(end + 1, html.size());
    Tag tag;
    size_t i = 0;
    if (i < inside.size() && inside[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    while (i < inside.size() && !is_space(inside[i]) && inside[i] != u'/') tag.name += lower_ascii(inside[i++]);
    tag.inside = inside;
    return tag;
}

class Builder {
public:
    HtmlText document;

    // Runs of white space collapse into one pending space, written before the next visible
    // character unless a line has just begun.
    void text(std::u16string_view chunk) {
        for (char16_t c : chunk) {
            if (is_space(c)) {
                m_pending_space = true;
                continue;
            }
            if (m_pending_space && !at_line_start()) put(u' ');
            m_pending_space = false;
            put(c);
        }
    }
    // Written as given, spaces included, after any pending space.
    void literal(std::u16string_view chunk) {
        if (m_pending_space && !at_line_start()) put(u' ');
        m_pending_space = false;
        for (char16_t c : chunk) put(c);
    }
    // A space waiting before an inline tag takes the style it had, not the tag's.
    void flush_space() {
        if (m_pending_space && !at_line_start()) put(u' ');
        m_pending_space = false;
    }
    void line_break() {
        m_pending_space = false;
        document.text += u'\r';
    }
    // Ends the current paragraph, with a blank line after it when `gap`.
    void paragraph(bool gap) {
        m_pending_space = false;
        if (document.text.empty()) return;
        if (!at_line_start()) document.text += u'\r';
        // Checks the second-to-last character so that at most one blank line separates paragraphs.
        // "abc\r" becomes "abc\r\r", and a second call adds nothing.
        if (gap && !(document.text.size() >= 2 && document.text[document.text.size() - 2] == u'\r')) document.text += u'\r';
    }
    // List markers start a fresh line and keep their spaces.
    void prefix(std::u16string_view marker) {
        paragraph(false);
        literal(marker);
    }

    TextStyle style;
    int bold_depth = 0, italic_depth = 0, underline_depth = 0;
    std::optional<Link> open_link;

    // A link that enclosed no text is dropped.
    void finish_link() {
        if (!open_link) return;
        open_link->length = document.text.size() - open_link->start;
        if (open_link->length) document.links.push_back(*open_link);
        open_link.reset();
    }

private:
    bool at_line_start() const { return document.text.empty() || document.text.back() == u'\r'; }
    void put(char16_t c) {
        document.text += c;
        // Link text always counts as underlined.
        TextStyle current{bold_depth > 0, italic_depth > 0, underline_depth > 0 || open_link.has_value(), style.heading};
        // Unstyled characters get no range.
        if (current == TextStyle{}) return;
        auto& ranges = document.ranges;
        // A character extends the last range when the style matches and the range ends just before
        // it.
        if (!ranges.empty() && ranges.back().style == current && ranges.back().start + ranges.back().length == document.text.size() - 1)
            ++ranges.back().length;
        else
            ranges.push_back({document.text.size() - 1, 1, current});
    }
    bool m_pending_space = false;
};

}  // namespace

HtmlText html_to_text(std::u16string_view html) {
    Builder b;
    std::vector<int> list_counters;  // 0 for a bulleted list, else the next number
    size_t at = 0;
    bool in_title = false;
    while (at < html.size()) {
        char16_t c = html[at];
        if (c == u'<') {
            // Comments are skipped whole, and an unclosed one ends the text.
            if (html.substr(at, 4) == u"<!--") {
                size_t end = html.find(u"-->", at + 4);
                at = end == std::u16string_view::npos ? html.size() : end + 3;
                continue;
            }
            Tag tag = read_tag(html, at);
            const std::u16string& n = tag.name;
            bool inline_style = n == u"b" || n == u"strong" || n == u"i" || n == u"em" || n == u"u" || n == u"a";
            if (inline_style && !tag.closing) b.flush_space();
            if (n == u"script" || n == u"style") {
                // Their content is not HTML: it ends at the first closing tag of their name.
                if (!tag.closing) {
                    // The scan resumes at the closing tag, which is then read as an ordinary tag.
                    size_t close = find_ignore_case(html, u"</" + n, at);
                    at = close == std::u16string_view::npos ? html.size() : close;
                }
            } else if (n == u"title") {
                // Text inside the title goes to the title, not the body.
                in_title = !tag.closing;
            } else if (n == u"br") {
                b.line_break();
            } else if (n == u"p" || n == u"div" || n == u"table" || n == u"tr" || n == u"blockquote" || n == u"pre") {
                // Only "p" leaves a blank line; the other block tags just start a new line.
                b.paragraph(n == u"p");
            } else if (n.size() == 2 && n[0] == u'h' && n[1] >= u'1' && n[1] <= u'6') {
                b.paragraph(true);
                // Both opening and closing tags end the paragraph with a gap, and a closing tag
                // resets the heading level to 0.
                b.style.heading = tag.closing ? 0 : n[1] - u'0';
            } else if (n == u"b" || n == u"strong") {
                // Stray closing tags never push a depth below zero.
                b.bold_depth += tag.closing ? (b.bold_depth > 0 ? -1 : 0) : 1;
            } else if (n == u"i" || n == u"em") {
                b.italic_depth += tag.closing ? (b.italic_depth > 0 ? -1 : 0) : 1;
            } else if (n == u"u") {
                b.underline_depth += tag.closing ? (b.underline_depth > 0 ? -1 : 0) : 1;
            } else if (n == u"ul" || n == u"ol") {
                if (tag.closing) {
                    if (!list_counters.empty()) list_counters.pop_back();
                    // Only the outermost list gets a blank line before and after.
                    b.paragraph(list_counters.empty());
                } else {
                    b.paragraph(list_counters.empty());
                    list_counters.push_back(n == u"ol" ? 1 : 0);
                }
            } else if (n == u"li" && !tag.closing) {
                // Four spaces per nesting level beyond the first. The second item of a top-level
                // "ol" gets "   2. ".
                std::u16string indent(list_counters.empty() ? 0 : (list_counters.size() - 1) * 4, u' ');
                // An item outside any list is bulleted.
                int unlisted = 0;
                // Outside any list the counter is a local 0, which selects the bullet.
                int& counter = list_counters.empty() ? unlisted : list_counters.back();
                if (counter > 0)
                    b.prefix(indent + u"   " + to_text(static_cast<int64_t>(counter++)) + u". ");
                else
                    b.prefix(indent + u"   \u2022 ");
            } else if (n == u"hr") {
                b.paragraph(false);
                b.literal(std::u16string(40, u'\u2500'));
                b.paragraph(false);
            } else if (n == u"a") {
                // Any "a" tag ends the open link, so links never nest. An opening tag with an
                // "href" starts a new one.
                b.finish_link();
                std::u16string href = tag.closing ? u"" : attribute(tag.inside, u"href").value_or(u"");
                if (!href.empty()) b.open_link = Link{b.document.text.size(), 0, href};
            } else if (n == u"meta" && !b.document.refresh) {
                if (equals_ignore_ascii_case(attribute(tag.inside, u"http-equiv").value_or(u""), u"refresh"))
                    b.document.refresh = refresh_of(attribute(tag.inside, u"content").value_or(u""));
            } else if (n == u"td" || n == u"th") {
                // Table cells are separated by a single collapsible space.
                if (!tag.closing) b.text(u" ");
            }
            continue;
        }
        size_t next = html.find(u'<', at);
        if (next == std::u16string_view::npos) next = html.size();
        std::u16string chunk;
        for (size_t i = at; i < next;) {
            if (html[i] == u'&') {
                // A decoded reference joins the chunk. Its text is not rescanned, so "&amp;lt;"
                // gives "&lt;".
                if (auto decoded = reference(html, i)) {
                    chunk += *decoded;
                    continue;
                }
            }
            chunk += html[i++];
        }
        at = next;
        if (in_title) {
            b.document.title += chunk;
            continue;
        }
        b.text(chunk);
    }
    b.finish_link();
    // Trailing line breaks and spaces are dropped from the body.
    while (!b.document.text.empty() && (b.document.text.back() == u'\r' || b.document.text.back() == u' '))
        b.document.text.pop_back();
    // Ranges and links never reach past the trimmed end.
    size_t size = b.document.text.size();
    // The clipping uses the trimmed size, and ranges or links left empty are removed.
    for (auto& r : b.document.ranges) r.length = std::min(r.length, size - std::min(r.start, size));
    std::erase_if(b.document.ranges, [](auto const& r) { return r.length == 0; });
    for (auto& l : b.document.links) l.length = std::min(l.length, size - std::min(l.start, size));
    std::erase_if(b.document.links, [](auto const& l) { return l.length == 0; });
    return b.document;
}

namespace {

bool contains_ignore_case(std::u16string_view text, std::u16string_view part) {
    return find_ignore_case(text, part) != std::u16string_view::npos;
}

int hex_digit(char16_t c) {
    c = lower_ascii(c);
    return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
}

}  // namespace

HotSpot hot_spot(std::u16string_view url) {
    size_t colon = url.find(u':');
    // A colon at position 0 or 1, as after a drive letter, or "FILE:" anywhere marks a local file.
    // Only ".WAV" and ".EXE" files lead to an action.
    if ((colon != std::u16string_view::npos && colon < 2) || contains_ignore_case(url, u"FILE:")) {
        // Parameters follow the first space, or else the first "?".
        size_t split = url.find(u' ');
        if (split == std::u16string_view::npos) split = url.find(u'?');
        std::u16string_view file = url.substr(0, split);
        std::u16string_view parameters = split == std::u16string_view::npos ? u"" : url.substr(split + 1);
        std::u16string name = file_of_url(file);
        // Without a dot, rfind gives npos, the minimum picks the name's size, and the extension is
        // empty.
        std::u16string extension = upper(name.substr(std::min(name.size(), name.rfind(u'.'))));
        if (extension == u".WAV") return {HotSpot::Action::Play, name, u""};
        // Parameters are cut to 255 characters.
        if (extension == u".EXE") return {HotSpot::Action::Start, name, std::u16string(parameters.substr(0, 255))};
        return {};
    }
    // Secure web links too: a page may not send https to the view, which cannot show them.
    if (contains_ignore_case(url, u"MAILTO:") || contains_ignore_case(url, u"HTTP:") || contains_ignore_case(url, u"HTTPS:"))
        return {HotSpot::Action::OpenWithShell, std::u16string(url), u""};
    return {};
}

// Decodes percent escapes, so "a%20b" becomes "a b". A "%" at the start is kept as written. A
// malformed escape stops decoding, and the rest is appended unchanged.
std::u16string file_of_url(std::u16string_view url) {
    std::u16string name;
    size_t i = 0;
    for (; i < url.size(); ++i) {
        if (url[i] != u'%' || i == 0) {
            name += url[i];
            continue;
        }
        int high = i + 2 < url.size() ? hex_digit(url[i + 1]) : -1, low = high >= 0 ? hex_digit(url[i + 2]) : -1;
        if (low < 0) break;
        name += static_cast<char16_t>(high * 16 + low);
        i += 2;
    }
    name += url.substr(i);
    // A name without "/" is returned after decoding only.
    if (name.find(u'/') == std::u16string::npos) return name;
    for (std::u16string_view prefix : {u"file:///", u"file://"})
        if (equals_ignore_ascii_case(std::u16string_view(name).substr(0, prefix.size()), prefix)) {
            name.erase(0, prefix.size());
            break;
        }
    for (char16_t& c : name) {
        // "C|/dir/a.exe" becomes "C:\dir\a.exe".
        if (c == u'|') c = u':';
        if (c == u'/') c = u'\\';
    }
    return name;
}

// Returns the first link whose span holds the position, or nullptr when none does.
const Link* link_at(const HtmlText& document, size_t position) {
    for (auto const& link : document.links)
        if (position >= link.start && position < link.start + link.length) return &link;
    return nullptr;
}

}  // namespace kv::wizard
