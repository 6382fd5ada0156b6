/*
 * Turns UTF-8 form text into tokens on demand, recording each token's line and column so that
 * every error can name its position. scan dispatches on the first character to the identifier,
 * number, string or symbol scanners. They all advance through get, which keeps line and column
 * right. peek holds one scanned token that next hands over. hex_block reads bytes straight from
 * the text after the parser has seen '{'. Every error throws FormFailure from fail.
 */
#include "forms/text_lexer.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/text.h"
#include "forms/form_error.h"
#include "forms/names.h"

namespace kv::forms {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A code above 16 bits becomes a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and
// then 0xDE00.
void append_code_point(std::u16string& out, uint32_t code) {
    if (code > 0xFFFF) {
        code -= 0x10000;
        out += char16_t(0xD800 + (code >> 10));
        out += char16_t(0xDC00 + (code & 0x3FF));
    } else {
        out += char16_t(code);
    }
}

}  // namespace

std::string describe(const Token& token) {
    switch (token.kind) {
    case TokenKind::end: return "the end of the text";
    case TokenKind::ident: return "'" + token.text + "'";
    case TokenKind::integer: return "the number " + std::to_string(token.integer);
    case TokenKind::floating: return "the number " + token.text;
    case TokenKind::string: return "a string";
    case TokenKind::symbol: return std::string("'") + token.symbol + "'";
    }
    return "?";
}

TextLexer::TextLexer(std::string_view text) : m_text(text) {
    // The three-byte prefix is skipped without moving the column, so positions still count from 1
    // after it.
    if (m_text.starts_with("\xEF\xBB\xBF")) m_pos = 3;
    if (m_text.starts_with("\xFF\xFE") || m_text.starts_with("\xFE\xFF"))
        fail(1, 1, "the form text is UTF-16; it must be UTF-8");
}

void TextLexer::fail(int line, int column, const std::string& what) const {
    throw FormFailure("form text line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what);
}

char TextLexer::get() {
    char c = current();
    ++m_pos;
    if (c == '\n') {
        ++m_line;
        m_column = 1;
    } else {
        ++m_column;
    }
    return c;
}

const Token& TextLexer::peek() {
    if (!m_has_peeked) {
        m_peeked = scan();
        m_has_peeked = true;
    }
    return m_peeked;
}

// Moving out of m_peeked is fine because the flag is cleared, so peek scans again before that
// token is read.
Token TextLexer::next() {
    if (m_has_peeked) {
        m_has_peeked = false;
        return std::move(m_peeked);
    }
    return scan();
}

// Every byte up to and including space counts as blank, control characters such as tabs and
// carriage returns included.
void TextLexer::skip_blanks() {
    while (m_pos < m_text.size() && static_cast<unsigned char>(current()) <= ' ') get();
}

Token TextLexer::scan() {
    skip_blanks();
    Token token;
    token.line = m_line;
    token.column = m_column;
    // At the end of the text the token keeps its default kind, end, positioned after the last
    // blank.
    if (m_pos >= m_text.size()) return token;
    char c = current();
    // A '-' starts a number only when a digit follows. A lone '-' is not in the symbol list and
    // fails.
    if (is_ident_start(c)) scan_ident(token);
    else if (is_digit(c) || c == '$' || (c == '-' && is_digit(ahead(1)))) scan_number(token);
    else if (c == '\'' || c == '#') scan_string(token);
    else if (std::string_view("=:[](){}<>,+").find(c) != std::string_view::npos) {
        token.kind = TokenKind::symbol;
        token.symbol = get();
    } else {
        fail(m_line, m_column, std::string("unexpected character '") + c + "'");
    }
    return token;
}

void TextLexer::scan_ident(Token& token) {
    token.kind = TokenKind::ident;
    for (;;) {
        while (is_ident_char(current())) token.text += get();
        // A dot joins names only when an identifier start follows it, so "Font.Name" is one token.
        if (current() != '.' || !is_ident_start(ahead(1))) break;
        token.text += get();
    }
}

void TextLexer::scan_number(Token& token) {
    std::string digits;
    if (current() == '$') {
        get();
        uint64_t value = 0;
        if (hex_digit(current()) < 0) fail(token, "'$' without hexadecimal digits");
        while (hex_digit(current()) >= 0) {
            // Checked before multiplying: any value up to INT64_MAX >> 4, times 16 plus 15, is at
            // most INT64_MAX, so the result always fits a signed 64-bit integer.
            if (value > (uint64_t(std::numeric_limits<int64_t>::max()) >> 4)) fail(token, "hexadecimal number out of range");
            value = value * 16 + hex_digit(get());
        }
        token.kind = TokenKind::integer;
        token.integer = static_cast<int64_t>(value);
        return;
    }
    if (current() == '-') digits += get();
    while (is_digit(current())) digits += get();
    bool is_float = false;
    if (current() == '.' && is_digit(ahead(1))) {
        is_float = true;
        digits += get();
        while (is_digit(current())) digits += get();
    }
    // The exponent is taken only when a digit, or a sign and then a digit, follows. The two gets
    // take the E and then the sign or the first digit, so "1.5E-3" is read whole.
    if ((current() == 'e' || current() == 'E') &&
        (is_digit(ahead(1)) || ((ahead(1) == '+' || ahead(1) == '-') && is_digit(ahead(2))))) {
        is_float = true;
        digits += get();
        digits += get();
        while (is_digit(current())) digits += get();
    }
    char s = current();
    // A suffix letter counts only when no identifier character follows it, and it makes even "5c"
    // a floating token. The expression s | 0x20 lowercases it, turning 'C' into 'c'.
    if (s == 's' || s == 'S' || s == 'c' || s == 'C' || s == 'd' || s == 'D') {
        if (!is_ident_char(ahead(1))) {
            get();
            is_float = true;
            token.suffix = char(s | 0x20);
        }
    }
    if (is_ident_char(current())) fail(m_line, m_column, "unexpected character after the number " + digits);
    token.text = digits;
    if (is_float) {
        token.kind = TokenKind::floating;
        return;
    }
    token.kind = TokenKind::integer;
    // strtoll reports values beyond the signed 64-bit range by setting ERANGE, so errno is cleared
    // first.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE) fail(token, "the integer " + digits + " is out of range");
    token.integer = value;
}

void TextLexer::scan_string(Token& token) {
    token.kind = TokenKind::string;
    // Pieces run together with no blanks between them, as in 'a'#13#10'b', and all of them go into
    // one token.
    while (current() == '\'' || current() == '#') {
        if (current() == '\'') scan_quoted(token);
        else scan_code(token);
    }
}

void TextLexer::scan_quoted(Token& token) {
    int line = m_line, column = m_column;
    get();
    std::string piece;
    for (;;) {
        if (m_pos >= m_text.size() || current() == '\n' || current() == '\r')
            fail(line, column, "string not closed on its line");
        char c = get();
        // A doubled quote stands for one quote character; a single quote ends the piece.
        if (c == '\'') {
            if (current() != '\'') break;
            get();
        }
        piece += c;
    }
    token.string += from_utf8(piece);
}

void TextLexer::scan_code(Token& token) {
    int line = m_line, column = m_column;
    get();
    uint32_t code = 0;
    bool hex = current() == '$';
    if (hex) get();
    int base = hex ? 16 : 10;
    bool any = false;
    while (true) {
        int digit = hex ? hex_digit(current()) : (is_digit(current()) ? current() - '0' : -1);
        if (digit < 0) break;
        get();
        any = true;
        code = code * base + digit;
        // The check runs after each digit, so code is at most 0x10FFFF before the next multiply
        // and cannot wrap, even in hex.
        if (code > 0x10FFFF) fail(line, column, "character code above U+10FFFF");
    }
    if (!any) fail(line, column, "'#' without a character code");
    append_code_point(token.string, code);
}

std::string TextLexer::hex_block() {
    std::string data;
    int high = -1;
    for (;;) {
        // Blanks and line breaks may sit anywhere, even between the two digits of one byte.
        skip_blanks();
        if (m_pos >= m_text.size()) fail(m_line, m_column, "binary data not closed with '}'");
        char c = get();
        if (c == '}') break;
        int digit = hex_digit(c);
        // get has already moved past the bad character, so the column is one less.
        if (digit < 0) fail(m_line, m_column - 1, std::string("'") + c + "' in binary data");
        if (high < 0) {
            high = digit;
        } else {
            data += char(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) fail(m_line, m_column, "binary data with an odd number of hexadecimal digits");
    return data;
}

}  // namespace kv::forms
