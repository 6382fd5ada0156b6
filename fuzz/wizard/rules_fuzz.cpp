// Any rules file: every line is a rule or not, a rule has all four names, and applying the
// rules to a small dialog whose properties they may name ends.
#include <cstdint>
#include <map>
#include <string_view>

#include "base/lists.h"
#include "wizard/dialog_layer.h"
#include "wizard/rules.h"

namespace {

using namespace kv::wizard;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Dialog : PropertyAccess {
    std::map<std::u16string, std::u16string> values{{u"a.b", u"1"}, {u"c.d", u""}};
    bool has_control(std::u16string_view control) const override { return control == u"a" || control == u"c"; }
    std::optional<std::u16string> get(std::u16string_view control, std::u16string_view property) const override {
        auto found = values.find(std::u16string(control) + u"." + std::u16string(property));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void set(std::u16string_view control, std::u16string_view property, std::u16string_view text) override {
        auto found = values.find(std::u16string(control) + u"." + std::u16string(property));
        if (found != values.end()) found->second = text;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::u16string> lines = kv::from_comma_text(rules_comma_text(bytes));
    ParsedRules parsed = parse_rules(lines);
    for (const Rule& rule : parsed.rules)
        check(!rule.control.empty() && !rule.property.empty() && !rule.target.empty() && !rule.target_property.empty());
    Dialog dialog;
    check(ReflectRules(parsed.rules, dialog) <= parsed.rules.size());
    return 0;
}
