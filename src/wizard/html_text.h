// The small part of HTML that a wizard page's HTML view shows: paragraphs and line breaks,
// headings, bold, italic and underlined text, lists, rules and links, with character
// references. Everything else (scripts, styles, images, tables) is reduced to its text or left
// out. The result is plain text with formatted ranges, ready for a rich edit control.
#pragma once

#include <cstddef>
#include <optional>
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

// A page's <meta http-equiv="refresh" content="SECONDS; url=TARGET">.
struct MetaRefresh {
    int seconds = 0;
    std::u16string url;
    bool operator==(const MetaRefresh&) const = default;
};

struct HtmlText {
    std::u16string text;  // paragraphs end with "\r", as a rich edit control counts them
    std::vector<StyledRange> ranges;  // only ranges with some style
    std::vector<Link> links;
    std::u16string title;
    std::optional<MetaRefresh> refresh;
};

HtmlText html_to_text(std::u16string_view html);

// The link whose range holds the position, or null.
const Link* link_at(const HtmlText& document, size_t position);

// What a click on a link does. Local files (a drive or "file:" in the link) are split into the
// file and its parameters: sounds are played, programs started; web and mail links go to the
// shell; everything else (another page, a local document) is shown by the view itself.
struct HotSpot {
    enum class Action { View, Play, Start, OpenWithShell };
    Action action = Action::View;
    std::u16string file;        // for Play and Start
    std::u16string parameters;  // for Start, at most 255 characters
    bool operator==(const HotSpot&) const = default;
};
HotSpot hot_spot(std::u16string_view url);

// A link or refresh target as a file name below the page's folder: "%XX" escapes decoded (up
// to the first invalid one); a target written with "/" loses a leading "file://" or
// "file:///" and gets "\" for "/" and ":" for "|".
std::u16string file_of_url(std::u16string_view url);

}  // namespace kv::wizard
