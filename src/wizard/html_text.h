// The small part of HTML that a wizard page's HTML view shows: paragraphs and line breaks,
// headings, bold, italic and underlined text, lists, rules and links, with character
// references. Everything else (scripts, styles, images, tables) is reduced to its text or left
// out. The result is plain text with formatted ranges, ready for a rich edit control.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::wizard {

struct TextStyle {
    bool bold = false, italic = false, underline = false;
    int heading = 0;  // 1 to 6 for the heading levels, 0 for body text
    bool operator==(const TextStyle&) const = default;
};

// A range of the text, in UTF-16 code units; ranges do not overlap and come in text order.
struct StyledRange {
    size_t start = 0, length = 0;
    TextStyle style;
    bool operator==(const StyledRange&) const = default;
};

struct Link {
    size_t start = 0, length = 0;
    std::u16string target;
    bool operator==(const Link&) const = default;
};

struct HtmlText {
    std::u16string text;  // paragraphs end with "\r", as a rich edit control counts them
    std::vector<StyledRange> ranges;  // only ranges with some style
    std::vector<Link> links;
    std::u16string title;
};

HtmlText html_to_text(std::u16string_view html);

// The link whose range holds the position, or null.
const Link* link_at(const HtmlText& document, size_t position);

}  // namespace kv::wizard
