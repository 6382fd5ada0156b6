// Splits a text form (UTF-8) into tokens: identifiers (dotted names included), numbers,
// strings ('...' pieces and #nnn character codes run together), and punctuation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::forms {

enum class TokenKind { end, ident, integer, floating, string, symbol };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;        // ident: the name; floating: the number without its suffix
    std::u16string string;   // string: the characters
    int64_t integer = 0;
    char suffix = 0;         // floating: 's', 'c', 'd' or 0 (extended)
    char symbol = 0;
    int line = 1;
    int column = 1;
};

class TextLexer {
public:
    explicit TextLexer(std::string_view text);

    const Token& peek();
    Token next();
    // Reads the hexadecimal digits after "{" up to and including "}", as bytes.
    std::string hex_block();

    [[noreturn]] void fail(int line, int column, const std::string& what) const;
    [[noreturn]] void fail(const Token& at, const std::string& what) const { fail(at.line, at.column, what); }

private:
    Token scan();
    void skip_blanks();
    void scan_ident(Token& token);
    void scan_number(Token& token);
    void scan_string(Token& token);
    void scan_quoted(Token& token);
    void scan_code(Token& token);
    char get();
    char current() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    char ahead(size_t n) const { return m_pos + n < m_text.size() ? m_text[m_pos + n] : '\0'; }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    Token m_peeked;
    bool m_has_peeked = false;
};

std::string describe(const Token& token);

}  // namespace kv::forms
