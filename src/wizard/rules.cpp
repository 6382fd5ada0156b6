/*
 * Reads property-rule lines of the form IF (A.P = V) THEN B.Q := W; and applies them. parse_rule
 * finds, in order, the "IF (" opening, the ") THEN " that ends the condition, the first " = " or "
 * <> " inside the condition, and the ":=" of the action. It splits both Control.Property names at
 * their first dot. parse_rules collects the rules, plus the numbers (from 1) of lines that opened
 * like a rule but failed. ReflectRules walks the rules in order, resolving V and W through
 * SmartResolveValue and writing the target whenever the comparison holds; only the PropertyAccess
 * carries state from one rule to the next.
 */
#include "wizard/rules.h"

#include "base/text.h"

namespace kv::wizard {

namespace {

// Blanks here are space and tab, unlike property_text's trim, which strips spaces only.
bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool starts_with_word(std::u16string_view text, std::u16string_view word) {
    // A case-insensitive prefix test with no word boundary, so callers check what follows the word
    // themselves.
    return text.size() >= word.size() && equals_ignore_case(text.substr(0, word.size()), word);
}

// "Control.Property" split at its first dot; nothing when either side is empty.
std::optional<std::pair<std::u16string, std::u16string>> split_name(std::u16string_view text) {
    text = trim(text);
    size_t dot = text.find(u'.');
    if (dot == std::u16string_view::npos) return std::nullopt;
    // Only the first dot splits, so "A.B.C" gives control "A" and property "B.C". Both sides are
    // trimmed.
    std::u16string_view control = trim(text.substr(0, dot)), property = trim(text.substr(dot + 1));
    if (control.empty() || property.empty()) return std::nullopt;
    return std::pair{std::u16string(control), std::u16string(property)};
}

// Where the condition ends: the first ")" followed by blanks, "THEN" (any case) and a blank.
// Answers the position of the ")" and of the action after the blanks.
std::optional<std::pair<size_t, size_t>> find_then(std::u16string_view body) {
    // Each ")" is tried in turn, so a ")" inside the compared value does not end the condition
    // unless it is followed by THEN. In "(A.P = x) y) THEN B.Q := 1", the first ")" is followed by
    // " y" and is skipped; the second is taken.
    for (size_t close = body.find(u')'); close != std::u16string_view::npos; close = body.find(u')', close + 1)) {
        size_t at = close + 1;
        size_t blanks = at;
        while (at < body.size() && is_blank(body[at])) ++at;
        // At least one blank must separate ")" from THEN, so ")THEN" is not a match.
        if (at == blanks || !starts_with_word(body.substr(at), u"THEN")) continue;
        at += 4;
        // THEN must also be followed by a blank. This rejects "THENX" and a line that ends right
        // after THEN.
        if (at >= body.size() || !is_blank(body[at])) continue;
        while (at < body.size() && is_blank(body[at])) ++at;
        return std::pair{close, at};
    }
    return std::nullopt;
}

// The first " = " or " <> " of the condition, whichever comes first.
std::optional<std::pair<size_t, bool>> find_operator(std::u16string_view condition) {
    size_t equal = condition.find(u" = "), differ = condition.find(u" <> ");
    if (equal == std::u16string_view::npos && differ == std::u16string_view::npos) return std::nullopt;
    // npos is the largest size_t, so when only one operator occurs the comparison still picks it.
    // The leftmost wins: in "A.P <> x = y", the operator is "<>" and the value is "x = y".
    if (differ < equal) return std::pair{differ, true};
    return std::pair{equal, false};
}

// "IF" and, after blanks, "(": the line means to be a rule.
bool opens_rule(std::u16string_view line) {
    // "IF" must be followed, after optional blanks, by "("; "IFX (" fails because "X" stands
    // before the bracket.
    std::u16string_view text = trim(line);
    if (!starts_with_word(text, u"IF")) return false;
    text = trim(text.substr(2));
    return !text.empty() && text.front() == u'(';
}

}  // namespace

std::optional<Rule> parse_rule(std::u16string_view line) {
    if (!opens_rule(line)) return std::nullopt;
    // opens_rule has already proved that this text starts with "(", which the next line drops.
    std::u16string_view text = trim(trim(line).substr(2));
    std::u16string_view body = text.substr(1);

    auto then = find_then(body);
    if (!then) return std::nullopt;
    // The condition stops before the ")", and the action starts after the blanks that follow THEN.
    std::u16string_view condition = body.substr(0, then->first), action = body.substr(then->second);
    auto op = find_operator(condition);
    if (!op) return std::nullopt;
    auto tested = split_name(condition.substr(0, op->first));
    if (!tested) return std::nullopt;

    // The first ":=" is taken, so any later ":=" stays in the written value.
    size_t assign = action.find(u":=");
    if (assign == std::u16string_view::npos) return std::nullopt;
    auto target = split_name(action.substr(0, assign));
    if (!target) return std::nullopt;
    std::u16string_view written = action.substr(assign + 2);
    // Only one blank after ":=" is dropped. "B.Q :=  x" therefore gives " x".
    if (!written.empty() && is_blank(written.front())) written.remove_prefix(1);
    // The value runs to the last ";" so that it may hold semicolons itself; the ";" may be left out.
    while (!written.empty() && is_blank(written.back())) written.remove_suffix(1);
    // With the trailing semicolon present, "B.Q := 'a;b';" gives "'a;b'".
    if (size_t end = written.rfind(u';'); end != std::u16string_view::npos) written = written.substr(0, end);

    Rule rule;
    rule.control = tested->first;
    rule.property = tested->second;
    rule.negated = op->second;
    // The value starts right after the three- or four-character operator and runs to the ")"
    // untrimmed; "(A.P = x )" gives "x ".
    rule.value = std::u16string(condition.substr(op->first + (op->second ? 4 : 3)));
    rule.target = target->first;
    rule.target_property = target->second;
    rule.new_value = std::u16string(written);
    return rule;
}

// Lines that do not open like a rule, such as blanks and comments, are skipped without a record. i
// + 1 turns the index into a line number counted from 1.
ParsedRules parse_rules(const std::vector<std::u16string>& lines) {
    ParsedRules parsed;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto rule = parse_rule(lines[i])) parsed.rules.push_back(std::move(*rule));
        else if (opens_rule(lines[i])) parsed.rejected.push_back(i + 1);
    }
    return parsed;
}

std::u16string SmartResolveValue(const PropertyAccess& access, std::u16string_view value) {
    // Quotes are tested first, so "'A.P'" is the literal text A.P. "'it''s'" gives "it's", while a
    // lone "'" is too short to count as quoted.
    if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'')
        return replace_all(value.substr(1, value.size() - 2), u"''", u"'");
    size_t dot = value.find(u'.');
    if (dot == std::u16string_view::npos) return std::u16string(value);
    // The part before the first dot is used untrimmed as the control name. "1.5" stays literal
    // unless a control named "1" exists.
    std::u16string_view control = value.substr(0, dot);
    if (!access.has_control(control)) return std::u16string(value);
    return access.get(control, value.substr(dot + 1)).value_or(u"");
}

// Rule V is resolved before the tested property is read, and both are read afresh for each rule,
// so writes by earlier rules are seen. A missing tested property compares as the empty text.
size_t ReflectRules(const std::vector<Rule>& rules, PropertyAccess& access) {
    size_t written = 0;
    for (const Rule& rule : rules) {
        std::u16string expected = SmartResolveValue(access, rule.value);
        std::u16string actual = access.get(rule.control, rule.property).value_or(u"");
        // The rule fires when the equality differs from negated: an "=" rule fires on equal texts,
        // and a "<>" rule fires on different ones.
        if ((actual == expected) == rule.negated) continue;
        access.set(rule.target, rule.target_property, SmartResolveValue(access, rule.new_value));
        // The count includes writes that set() ignored, because set() reports nothing back.
        ++written;
    }
    return written;
}

}  // namespace kv::wizard
