/*
 * Reads script sources line by line into statements, and writes statements back as source lines.
 * SourceReader classifies each line as blank, comment, '|' continuation, parameter or statement.
 * It keeps the last statement, its indentation and the parameter a continuation would extend. A
 * faulty line throws std::invalid_argument, which is recorded with its 1-based line number while
 * reading goes on. Choice values keyed by slot name are mapped to codes on reading, and
 * write_statement maps codes back to names, falling back to numbered keys where a name would not
 * read back as the same text.
 */
#include "builder/source_format.h"

#include "base/numbers.h"
#include "base/text.h"
#include "builder/name_guid.h"
#include "script/catalogue.h"

#include <algorithm>

namespace kv::builder {

namespace {

bool is_slot_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// "slot-name:", "3:" or "@attribute:" at the start of a line: answers the key, or empty.
std::string_view parameter_key(std::string_view rest) {
    // Keys are lower-case letters, digits and '-', optionally after '@'; "Title: x", "@: x" or ":
    // x" give empty, and such a line is then read as a statement.
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string_view key = rest.substr(0, colon);
    size_t from = key.front() == '@' ? 1 : 0;
    if (from == key.size()) return {};
    for (size_t i = from; i < key.size(); ++i)
        if (!is_slot_char(key[i])) return {};
    return key;
}

// Drops at most one blank, so any further leading blanks stay in the value.
std::string_view after_one_blank(std::string_view text) { return text.starts_with(' ') ? text.substr(1) : text; }

bool is_tag(std::string_view tag) {
    return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
}

std::u16string slot_list(const script::StatementInfo& info) {
    std::u16string list;
    for (const auto& slot : info.slots) list += (list.empty() ? u"" : u", ") + std::u16string(slot.name);
    return list.empty() ? u"none" : list;
}

// A choice value splits into the code part and, for slots that take one, "|" and an option.
std::pair<std::u16string_view, std::u16string_view> choice_parts(const script::Slot& slot, std::u16string_view value) {
    // The option part keeps its '|': "3|x" splits into "3" and "|x", so joining the two parts
    // gives the text back.
    size_t bar = slot.option ? value.find(u'|') : std::u16string_view::npos;
    if (bar == std::u16string_view::npos) return {value, {}};
    return {value.substr(0, bar), value.substr(bar)};
}

// A choice written by its name becomes its code; anything else stays as written.
std::u16string choice_code(const script::Slot& slot, std::u16string value) {
    if (slot.kind != script::SlotKind::Choice) return value;
    auto [head, option] = choice_parts(slot, value);
    const script::ChoiceValue* choice = script::find_choice(slot, head);
    return choice ? std::u16string(choice->code) + std::u16string(option) : value;
}

// Levenshtein distance kept in a single row: diagonal holds the previous row's value at j - 1
// before it is overwritten. For example, "kitten" to "sitting" gives 3.
size_t edit_distance(std::u16string_view a, std::u16string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

class SourceReader {
public:
    SourceReader(const SourceFile& file, const script::Lines& plugins, std::vector<Diagnostic>& errors)
        : m_file(file), m_plugins(plugins), m_errors(errors) {}

    std::vector<SourceStatement> read() {
        std::string_view text = m_file.text;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        // Lines end at '\n' and a trailing '\r' is dropped; numbers count from 0, and errors
        // report them one higher.
        for (int number = 0; !text.empty(); ++number) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            try {
                read_line(line, number);
            } catch (const std::invalid_argument& e) {
                m_errors.push_back({m_file.path, number + 1, e.what()});
            }
        }
        return std::move(m_statements);
    }

private:
    void read_line(std::string_view line, int number) {
        // Only blanks count as indentation, so a tab right after them is refused. A '#' or '|'
        // line is never taken for a parameter or statement, and a parameter key is tried before
        // the line falls through to a statement.
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos) return;  // blank
        std::string_view rest = line.substr(indent);
        if (rest.front() == '\t') throw std::invalid_argument("indent with blanks, not tabs");
        if (rest.front() == '#') return;
        if (rest.front() == '|') return continuation(rest, indent);
        std::string_view key = parameter_key(rest);
        if (!key.empty()) return parameter(key, after_one_blank(rest.substr(key.size() + 1)), indent, number);
        statement(rest, indent, number);
    }

    // A leading "//" marks the statement commented out; the blanks after it and any trailing
    // blanks and tabs are dropped. Resetting m_parameter stops a '|' line from continuing the
    // previous statement's parameter. An unknown name is still added, so its parameter lines are
    // skipped instead of attaching to the statement before it.
    void statement(std::string_view rest, size_t indent, int number) {
        SourceStatement s;
        if (rest.starts_with("//")) {
            s.commented_out = true;
            rest.remove_prefix(2);
            rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
        }
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        s.name = from_utf8(rest);
        s.line = number;
        s.ordinal = static_cast<int>(m_statements.size());
        m_statements.push_back(std::move(s));
        m_statement_indent = indent;
        m_parameter = 0;
        m_info = script::find_statement(m_statements.back().name);
        m_known = m_info || std::any_of(m_plugins.begin(), m_plugins.end(), [&](const std::u16string& p) {
                      return equals_ignore_case(p, m_statements.back().name);
                  });
        if (m_known) return;
        std::string message = "unknown statement '" + to_utf8(m_statements.back().name) + "'";
        std::u16string closest = closest_statement_name(m_statements.back().name);
        if (!closest.empty()) message += " (did you mean '" + to_utf8(closest) + "'?)";
        throw std::invalid_argument(message);
    }

    void parameter(std::string_view key, std::string_view value, size_t indent, int number) {
        if (m_statements.empty()) throw std::invalid_argument("parameter line before the first statement");
        SourceStatement& s = m_statements.back();
        if (indent <= m_statement_indent)
            throw std::invalid_argument("parameter '" + std::string(key) + "' must be indented deeper than its statement '" +
                                        to_utf8(s.name) + "' on line " + std::to_string(s.line + 1));
        // m_parameter is reset first, so a '|' line after an attribute or a faulty parameter is
        // refused.
        m_parameter = 0;
        if (key.front() == '@') return attribute(s, key, value);
        if (!m_known) return;  // already reported; its parameters cannot be checked
        size_t k = slot_number(s, key);
        // The list grows to the highest slot given; writing only "3:" leaves entries 1 and 2
        // unset.
        if (s.parameters.size() < k) {
            s.parameters.resize(k);
            s.parameter_lines.resize(k);
        }
        if (s.parameters[k - 1])
            throw std::invalid_argument("parameter " + std::to_string(k) + " of '" + to_utf8(s.name) +
                                        "' is given twice (first on line " + std::to_string(s.parameter_lines[k - 1] + 1) + ")");
        // A choice is written by its name through the slot name; a number key keeps the text as it is.
        bool by_slot_name = key.find_first_not_of("0123456789") != std::string_view::npos;
        std::u16string text = from_utf8(value);
        s.parameters[k - 1] = by_slot_name && m_info ? choice_code(m_info->slots[k - 1], std::move(text)) : std::move(text);
        s.parameter_lines[k - 1] = number;
        m_parameter = k;
        m_parameter_indent = indent;
    }

    // An all-digit key must be a number from 1 to 9999, so "0:" fails. Any other key needs a
    // catalogue entry, because plug-in statements have no slot names, and it must match a slot
    // name exactly, giving that slot's 1-based position.
    size_t slot_number(const SourceStatement& s, std::string_view key) const {
        if (key.find_first_not_of("0123456789") == std::string_view::npos) {
            auto k = parse_int32(from_utf8(key));
            if (!k || *k < 1 || *k > 9999) throw std::invalid_argument("parameter numbers run from 1 to 9999");
            return static_cast<size_t>(*k);
        }
        if (!m_info)
            throw std::invalid_argument("plug-in statement '" + to_utf8(s.name) +
                                        "' takes numbered parameters (1:, 2:, ...), not '" + std::string(key) + ":'");
        std::u16string name = from_utf8(key);
        for (size_t i = 0; i < m_info->slots.size(); ++i)
            if (m_info->slots[i].name == name) return i + 1;
        throw std::invalid_argument("'" + to_utf8(s.name) + "' has no slot '" + std::string(key) +
                                    "' (its slots: " + to_utf8(slot_list(*m_info)) + ")");
    }

    // Each of @tag, @id and @at may appear once. None of them accepts an empty value, so a
    // non-empty target means the attribute was already given. Attributes are stored even for
    // unknown statements.
    void attribute(SourceStatement& s, std::string_view key, std::string_view value) {
        std::u16string* target = nullptr;
        if (key == "@tag") {
            if (!is_tag(value)) throw std::invalid_argument("a tag is letters, digits, '_', '.' and '-'");
            target = &s.tag;
        } else if (key == "@id") {
            if (!is_registry_guid(from_utf8(value)))
                throw std::invalid_argument("'@id:' needs a GUID such as {0A1B2C3D-0000-4000-8000-00112233AABB}");
            target = &s.id;
        } else if (key == "@at") {
            if (value.empty()) throw std::invalid_argument("'@at:' needs a source position");
            target = &s.position;
        } else {
            throw std::invalid_argument("unknown attribute '" + std::string(key) + ":' (use @tag, @id or @at)");
        }
        if (!target->empty()) throw std::invalid_argument("'" + std::string(key) + ":' is given twice");
        *target = from_utf8(value);
    }

    void continuation(std::string_view rest, size_t indent) {
        // Under an unknown statement, a deeper '|' line is skipped just like that statement's
        // parameters.
        if (!m_statements.empty() && !m_known && indent > m_statement_indent) return;  // already reported
        if (m_parameter == 0 || indent <= m_parameter_indent)
            throw std::invalid_argument("a '|' line continues the parameter above it and must be indented deeper than it");
        // Appends the newline token and the text after '|' and one blank: "text: a" followed by a
        // deeper "| b" gives "a$NEWLINE$b".
        auto& value = *m_statements.back().parameters[m_parameter - 1];
        value += k_newline_token;
        value += from_utf8(after_one_blank(rest.substr(1)));
    }

    const SourceFile& m_file;
    const script::Lines& m_plugins;
    std::vector<Diagnostic>& m_errors;
    std::vector<SourceStatement> m_statements;
    const script::StatementInfo* m_info = nullptr;
    bool m_known = false;
    size_t m_statement_indent = 0;
    size_t m_parameter = 0;  // the parameter a '|' line continues; 0 for none
    size_t m_parameter_indent = 0;
};

}  // namespace

std::vector<SourceStatement> read_source(const SourceFile& file, const script::Lines& plugins,
                                         std::vector<Diagnostic>& errors) {
    return SourceReader(file, plugins, errors).read();
}

// Compares lower-cased names and keeps the first catalogue name with the smallest distance, as
// long as that distance is at most max(2, length / 3): a 7-letter name allows 2 edits, a 12-letter
// one 4.
std::u16string closest_statement_name(std::u16string_view name) {
    std::u16string wanted = lower(name);
    std::u16string best;
    size_t best_distance = std::max<size_t>(2, wanted.size() / 3) + 1;
    for (const auto& info : script::statement_catalogue()) {
        size_t distance = edit_distance(wanted, lower(info.name));
        if (distance < best_distance) best_distance = distance, best = info.name;
    }
    return best;
}

// Writes four blanks per depth, then the statement, then @id and @at one level deeper; @tag is
// never written. Parameters within the catalogue's slot count use slot names, and parameters
// beyond it, including every parameter of a plug-in statement, use their number.
std::vector<std::string> write_statement(const WrittenStatement& s) {
    std::string indent(static_cast<size_t>(s.depth) * 4, ' ');
    std::string inner = indent + "    ";
    std::vector<std::string> lines{indent + (s.commented_out ? "// " : "") + to_utf8(s.name)};
    if (!s.id.empty()) lines.push_back(inner + "@id: " + to_utf8(s.id));
    if (!s.position.empty()) lines.push_back(inner + "@at: " + to_utf8(s.position));
    const script::StatementInfo* info = script::find_statement(s.name);
    size_t slots = info ? info->slots.size() : 0;
    for (size_t k = 1; k <= s.parameters.size(); ++k) {
        const std::u16string& value = s.parameters[k - 1];
        // Unwritten slots read as empty, and the build pads to the slot count.
        if (k <= slots && value.empty()) continue;
        std::u16string written = value;
        bool by_number = k > slots;
        // A value whose head is a choice's code is written as that choice's name plus its option,
        // which reading maps back to the code.
        if (!by_number && info->slots[k - 1].kind == script::SlotKind::Choice) {
            const script::Slot& slot = info->slots[k - 1];
            auto [head, option] = choice_parts(slot, value);
            const script::ChoiceValue* choice = script::find_choice(slot, head);
            if (choice && choice->code == head) written = std::u16string(choice->name) + std::u16string(option);
            // A text that is no code but reads as a name would come back as that name's code.
            else if (choice) by_number = true;
        }
        std::string key = by_number ? std::to_string(k) : to_utf8(info->slots[k - 1].name);
        // An empty value gives "key:" with no blank after the colon.
        lines.push_back(inner + key + ":" + (written.empty() ? "" : " " + to_utf8(written)));
    }
    return lines;
}

}  // namespace kv::builder
