// The property rules of a dialog (its ".qorf" file): one rule a line,
//     IF (A.P = V)  THEN  B.Q := W;
// read and applied against the dialog's controls through PropertyAccess. Portable, so that the
// parser is tested and fuzzed natively; the dialog host supplies the live properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::wizard {

struct Rule {
    std::u16string control, property;  // A.P, the tested property
    bool negated = false;              // " <> " instead of " = "
    std::u16string value;              // V, literal or a reference to another control's property
    std::u16string target, target_property;  // B.Q
    std::u16string new_value;          // W, resolved like V
    bool operator==(const Rule&) const = default;
};

// One line of a rules file, or nothing when the line is not a rule (blank, a comment, or a rule
// missing one of its parts).
std::optional<Rule> parse_rule(std::u16string_view line);

struct ParsedRules {
    std::vector<Rule> rules;
    std::vector<size_t> rejected;  // line numbers (from 1) that open like a rule ("IF (") but are not one
};
ParsedRules parse_rules(const std::vector<std::u16string>& lines);

// The controls' properties in their text forms (property_text.h).
class PropertyAccess {
public:
    virtual ~PropertyAccess() = default;
    virtual bool has_control(std::u16string_view control) const = 0;
    // Nothing when the control or the property does not exist.
    virtual std::optional<std::u16string> get(std::u16string_view control, std::u16string_view property) const = 0;
    // Ignored when the control or the property does not exist or the text does not fit it.
    virtual void set(std::u16string_view control, std::u16string_view property, std::u16string_view text) = 0;
};

// A rule value: 'quoted' is literal (quotes removed, '' is one quote); Control.Property of an
// existing control is that property's text (empty when it has no such property); anything else
// is literal.
std::u16string SmartResolveValue(const PropertyAccess& access, std::u16string_view value);

// Applies every rule in order; each rule sees what the rules before it wrote. Answers how many
// rules wrote a value.
size_t ReflectRules(const std::vector<Rule>& rules, PropertyAccess& access);

}  // namespace kv::wizard
