/*
 * Checks the statement catalogue both ways against a hand-typed list of the names the interpreter
 * dispatches, then checks each entry's metadata. That metadata covers slot names, the slots that
 * compile rules point at, which statements carry a compile rule of their own instead of generic
 * variable rules, slot counts, translatable parameters and their translation slot numbers,
 * change-table entries and package properties. Most lookups go through the statement helper, which
 * throws instead of returning null, so a missing name fails the test with that name. Several
 * tables check only a sample of statements, while the compile-rule count, change-table and package
 * checks cover every catalogue entry.
 */
#include "script/catalogue.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace kv::script {
namespace {

// Every built-in statement name the interpreter dispatches, typed from the dispatch table,
// plus "Label", which the compiler and the jumps know although its execution does nothing.
constexpr std::u16string_view k_dispatch_names[] = {
    u"If", u"Else If", u"Else", u"End", u"While", u"Wend", u"Repeat", u"Until", u"For Each", u"Next",
    u"Break", u"Continue", u"GoTo Label", u"Comment", u"Ignore", u"Set Variable", u"Terminate Install",
    u"Terminate with Exit Code", u"Reboot Computer", u"Reboot and Resume", u"Reboot and Login",
    u"Evaluate Expression", u"Localization Variable", u"Display Dialog", u"Hide Dialog", u"Wizard Loop",
    u"System Tray", u"MessageBox", u"MessageBalloon",
    u"Define Component", u"Delete Component", u"Get Component State", u"Get Component Space",
    u"Set Component State", u"Set Component Space", u"Set Component Choice", u"Set Component Visibility",
    u"Save Feature Selections", u"Load Feature Selections",
    u"Delete Registry", u"Write Registry", u"Create File Type", u"Advertised File Type", u"Create Folder",
    u"Create Shortcut", u"Advertised Shortcut", u"Copy/Move Local Files", u"Delete Files", u"Edit INI File",
    u"Edit XML File", u"Set Environment", u"Install Files", u"Set 64 Bit Mode", u"Is MSI Setup Installed",
    u"Register Library", u"Install Assembly", u"Install Service", u"Control Service", u"Install ODBC Driver",
    u"Create ODBC DSN", u"Transform Instance", u"Apply Changes", u"Apply Patch", u"Web Media Block",
    u"Extract 7Zip Archive", u"Compress 7Zip Archive", u"Delete 7Zip Archive", u"Test 7Zip Archive",
    u"List 7Zip Archive", u"Parse String", u"Replace String", u"Convert Case", u"Convert Path",
    u"Extract Path", u"Mathematics", u"Read from Text File", u"Write to Text File", u"Find All Files",
    u"Does File/Folder Exist", u"Check Disk Space", u"Get Temporary File", u"Get File Version",
    u"Check File Version", u"Delete Files Recursive", u"Get INI File Settings", u"Get XML File Settings",
    u"Evaluate XPath Query", u"Read Registry", u"Check Registry", u"Find All Registry", u"Get Environment",
    u"Get System Settings", u"Get OS or SP Level", u"Get Folder Location", u"Run Program", u"Run Program As",
    u"Run Light Mode Setup", u"Terminate Process", u"Terminate Program", u"Check Process", u"Create User",
    u"Delete User", u"Create Group", u"Delete Group", u"Schedule Task", u"Delete Scheduled Task",
    u"Generate Native Images", u"Run .NET Installer Class", u"Register Assembly", u"System Restore",
    u"Check Service", u"Create Games Explorer", u"Delete Games Explorer", u"Create Media Center",
    u"Delete Media Center", u"Check Computer", u"Find All Computers", u"Remote Run Program",
    u"Create IIS Site", u"Delete IIS Site", u"Control IIS Site", u"Create Virtual Folder",
    u"Delete Virtual Folder", u"Get IIS Site List", u"Get IIS Site Index", u"Get IIS Property",
    u"Set IIS Property", u"IIS Anonymous User", u"Remove Assemblies", u"Create Share", u"Set Access Control",
    u"Delete Share", u"Label",
};

// Throwing keeps a missing entry from being dereferenced, and gtest reports the uncaught exception
// together with the statement's name.
const StatementInfo& statement(std::u16string_view name) {
    const StatementInfo* info = find_statement(name);
    if (!info) throw std::runtime_error("statement missing from the catalogue: " + to_utf8(name));
    return *info;
}

// A well-formed slot name is made of lower-case ASCII letters, digits and single hyphens, with no
// hyphen first or last. "file-name" passes, while "-name", "file--name", "file-", "Name" and the
// empty name fail.
bool well_formed_slot_name(std::u16string_view name) {
    if (name.empty() || name.front() == u'-' || name.back() == u'-') return false;
    if (name.find(u"--") != std::u16string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

// Checks both directions: each dispatched name is found, and each catalogue entry is listed once
// and is a dispatched name. The catalogue can therefore neither miss a statement nor add one.
TEST(Catalogue, holds_exactly_the_dispatched_statements) {
    std::set<std::u16string_view> expected(std::begin(k_dispatch_names), std::end(k_dispatch_names));
    // The set drops repeats, so the sizes match only when every name in the table is distinct.
    ASSERT_EQ(expected.size(), std::size(k_dispatch_names)) << "the name table itself repeats a name";
    for (auto name : k_dispatch_names) EXPECT_NE(find_statement(name), nullptr) << to_utf8(name);

    std::set<std::u16string_view> listed;
    for (const StatementInfo& info : statement_catalogue()) {
        EXPECT_TRUE(listed.insert(info.name).second) << "listed twice: " << to_utf8(info.name);
        EXPECT_TRUE(expected.count(info.name)) << "not a dispatched statement: " << to_utf8(info.name);
    }
}

TEST(Catalogue, lookup_is_exact_with_case) {
    // The pointer must equal the entry's own address, so a lookup by name returns the catalogue's
    // entry itself.
    for (const StatementInfo& info : statement_catalogue()) EXPECT_EQ(find_statement(info.name), &info);
    // The near misses differ only in letter case or spacing, or are empty. None of them may match,
    // so the lookup does no case folding or trimming.
    for (auto near_miss : {u"set variable", u"Set variable", u"SET VARIABLE", u"Set Variable ", u" Set Variable",
                           u"SetVariable", u"Messagebox", u"Goto Label", u""}) {
        EXPECT_EQ(find_statement(near_miss), nullptr) << to_utf8(near_miss);
    }
}

TEST(Catalogue, slot_names_are_well_formed_and_unique_per_statement) {
    for (const StatementInfo& info : statement_catalogue()) {
        // Names are checked for form, and for uniqueness within one statement only; two statements
        // may share a slot name.
        std::set<std::u16string_view> seen;
        for (const Slot& slot : info.slots) {
            EXPECT_TRUE(well_formed_slot_name(slot.name)) << to_utf8(info.name) << ": " << to_utf8(slot.name);
            EXPECT_TRUE(seen.insert(slot.name).second) << to_utf8(info.name) << ": " << to_utf8(slot.name);
        }
    }
}

// Slot numbers in rules count from 1, hence the range check against the slot count and the index
// slot - 1 below.
TEST(Catalogue, compile_rules_name_variable_slots_within_the_statement) {
    // Two rules point at a slot that does not hold a variable name; the compiler keeps them as they are.
    const std::set<std::pair<std::u16string_view, int>> non_variable_targets = {
        {u"Run Program", 4}, {u"Get IIS Property", 1}};
    for (const StatementInfo& info : statement_catalogue()) {
        for (const VariableRule& rule : info.variables) {
            ASSERT_GE(rule.slot, 1) << to_utf8(info.name);
            ASSERT_LE(rule.slot, int(info.slots.size())) << to_utf8(info.name);
            // The two listed pairs are skipped before the kind check, so only they may point at a
            // slot of another kind.
            if (non_variable_targets.count({info.name, rule.slot})) continue;
            EXPECT_EQ(info.slots[rule.slot - 1].kind, SlotKind::Variable)
                << to_utf8(info.name) << " slot " << rule.slot;
        }
    }
}

// Each case lists a statement's generic rules in catalogue order. They are compared position by
// position, so the same rules in a different order fail.
TEST(Catalogue, generic_compile_rules) {
    struct Case { std::u16string_view name; std::vector<VariableRule> rules; };
    using enum VariableCheck;
    const Case cases[] = {
        {u"Read from Text File", {{2, RequireDeclare}, {3, Declare}}},
        {u"Compress 7Zip Archive", {{10, Declare}}},
        {u"Delete 7Zip Archive", {{4, Declare}}},
        {u"Evaluate XPath Query", {{3, RequireDeclare}}},
        {u"Find All Files", {{4, RequireDeclare}}},
        {u"Check Service", {{3, RequireDeclare}}},
        {u"Replace String", {{1, Defined}}},
        {u"Extract Path", {{1, Defined}}},
        {u"Remote Run Program", {{6, Declare}}},
        {u"Run Program As", {{8, Declare}}},
        {u"Apply Patch", {{1, Declare}}},
        {u"Localization Variable", {{1, RequireDeclare}}},
        {u"Get Component Space", {{2, RequireDeclare}}},
    };
    for (const Case& c : cases) {
        // Statements with generic rules must have no compile rule of their own, the counterpart of
        // the check in the next test.
        EXPECT_EQ(statement(c.name).rule, CompileRule::None) << to_utf8(c.name);
        const auto& rules = statement(c.name).variables;
        // A size mismatch ends the whole test here, before the indexed loop could read past the
        // shorter list.
        ASSERT_EQ(rules.size(), c.rules.size()) << to_utf8(c.name);
        for (size_t i = 0; i < rules.size(); ++i) {
            EXPECT_EQ(rules[i].slot, c.rules[i].slot) << to_utf8(c.name);
            EXPECT_EQ(rules[i].check, c.rules[i].check) << to_utf8(c.name);
        }
    }
}

TEST(Catalogue, statements_with_a_compile_rule_of_their_own_have_no_generic_one) {
    // A generic rule beside the statement's own would check the same slot twice, with a
    // different message or in a different order.
    struct Case { std::u16string_view name; CompileRule rule; };
    using enum CompileRule;
    const Case cases[] = {
        {u"If", Condition}, {u"Else If", Condition}, {u"While", Condition}, {u"Until", Condition},
        {u"Set Variable", Assignment}, {u"Mathematics", Arithmetic}, {u"Parse String", Split},
        {u"Read Registry", RegistryResult}, {u"Check Registry", RegistryResult}, {u"Evaluate Expression", Expression},
        {u"For Each", LoopVariable}, {u"Next", LoopVariableEnd}, {u"GoTo Label", LabelTarget},
        {u"Display Dialog", Dialog}, {u"System Restore", RestorePoint}, {u"Web Media Block", DownloadBlock},
        {u"Delete Files", DeleteModes}, {u"Install Files", InstallTarget},
    };
    // Each listed statement must carry exactly its named rule and no generic variable rules.
    for (const Case& c : cases) {
        EXPECT_EQ(statement(c.name).rule, c.rule) << to_utf8(c.name);
        EXPECT_TRUE(statement(c.name).variables.empty()) << to_utf8(c.name);
    }
    // Every catalogue entry with a rule is counted, and the count must equal the table's eighteen
    // cases. Together with the loop above, this means exactly these statements have a rule of
    // their own.
    size_t with_rule = 0;
    for (const StatementInfo& info : statement_catalogue()) with_rule += info.rule != None;
    EXPECT_EQ(with_rule, std::size(cases)) << "a statement gained a compile rule this table does not name";
}

// A count of zero means the statement has no slots, as for "Else" or "Hide Dialog".
TEST(Catalogue, slot_counts_follow_the_highest_parameter_read) {
    struct Case { std::u16string_view name; size_t slots; };
    const Case cases[] = {
        {u"If", 4}, {u"Set Variable", 2}, {u"For Each", 3}, {u"Display Dialog", 6},
        {u"Write Registry", 7}, {u"Install Files", 12}, {u"Create Shortcut", 9}, {u"Advertised Shortcut", 9},
        {u"Edit XML File", 10}, {u"Install Service", 15}, {u"Install ODBC Driver", 6},
        {u"Install Assembly", 3}, {u"Delete Files", 4}, {u"Compress 7Zip Archive", 10},
        {u"Run Program As", 10}, {u"Find All Computers", 6}, {u"System Restore", 7},
        {u"Get IIS Property", 6}, {u"Create IIS Site", 15}, {u"Create Virtual Folder", 18},
        {u"Schedule Task", 14}, {u"Create User", 9}, {u"Delete Files Recursive", 1},
        {u"Else", 0}, {u"Hide Dialog", 0}, {u"Remove Assemblies", 0}, {u"Transform Instance", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(statement(c.name).slots.size(), c.slots) << to_utf8(c.name);
}

// An empty list asserts that the statement has no translatable slot at all.
TEST(Catalogue, translatable_parameters) {
    // Parameter numbers (from 1) that are looked up in the translation tables.
    struct Case { std::u16string_view name; std::vector<int> parameters; };
    const Case cases[] = {
        {u"If", {1, 3}}, {u"While", {1, 3}}, {u"Set Variable", {2}}, {u"Localization Variable", {2}},
        {u"MessageBox", {1, 2}}, {u"MessageBalloon", {1, 2}}, {u"Define Component", {1, 3}},
        {u"Get Component State", {1}}, {u"Create Shortcut", {2, 4}}, {u"Create File Type", {1, 3}},
        {u"Install Service", {4, 5, 6, 9, 10}}, {u"Control Service", {1}}, {u"Create User", {2, 3, 9}},
        {u"Create Group", {2}}, {u"Schedule Task", {1}}, {u"System Restore", {4}},
        {u"Create Media Center", {5}}, {u"Create IIS Site", {1}}, {u"Create Virtual Folder", {1, 12, 13}},
        {u"Get IIS Site Index", {1}},
        {u"Evaluate Expression", {}}, {u"Display Dialog", {}}, {u"Write Registry", {}},
        {u"Save Feature Selections", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> found;
        const auto& slots = statement(c.name).slots;
        // Each 0-based slot index becomes a 1-based parameter number, so "Create Shortcut" with
        // translatable indexes 1 and 3 yields {2, 4}.
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].translatable) found.push_back(int(i) + 1);
        }
        EXPECT_EQ(found, c.parameters) << to_utf8(c.name);
    }
}

// translation_slot gives a parameter's position among the translatable ones, or 0 when that
// parameter is not translatable. For "If", whose translatable parameters are 1 and 3, parameter 3
// is the second and gives 2. Parameters 0 and 6 of "MessageBox" lie outside its translatable 1 and
// 2, so both give 0.
TEST(Catalogue, translation_slots_count_translatable_parameters_only) {
    // The service texts are its translatable slots 1 to 5, though they are parameters 4, 5, 6, 9 and 10.
    struct Case { std::u16string_view name; int parameter, slot; };
    const Case cases[] = {
        {u"Set Variable", 2, 1},     {u"Set Variable", 1, 0},     {u"If", 3, 2},
        {u"Define Component", 3, 2}, {u"Install Service", 9, 4}, {u"Install Service", 10, 5},
        {u"Install Service", 7, 0},  {u"MessageBox", 0, 0},       {u"MessageBox", 6, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translation_slot(statement(c.name), c.parameter), c.slot) << to_utf8(c.name) << " " << c.parameter;
}

// Exactly these sixteen statements are Pending in the change table; every other entry must be
// Skip.
TEST(Catalogue, change_table_entries) {
    const std::set<std::u16string_view> pending = {
        u"Delete Files", u"Copy/Move Local Files", u"Create Folder", u"Create Shortcut", u"Advertised Shortcut",
        u"Edit INI File", u"Install Assembly", u"Set Environment", u"Install Service", u"Install ODBC Driver",
        u"Create ODBC DSN", u"Control Service", u"Write Registry", u"Create File Type",
        u"Advertised File Type", u"Install Files"};
    for (const StatementInfo& info : statement_catalogue()) {
        auto expected = pending.count(info.name) ? ChangeEntry::Pending : ChangeEntry::Skip;
        EXPECT_EQ(info.change, expected) << to_utf8(info.name);
    }
}

// Only Pending statements may carry package properties or package texts. For each property, the
// named slot must exist, and no slot may be named twice.
TEST(Catalogue, package_properties_name_slots_of_recorded_statements) {
    for (const StatementInfo& info : statement_catalogue()) {
        if (info.change != ChangeEntry::Pending) {
            EXPECT_TRUE(info.package_properties.empty()) << to_utf8(info.name);
            EXPECT_EQ(info.package_texts, PackageTexts::None) << to_utf8(info.name);
        }
        std::set<std::u16string_view> named;
        for (const PackageProperty& property : info.package_properties) {
            // slot_number must resolve the property's slot name without throwing, which is how the
            // test shows that the slot exists.
            EXPECT_NO_THROW(slot_number(info.name, property.slot)) << to_utf8(info.name) << ": " << to_utf8(property.slot);
            EXPECT_TRUE(named.insert(property.slot).second) << to_utf8(info.name) << ": " << to_utf8(property.slot);
        }
        // The handed-on texts are read from these slots.
        if (info.package_texts == PackageTexts::Shortcut) {
            // Shortcut texts need both a "name" slot and a "description" slot.
            EXPECT_NO_THROW(slot_number(info.name, u"name")) << to_utf8(info.name);
            EXPECT_NO_THROW(slot_number(info.name, u"description")) << to_utf8(info.name);
        }
        if (info.package_texts == PackageTexts::FileType) {
            // File-type texts need "identifier" and "description" instead.
            EXPECT_NO_THROW(slot_number(info.name, u"identifier")) << to_utf8(info.name);
            EXPECT_NO_THROW(slot_number(info.name, u"description")) << to_utf8(info.name);
        }
    }
}

}  // namespace
}  // namespace kv::script
