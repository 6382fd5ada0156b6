/*
 * Checks safe_relative_path, which turns an entry name from an archive into a relative path under
 * the destination: plain names pass with '\\' and '/' both taken as separators and '.' steps and
 * doubled separators dropped, while names that climb out, are absolute or drive-relative, name a
 * stream or a reserved device, are empty, or hold a NUL are refused with unsafe_path. It also
 * checks wildcard_match, which ignores letter case and treats both separators alike.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archive_error.h"
#include "archive/safe_path.h"
#include "archive/wildcard.h"
#include "base/files.h"
#include "base/text.h"

namespace kv::archive {
namespace {

TEST(SafePath, AcceptsNamesInsideTheDestination) {
    struct Case { std::u16string_view name; const char* expected; };
    // Device-like names pass when the number is outside the reserved range or is not a digit the
    // system reads as one.
    const Case cases[] = {
        {u"a.txt", "a.txt"},
        {u"dir/sub/file", "dir/sub/file"},
        {u"dir\\sub\\file", "dir/sub/file"},  // archives made on Windows
        {u"./dir//file", "dir/file"},
        {u"..file", "..file"},                // only a whole ".." step is a parent step
        {u"console.txt", "console.txt"},
        {u"COM10", "COM10"},
        {u"COM\u2074", "COM\u2074"},           // superscript four names no port
    };
    for (auto& c : cases) {
        std::u16string path = safe_relative_path(c.name);
        // The result uses the platform's separator, so it is turned into '/' before comparison.
        std::replace(path.begin(), path.end(), k_path_separator, u'/');
        EXPECT_EQ(to_utf8(path), c.expected);
    }
}

TEST(SafePath, RefusesNamesThatEscapeOrAlias) {
    // Superscript one, two and three are refused like the digits they stand for, unlike
    // superscript four above; the NUL case gives its length of 3 explicitly, since a plain literal
    // would end at the NUL.
    const std::u16string_view refused[] = {
        u"../evil", u"dir/../../evil", u"dir/..", u"/etc/passwd", u"\\windows\\evil", u"C:/evil", u"C:evil",
        u"file.txt:stream", u"CON", u"dir/nul.txt", u"Com1", u"lpt9.log", u"aux .txt", u"", u".", u"./",
        u"COM\u00B9", u"lpt\u00B3.txt", u"dir/Com\u00B2",
        std::u16string_view(u"a\0b", 3),
    };
    for (auto name : refused) {
        try {
            safe_relative_path(name);
            ADD_FAILURE() << "accepted a refused name";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.code(), ErrorCode::unsafe_path);
        }
    }
}

TEST(Wildcard, Matching) {
    struct Case { std::u16string_view pattern, text; bool matches; };
    // '*' also matches the empty string and runs across '/', and a '\\' in a pattern matches a '/'
    // in the text.
    const Case cases[] = {
        {u"*", u"anything.txt", true},      {u"*", u"", true},
        {u"*.txt", u"A.TXT", true},         {u"*.txt", u"a.txt.bak", false},
        {u"a?c", u"abc", true},             {u"a?c", u"ac", false},
        {u"*b*b", u"abxbb", true},          {u"dir/*", u"dir/sub/file", true}, {u"dir\\*", u"dir/file", true},
        {u"setup.exe", u"SETUP.EXE", true}, {u"setup.exe", u"setup.ex", false},
    };
    for (auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches);
}

}  // namespace
}  // namespace kv::archive
