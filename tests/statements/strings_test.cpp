/*
 * Table-driven tests for the string statements: splitting a text at a delimiter or a character
 * count, replacing text, converting letter case, resolving and taking apart paths, and integer
 * arithmetic that includes a stateful random generator. Each test builds an array of rows and
 * passes each row through the function under test. On a mismatch it prints the inputs as UTF-8, so
 * the failing row can be found. Path conversion runs against a fake PathSystem that knows a few
 * fixed paths. The generator tests call mathematics in sequence on one Generator, because seeding
 * and drawing share its state.
 */
#include "statements/strings.h"

#include "base/errors.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace kv::statements {
namespace {

// The rows show the four modes. Mode 0 splits at the first match and mode 1 at the last. Mode 2
// reads the delimiter as a count and puts that many leading characters on the left, so "abcdef"
// with 2 gives "ab" | "cdef". Mode 3 puts that many trailing characters on the right, so "abcdef"
// with 2 gives "abcd" | "ef". When nothing is found, mode 0 puts the whole source on the left and
// mode 1 puts it on the right.
TEST(ParseString, modes) {
    // One row: the three text arguments, the trim and search choices, and the two parts that are
    // expected back.
    struct Case {
        std::u16string_view source, delimiter, mode;
        Trim trim;
        Search search;
        std::u16string_view left, right;
    };
    // Short names that keep the long case table readable.
    constexpr auto no = Trim::No;
    constexpr auto exact = Search::MatchCase;
    const Case cases[] = {
        {u"a=b=c", u"=", u"0", no, exact, u"a", u"b=c"},
        {u"a=b=c", u"=", u"1", no, exact, u"a=b", u"c"},
        {u"key=value=x", u"=", u"0", no, exact, u"key", u"value=x"},
        {u"a::b::c", u"::", u"1", no, exact, u"a::b", u"c"},
        {u"abcdef", u"2", u"2", no, exact, u"ab", u"cdef"},
        {u"abcdef", u"2", u"3", no, exact, u"abcd", u"ef"},
        {u"abc", u"-", u"0", no, exact, u"abc", u""},     // not found
        {u"abc", u"-", u"1", no, exact, u"", u"abc"},
        {u"abc", u"", u"0", no, exact, u"abc", u""},      // an empty delimiter is never found
        {u"abc", u"", u"1", no, exact, u"", u"abc"},
        {u"", u"=", u"0", no, exact, u"", u""},
        {u"abc", u"0", u"2", no, exact, u"", u"abc"},
        {u"abc", u"9", u"2", no, exact, u"abc", u""},
        {u"abc", u"9", u"3", no, exact, u"", u"abc"},
        {u"abc", u"3", u"3", no, exact, u"", u"abc"},     // a count equal to the length, like a larger one
        {u"abc", u"0", u"3", no, exact, u"abc", u""},
        {u"abc", u"x", u"2", no, exact, u"", u""},        // a count that is no number
        {u"abc", u"$2", u"3", no, exact, u"", u""},       // counts are decimal
        {u"abc", u"99999999999", u"2", no, exact, u"", u""},
        {u"a=b", u"=", u"4", no, exact, u"", u""},        // no such mode
        {u"a=b", u"=", u"-1", no, exact, u"", u""},
        {u"xxAbcyy", u"ABC", u"0", no, Search::IgnoreCase, u"xx", u"yy"},  // parts keep the source's case
        {u"xxAbcyy", u"ABC", u"0", no, exact, u"xxAbcyy", u""},
        {u"aXbxc", u"x", u"1", no, Search::IgnoreCase, u"aXb", u"c"},
        {u"  a , b  ", u",", u"0", Trim::Yes, exact, u"a", u"b"},
        {u"\ta\r\n=\x01" u"b ", u"=", u"0", Trim::Yes, exact, u"a", u"b"},  // control characters too
        {u"  a , b  ", u",", u"0", no, exact, u"  a ", u" b  "},
    };
    // A count that is not a decimal number, or that does not fit, gives two empty parts. So does
    // an integer mode outside 0 to 3.
    for (auto const& c : cases) {
        // Each row is split independently; no state carries between calls.
        SplitParts parts = parse_string(c.source, c.delimiter, c.mode, c.trim, c.search);
        EXPECT_EQ(parts.left, c.left) << to_utf8(c.source) << " / " << to_utf8(c.delimiter) << " mode " << to_utf8(c.mode);
        EXPECT_EQ(parts.right, c.right) << to_utf8(c.source) << " / " << to_utf8(c.delimiter) << " mode " << to_utf8(c.mode);
    }
}

// A mode that is not an integer at all throws instead of returning empty parts, unlike an unknown
// integer mode such as 4. An empty mode, a leading space and a hex form all count as not an
// integer.
TEST(ParseString, mode_that_is_no_integer_fails_the_statement) {
    for (auto mode : {u"", u"x", u" 1", u"0x1"})
        EXPECT_THROW(parse_string(u"a=b", u"=", mode, Trim::No, Search::MatchCase), ConversionError) << to_utf8(mode);
}

// Matches are taken left to right and never overlap, so "aa" in "aaa" is replaced once and gives
// "ba". An empty search text leaves the value unchanged. Before the search, CR LF in the value,
// the search text and the replacement all become $NEWLINE$, and that token stays in the result.
TEST(ReplaceString, first_or_all_with_or_without_case_across_line_breaks) {
    struct Case {
        std::u16string_view value, find, replacement;
        Search search;
        Occurrences occurrences;
        std::u16string_view expected;
    };
    constexpr auto exact = Search::MatchCase;
    constexpr auto all = Occurrences::All;
    const Case cases[] = {
        {u"aXbXc", u"X", u"-", exact, all, u"a-b-c"},
        {u"aXbXc", u"X", u"-", exact, Occurrences::First, u"a-bXc"},
        {u"aXbxc", u"x", u"-", exact, all, u"aXb-c"},
        {u"aXbxc", u"x", u"-", Search::IgnoreCase, all, u"a-b-c"},
        {u"aXbxc", u"x", u"-", Search::IgnoreCase, Occurrences::First, u"a-bxc"},
        {u"aaa", u"aa", u"b", exact, all, u"ba"},
        {u"abc", u"", u"-", exact, all, u"abc"},
        {u"abc", u"z", u"-", exact, Occurrences::First, u"abc"},
        {u"abc", u"b", u"", exact, all, u"ac"},
        // Line breaks become the line-break token in all three texts, and stay so.
        {u"one\r\ntwo", u"e$NEWLINE$t", u"_", exact, all, u"on_wo"},
        {u"one\r\ntwo", u"o", u"0", exact, all, u"0ne$NEWLINE$tw0"},
        {u"a\r\nb", u"\r\n", u" ", exact, all, u"a b"},
        {u"a-b", u"-", u"\r\n", exact, all, u"a$NEWLINE$b"},
    };
    // Each row runs on its own; the inputs print as UTF-8 when a row fails.
    for (auto const& c : cases)
        EXPECT_EQ(replace_string(c.value, c.find, c.replacement, c.search, c.occurrences), c.expected)
            << to_utf8(c.value) << " / " << to_utf8(c.find);
}

// The portable mapping also converts letters outside ASCII, such as a with diaeresis and omega, in
// both directions, and it leaves spaces alone.
TEST(ConvertCase, portable_mapping) {
    PortableCaseMapping mapping;
    EXPECT_EQ(convert_case(u"Program Files \u00e4\u03c9", LetterCase::Upper, mapping), u"PROGRAM FILES \u00c4\u03a9");
    EXPECT_EQ(convert_case(u"Program Files \u00c4\u03a9", LetterCase::Lower, mapping), u"program files \u00e4\u03c9");
}

// A file system of a few known paths.
class FakePaths : public PathSystem {
public:
    // Expands only %WINDIR%, which is enough for the one row that uses an environment variable.
    std::u16string expand_environment(std::u16string_view text) const override {
        return replace_all(text, u"%WINDIR%", u"C:\\Windows");
    }
    // A path without "\..\" comes back unchanged. A path with it is looked up in m_resolved, and
    // an unknown path gives an empty string; the "..\gone" row depends on that.
    std::u16string absolute_path(std::u16string_view path) const override {
        if (path.find(u"\\..\\") == std::u16string_view::npos) return std::u16string(path);
        auto it = m_resolved.find(std::u16string(path));
        return it == m_resolved.end() ? std::u16string() : it->second;
    }
    // The existence check is an exact, case-sensitive string match against m_existing.
    bool exists(std::u16string_view path) const override { return m_existing.contains(std::u16string(path)); }
    // Tags the result with the form that was asked for, so each row can check which form
    // convert_path passed on.
    std::u16string path_form(std::u16string_view path, PathForm form) const override {
        return (form == PathForm::Short ? u"short:" : u"long:") + std::u16string(path);
    }

private:
    // Includes the unresolved "C:\setup\..\gone", so a path that is kept as written can still pass
    // the existence check.
    std::set<std::u16string> m_existing = {u"C:\\setup\\sub\\file.txt", u"C:\\Windows\\notepad.exe",
                                           u"\\\\srv\\share\\f", u"C:\\other", u"C:\\setup\\..\\gone"};
    // Resolves only "C:\setup\..\other"; any other path containing ".." has no entry here.
    std::map<std::u16string, std::u16string> m_resolved = {{u"C:\\setup\\..\\other", u"C:\\other"}};
};

// A relative value is joined to the setup folder with one backslash, whether or not the folder
// already ends in one. Environment variables are expanded. Drive and UNC paths are used as they
// stand. A path that does not exist gives an empty string.
TEST(ConvertPath, relative_paths_resolve_below_the_setup_folder_and_must_exist) {
    struct Case {
        std::u16string_view value, setup_path;
        PathForm form;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"sub\\file.txt", u"C:\\setup", PathForm::Long, u"long:C:\\setup\\sub\\file.txt"},
        {u"sub\\file.txt", u"C:\\setup\\", PathForm::Short, u"short:C:\\setup\\sub\\file.txt"},
        {u"..\\other", u"C:\\setup", PathForm::Long, u"long:C:\\other"},
        {u"..\\gone", u"C:\\setup", PathForm::Long, u"long:C:\\setup\\..\\gone"},  // unresolved: kept
        {u"%WINDIR%\\notepad.exe", u"C:\\setup", PathForm::Short, u"short:C:\\Windows\\notepad.exe"},
        {u"\\\\srv\\share\\f", u"C:\\setup", PathForm::Long, u"long:\\\\srv\\share\\f"},
        {u"D:\\missing", u"C:\\setup", PathForm::Long, u""},
        {u"missing", u"C:\\setup", PathForm::Short, u""},
    };
    // One fake serves every row; it holds no state that changes between calls.
    FakePaths paths;
    for (auto const& c : cases)
        EXPECT_EQ(convert_path(c.value, c.setup_path, c.form, paths), c.expected) << to_utf8(c.value);
}

// The rows show the modes. 0 is the file name, 1 is the name without its last extension, 2 is the
// extension, and 3 is the folder with a trailing backslash. 4 is the parent folder, 5 is the drive
// or UNC share root, and 6 halves runs of backslashes. 7 and -1 return the path unchanged. Only a
// dot in the last part starts an extension, so ".profile" has an empty name and the extension
// "profile".
TEST(ExtractPath, modes) {
    struct Case {
        std::u16string_view path, mode, expected;
    };
    const Case cases[] = {
        {u"C:\\a\\b\\file.tar.gz", u"0", u"file.tar.gz"},
        {u"C:\\a\\b\\file.tar.gz", u"1", u"file.tar"},
        {u"C:\\a\\b\\file.tar.gz", u"2", u"gz"},
        {u"C:\\a\\b\\file.tar.gz", u"3", u"C:\\a\\b\\"},
        {u"C:\\a\\b\\file.tar.gz", u"4", u"C:\\a\\"},
        {u"C:\\a\\b\\file.tar.gz", u"5", u"C:\\"},
        {u"C:\\a\\b\\file.tar.gz", u"7", u"C:\\a\\b\\file.tar.gz"},
        {u"C:\\a\\b\\file.tar.gz", u"-1", u"C:\\a\\b\\file.tar.gz"},
        {u"C:\\my.docs.doc", u"1", u"my.docs"},
        {u"C:\\dir.v2\\file", u"1", u"file"},    // a dot in a folder is no extension
        {u"C:\\dir.v2\\file", u"2", u""},
        {u"C:\\.profile", u"1", u""},
        {u"C:\\.profile", u"2", u"profile"},
        {u"C:\\name.", u"1", u"name"},
        {u"C:file.txt", u"0", u"file.txt"},      // the colon separates too
        {u"C:file.txt", u"3", u"C:\\"},
        {u"C:\\", u"4", u"C:\\"},
        {u"C:\\a\\", u"4", u"C:\\"},
        {u"file.txt", u"3", u""},                // no folder, parent or drive: stays empty
        {u"file.txt", u"4", u""},
        {u"a\\file.txt", u"4", u""},
        {u"file.txt", u"5", u""},
        {u"", u"0", u""},
        {u"\\\\srv\\share\\dir\\f.txt", u"5", u"\\\\srv\\share\\"},
        {u"\\\\srv\\share\\dir\\f.txt", u"3", u"\\\\srv\\share\\dir\\"},
        {u"\\\\srv", u"5", u"\\\\srv\\"},
        {u"a\\\\b\\\\\\c", u"6", u"a\\b\\\\c"},  // pairs from the left
        {u"\\\\srv\\x", u"6", u"\\srv\\x"},      // the leading pair as well
    };
    for (auto const& c : cases)
        EXPECT_EQ(extract_path(c.path, c.mode), c.expected) << to_utf8(c.path) << " mode " << to_utf8(c.mode);
    // A mode that is not an integer throws, as it does for parse_string.
    EXPECT_THROW(extract_path(u"C:\\x", u"x"), ConversionError);
}

// Operands are signed 64-bit and wrap on overflow. The codes act as follows: 0 to 4 add, subtract,
// multiply, divide toward zero and take the remainder with the sign of A. 5, 6 and 7 act on bits,
// so 12 with 10 gives 8, 14 and 6. 8 shifts left with the count taken modulo 64, so -1 shifts by
// 63. 9 shifts right and fills with zeros. 10 inverts A. 11 gives the code of the first character.
// 12 gives a character from the low 16 bits, so 65601 = 65536 + 65 gives "A".
TEST(Mathematics, operations) {
    struct Case {
        std::u16string_view a, b, code, expected;
    };
    const Case cases[] = {
        {u"2", u"3", u"0", u"5"},
        {u"9223372036854775807", u"1", u"0", u"-9223372036854775808"},  // wraps
        {u"-9223372036854775808", u"1", u"1", u"9223372036854775807"},
        {u"+6", u"-7", u"2", u"-42"},
        {u"4611686018427387904", u"2", u"2", u"-9223372036854775808"},
        {u"7", u"2", u"3", u"3"},
        {u"-7", u"2", u"3", u"-3"},              // toward zero
        {u"7", u"0", u"3", u""},
        {u"-9223372036854775808", u"-1", u"3", u"-9223372036854775808"},  // the one overflow wraps
        {u"-7", u"2", u"4", u"-1"},              // sign of A
        {u"7", u"-2", u"4", u"1"},
        {u"7", u"0", u"4", u""},
        {u"-9223372036854775808", u"-1", u"4", u"0"},
        {u"12", u"10", u"5", u"8"},
        {u"12", u"10", u"6", u"14"},
        {u"12", u"10", u"7", u"6"},
        {u"1", u"63", u"8", u"-9223372036854775808"},
        {u"5", u"64", u"8", u"5"},               // the count is taken modulo 64
        {u"1", u"-1", u"8", u"-9223372036854775808"},
        {u"-1", u"60", u"9", u"15"},             // fills with zeros
        {u"0", u"x", u"10", u"-1"},              // B is not read
        {u"A", u"x", u"11", u"65"},
        {u"\u20ac", u"", u"11", u"8364"},
        {u"", u"", u"11", u""},
        {u"65", u"x", u"12", u"A"},
        {u"65601", u"", u"12", u"A"},            // low 16 bits
        {u"-1", u"", u"12", u"\uffff"},
        {u"x", u"1", u"0", u""},                 // operands must be decimal integers
        {u"1", u"x", u"0", u""},
        {u" 1", u"1", u"0", u""},
        {u"$10", u"1", u"0", u""},
        {u"9223372036854775808", u"0", u"0", u""},
        {u"1", u"2", u"x", u""},
        {u"1", u"2", u"16", u""},                // no such operation
        {u"1", u"2", u"-1", u""},
    };
    for (auto const& c : cases) {
        // A fresh Generator for each row, so no seed or multiplier leaks between rows.
        Generator generator;
        EXPECT_EQ(mathematics(c.a, c.b, c.code, generator), c.expected)
            << to_utf8(c.a) << " " << to_utf8(c.b) << " code " << to_utf8(c.code);
    }
}

// Code 13 sets the generator's multiplier and increment, and code 14 sets its state. Code 15
// advances the state as T = multiplier * T + increment and returns T modulo A; the same Generator
// must be passed to every call.
TEST(Mathematics, generator_keeps_its_state) {
    Generator generator;
    EXPECT_EQ(mathematics(u"10", u"", u"15", generator), u"0");  // not seeded yet
    // A bound of zero gives an empty result instead of a division by zero.
    EXPECT_EQ(mathematics(u"0", u"", u"15", generator), u"");
    EXPECT_EQ(mathematics(u"3", u"5", u"13", generator), u"8");
    // Seeds the state with 4, and the call returns the seed.
    EXPECT_EQ(mathematics(u"4", u"", u"14", generator), u"4");
    EXPECT_EQ(mathematics(u"10", u"", u"15", generator), u"7");  // T = 3 * 4 + 5 = 17
    EXPECT_EQ(generator.state, 17);
    // 56 modulo 10 gives 6, and the new state is kept for the next draw.
    EXPECT_EQ(mathematics(u"10", u"", u"15", generator), u"6");  // T = 3 * 17 + 5 = 56
    EXPECT_EQ(generator.state, 56);
}

// The multiplier and the state are kept in 32 bits. 4294967299 is 2^32 + 3, so only 3 remains.
TEST(Mathematics, generator_wraps_in_32_bits) {
    Generator generator;
    EXPECT_EQ(mathematics(u"4294967299", u"0", u"13", generator), u"4294967299");  // M = 3
    EXPECT_EQ(generator.multiplier, 3);
    // A multiplier of 2147483647 with an increment of 0, so the next draw is just the
    // multiplication.
    mathematics(u"2147483647", u"0", u"13", generator);
    // A seed of 2. The product 4294967294 does not fit in 32 signed bits.
    mathematics(u"2", u"", u"14", generator);
    // The remainder keeps the sign of the wrapped state, so -2 modulo 10 gives -2.
    EXPECT_EQ(mathematics(u"10", u"", u"15", generator), u"-2");  // T = 2147483647 * 2 wraps to -2
    EXPECT_EQ(generator.state, -2);
    // A seed is cut to 32 bits as well: 4294967295 becomes -1.
    mathematics(u"4294967295", u"", u"14", generator);
    EXPECT_EQ(generator.state, -1);
}

}  // namespace
}  // namespace kv::statements
