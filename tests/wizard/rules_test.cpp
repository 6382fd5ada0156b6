/*
 * Tests the wizard's rule lines and property texts. parse_rule reads one line of the form IF
 * (Control.Property = value) THEN Control.Property := value, or with <> for a negated test, into a
 * Rule. parse_rules reads many lines and reports the ones it rejected. ReflectRules applies parsed
 * rules in order to a PropertyAccess, here FakeControls, which records every write.
 * SmartResolveValue decides whether a value names another control's property, and property_text
 * and value_from_text convert a forms::Value to and from text.
 */
#include "wizard/rules.h"

#include "base/text.h"
#include "wizard/property_text.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::wizard {
namespace {

TEST(Rules, lines_read_as_rules) {
    struct Case {
        std::u16string_view line;
        // Fields in order: tested control, tested property, whether the test is <>, tested value,
        // target control, target property, new value.
        Rule expected;
    };
    const Case cases[] = {
        {u"IF (Accept.Checked = True)  THEN  Next.Enabled := True;",
         {u"Accept", u"Checked", false, u"True", u"Next", u"Enabled", u"True"}},
        {u"IF (Accept.Checked <> True)  THEN  Next.Enabled := False;",
         {u"Accept", u"Checked", true, u"True", u"Next", u"Enabled", u"False"}},
        // A value may hold blanks, dots and semicolons; the last ";" ends it.
        {u"IF (Edit1.Text = a b)  THEN  Label1.Caption := x; y.z;",
         {u"Edit1", u"Text", false, u"a b", u"Label1", u"Caption", u"x; y.z"}},
        // An empty tested value, and " <> " inside the new value does not make the test a negation.
        {u"IF (Edit1.Text = )  THEN  Label1.Caption := a <> b;",
         {u"Edit1", u"Text", false, u"", u"Label1", u"Caption", u"a <> b"}},
        // Blanks around THEN need not be exactly two; "if" and "then" in any case; ";" optional.
        {u"  if (Memo1.MaxLength = 2147483647) then Next.Enabled := True",
         {u"Memo1", u"MaxLength", false, u"2147483647", u"Next", u"Enabled", u"True"}},
        // The first operator decides: the tested value may contain " <> ".
        {u"IF (A.Caption = x <> y)  THEN  B.Caption := z;", {u"A", u"Caption", false, u"x <> y", u"B", u"Caption", u"z"}},
        // A ")" inside the tested value is not the end of the condition unless THEN follows it.
        {u"IF (A.Caption = (c))  THEN  B.Visible := False;", {u"A", u"Caption", false, u"(c)", u"B", u"Visible", u"False"}},
    };
    for (auto const& c : cases) {
        auto rule = parse_rule(c.line);
        // ASSERT ends the test at the first line that fails to parse, so *rule is never read from
        // an empty result.
        ASSERT_TRUE(rule) << to_utf8(c.line);
        EXPECT_EQ(*rule, c.expected) << to_utf8(c.line);
    }
}

TEST(Rules, lines_that_are_no_rules) {
    const std::u16string_view lines[] = {
        u"", u"# a comment", u"IF (Accept.Checked = True) Next.Enabled := True;",  // no THEN
        u"IF (Checked = True)  THEN  Next.Enabled := True;",   // no control
        u"IF (Accept.Checked = True)  THEN  Enabled := True;",  // no target control
        u"IF (Accept.Checked = True)  THEN  Next.Enabled True;",  // no :=
        u"IF (Accept.Checked=True)  THEN  Next.Enabled := True;",  // no operator with blanks
        u"IF Accept.Checked = True  THEN  Next.Enabled := True;",  // no parenthesis
        u"IF (",
    };
    for (auto line : lines) EXPECT_FALSE(parse_rule(line)) << to_utf8(line);
    // Of these five lines only the third, "IF (broken", is reported, as number 3, so rejected
    // counts lines from 1. The comment, the empty line and the prose line are passed over without
    // a report, and the one good line gives the one rule.
    ParsedRules parsed = parse_rules({u"# header", u"IF (A.B = 1)  THEN  C.D := 2;", u"IF (broken", u"",
                                      u"If the box is ticked, Next works."});
    EXPECT_EQ(parsed.rules.size(), 1u);
    EXPECT_EQ(parsed.rejected, std::vector<size_t>{3});
}

// A dialog of named controls with text properties, recording what the rules write.
struct FakeControls : PropertyAccess {
    // Controls by lower-cased name, each a map of lower-cased property name to text; every lookup
    // lowers the asked names, so any case finds them.
    std::map<std::u16string, std::map<std::u16string, std::u16string>> controls;
    std::vector<std::u16string> writes;

    bool has_control(std::u16string_view control) const override { return controls.contains(lower(control)); }
    std::optional<std::u16string> get(std::u16string_view control, std::u16string_view property) const override {
        auto c = controls.find(lower(control));
        if (c == controls.end()) return std::nullopt;
        auto p = c->second.find(lower(property));
        if (p == c->second.end()) return std::nullopt;
        return p->second;
    }
    // Every write is recorded as given, even to a missing control or property, but only a property
    // that already exists takes the new text.
    void set(std::u16string_view control, std::u16string_view property, std::u16string_view text) override {
        writes.push_back(std::u16string(control) + u"." + std::u16string(property) + u"=" + std::u16string(text));
        auto c = controls.find(lower(control));
        if (c == controls.end()) return;
        auto p = c->second.find(lower(property));
        if (p != c->second.end()) p->second = text;
    }
};

// A page whose Accept box is in the given state, with Next enabled and Memo1's MaxLength at 0.
FakeControls license_page(std::u16string_view checked) {
    FakeControls page;
    page.controls[u"accept"] = {{u"checked", std::u16string(checked)}, {u"caption", u"I accept"}};
    page.controls[u"next"] = {{u"enabled", u"True"}, {u"caption", u"Next"}};
    page.controls[u"memo1"] = {{u"maxlength", u"0"}};
    return page;
}

// Only lines that parse may be passed here, since each result is dereferenced.
std::vector<Rule> rules_of(std::initializer_list<std::u16string_view> lines) {
    std::vector<Rule> rules;
    for (auto line : lines) rules.push_back(*parse_rule(line));
    return rules;
}

TEST(Rules, a_pair_of_rules_makes_a_button_follow_a_check_box) {
    auto rules = rules_of({u"IF (Accept.Checked = True)  THEN  Next.Enabled := True;",
                           u"IF (Accept.Checked <> True)  THEN  Next.Enabled := False;"});
    for (auto [checked, enabled] : {std::pair{u"True", u"True"}, std::pair{u"False", u"False"}}) {
        FakeControls page = license_page(checked);
        // Exactly one rule of the pair holds in each state, so the count is 1 and Next.Enabled
        // ends up equal to Accept.Checked.
        EXPECT_EQ(ReflectRules(rules, page), 1u);
        EXPECT_EQ(*page.get(u"Next", u"Enabled"), enabled) << to_utf8(checked);
    }
}

TEST(Rules, tests_compare_exactly_and_later_rules_see_earlier_writes) {
    FakeControls page = license_page(u"True");
    // "true" is not the text form "True": the test fails and nothing is written.
    EXPECT_EQ(ReflectRules(rules_of({u"IF (Accept.Checked = true)  THEN  Next.Enabled := False;"}), page), 0u);
    // The second rule tests the caption the first just wrote, and its value Next.Caption resolves
    // to that same "Go".
    auto chain = rules_of({u"IF (Accept.Checked = True)  THEN  Next.Caption := Go;",
                           u"IF (Next.Caption = Go)  THEN  Accept.Caption := Next.Caption;"});
    ReflectRules(chain, page);
    EXPECT_EQ(*page.get(u"Accept", u"Caption"), u"Go");
    // A missing control or property reads as the empty text; writes to it are ignored.
    EXPECT_EQ(ReflectRules(rules_of({u"IF (Ghost.Checked = )  THEN  Ghost.Caption := x;"}), page), 1u);
    EXPECT_FALSE(page.get(u"Ghost", u"Caption"));
}

TEST(Rules, values_resolve_to_literals_or_properties) {
    FakeControls page = license_page(u"True");
    struct Case { std::u16string_view value, expected; };
    const Case cases[] = {
        {u"Next.Caption", u"Next"},   // a property of another control, names in any case
        {u"next.CAPTION", u"Next"},
        {u"Next.Nothing", u""},       // the control exists, the property does not
        {u"1.5", u"1.5"},             // no control "1": a number stays a number
        {u"Version 2.0", u"Version 2.0"},
        {u"'Next.Caption'", u"Next.Caption"},  // quoted: always literal
        {u"'it''s'", u"it's"},
        {u"'", u"'"},
        {u"plain", u"plain"},
    };
    // A dotted value resolves to a property only when its first part names an existing control.
    // Quotes force a literal, with '' read as one quote, and a lone quote stays as it is.
    for (auto const& c : cases) EXPECT_EQ(SmartResolveValue(page, c.value), c.expected) << to_utf8(c.value);
}

// property_text gives True or False for booleans, sets in brackets joined by commas without
// blanks, lists joined by CR LF, and binary data as the empty text.
TEST(PropertyText, values_render_in_their_text_forms) {
    forms::Value set;
    set.kind = forms::ValueKind::set;
    set.set = {"fsBold", "fsItalic"};
    forms::Value lines;
    lines.kind = forms::ValueKind::list;
    lines.list = {forms::Value::of_text(u"one"), forms::Value::of_text(u"two")};
    forms::Value half;
    half.kind = forms::ValueKind::double_value;
    half.number = 1.5;
    struct Case { forms::Value value; std::u16string_view text; };
    const Case cases[] = {
        {forms::Value::of_bool(true), u"True"},   {forms::Value::of_bool(false), u"False"},
        {forms::Value::of_integer(-12), u"-12"},  {forms::Value::of_integer(2147483647), u"2147483647"},
        {forms::Value::of_text(u"Grüße"), u"Grüße"}, {forms::Value::of_ident("taCenter"), u"taCenter"},
        {set, u"[fsBold,fsItalic]"},              {lines, u"one\r\ntwo"},
        {half, u"1.5"},                           {forms::Value::of_binary("\x01\x02"), u""},
    };
    for (auto const& c : cases) EXPECT_EQ(property_text(c.value), c.text) << to_utf8(c.text);
}

// value_from_text reads text as the kind of like. Booleans must be True or False in any case, and
// integers decimal or $ hex without blanks or fraction. Text takes anything and an identifier one
// word. Sets need brackets and allow blanks after commas but no empty element. Binary is never
// read.
TEST(PropertyText, texts_are_read_by_the_kind_of_the_property) {
    struct Case {
        forms::Value like;
        std::u16string_view text;
        std::optional<std::u16string_view> back;  // the text form of what was read, or no value
    };
    forms::Value set;
    set.kind = forms::ValueKind::set;
    const Case cases[] = {
        {forms::Value::of_bool(false), u"TRUE", u"True"},
        {forms::Value::of_bool(true), u"false", u"False"},
        {forms::Value::of_bool(true), u"yes", std::nullopt},
        {forms::Value::of_integer(0), u"42", u"42"},
        {forms::Value::of_integer(0), u"$FF", u"255"},
        {forms::Value::of_integer(0), u" 42", std::nullopt},
        {forms::Value::of_integer(0), u"4.2", std::nullopt},
        {forms::Value::of_text(u""), u"any text; really", u"any text; really"},
        {forms::Value::of_ident("taLeftJustify"), u"taCenter", u"taCenter"},
        {forms::Value::of_ident("taLeftJustify"), u"ta Center", std::nullopt},
        {set, u"[akLeft, akTop]", u"[akLeft,akTop]"},
        {set, u"[]", u"[]"},
        {set, u"[akLeft,]", std::nullopt},
        {set, u"akLeft", std::nullopt},
        {forms::Value::of_binary("x"), u"00", std::nullopt},
    };
    for (auto const& c : cases) {
        auto value = value_from_text(c.text, c.like);
        // A text that cannot be read must give no value, and one that can must come back in its
        // normal text form, e.g. $FF as 255.
        ASSERT_EQ(value.has_value(), c.back.has_value()) << to_utf8(c.text);
        if (value) {
            EXPECT_EQ(property_text(*value), *c.back) << to_utf8(c.text);
        }
    }
}

}  // namespace
}  // namespace kv::wizard
