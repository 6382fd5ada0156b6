/*
 * Builds command lines and environment blocks for the programs a script starts.
 */
#include "statements/command_line.h"

#include "base/text.h"

namespace kv::statements {

std::u16string quote_argument(std::u16string_view argument) {
    // A non-empty argument without blanks, tabs, newlines or quotes goes out as it is; an empty
    // one becomes a pair of quotes.
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) return std::u16string(argument);
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double before a quote, which itself gets one more to stay literal.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote every backslash is doubled.
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

std::u16string program_command_line(std::u16string_view program, std::u16string_view arguments) {
    std::u16string line = quote_argument(program);
    if (!arguments.empty()) line += u" " + std::u16string(arguments);
    return line;
}

std::u16string environment_block(std::u16string_view lines) {
    std::u16string block;
    for (const std::u16string& line : split(replace_all(lines, u"\r\n", u"\n"), u'\n')) {
        if (line.empty()) continue;
        block += line;
        block += u'\0';
    }
    // A final zero ends the block: A=1 CR LF B=2 gives A=1, zero, B=2, zero, zero.
    if (!block.empty()) block += u'\0';
    return block;
}

}  // namespace kv::statements
