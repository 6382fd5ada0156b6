/*
 * Tests space formatting and the component store: which unit FormatSpace picks and which words it
 * uses, how definition, redefinition and deletion treat states, sizes, descriptions and the fixed,
 * hidden and deleted marks, and how required, free and remaining space are computed. Most tests
 * start from packaged_store, a store filled the way the engine fills it at start, and FixedDisk
 * stands in for the disk by reporting free space for known paths only.
 */
#include "changes/component_store.h"
#include "changes/space.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::changes {
namespace {

// Converts to UTF-8 so that failed comparisons print readable text.
std::string utf8(std::u16string_view text) { return to_utf8(text); }

// Counts below 1,048,576 print as bytes; from there the count is divided by 1,024 and shown in KB,
// and from 1,073,741,824 by 1,048,576 and shown in MB, with the remainder dropped: 1,073,741,823 /
// 1,024 is just under 1,048,576 and prints as 1,048,575 KB.
TEST(FormatSpace, units_switch_at_one_mebibyte_and_one_gibibyte) {
    struct Case { int64_t bytes; std::u16string_view expected; };
    constexpr Case cases[] = {
        {0, u"0 bytes"},
        {999, u"999 bytes"},
        {1'000, u"1,000 bytes"},
        {1'048'575, u"1,048,575 bytes"},
        {1'048'576, u"1,024 KB"},
        {1'073'741'823, u"1,048,575 KB"},
        {1'073'741'824, u"1,024 MB"},
        {-5, u"-5 bytes"},
        {-1'048'576, u"-1,048,576 bytes"},  // negative counts never change unit
        {-123'456'789'012, u"-123,456,789,012 bytes"},
        {INT64_MAX, u"8,796,093,022,207 MB"},
        {INT64_MIN, u"-9,223,372,036,854,775,808 bytes"},
    };
    for (auto const& c : cases) EXPECT_EQ(utf8(FormatSpace(c.bytes)), utf8(c.expected)) << c.bytes;
}

TEST(FormatSpace, unit_words_come_from_the_language) {
    // The three words are given in the order bytes, KB, MB; here the bytes word replaces the
    // default one.
    SpaceUnits german{u"Byte", u"KB", u"MB"};
    EXPECT_EQ(utf8(FormatSpace(12, german)), "12 Byte");
}

// A store as the engine starts it: sizes in upper case from the payload.
TComponentStore packaged_store() {
    TComponentStore store;
    // The list holds name and size pairs, with a nested path as one of the names.
    store.start_fresh({u"APP", u"1000", u"APP\\HELP", u"200", u"DOCS", u"30"});
    return store;
}

TEST(ComponentStore, start_fresh_defines_the_predefined_component_selected) {
    TComponentStore store = packaged_store();
    // The payload pairs define no components, so the predefined component is the only one.
    ASSERT_EQ(store.component_count(), 1u);
    EXPECT_EQ(utf8(store.name_at(0)), "ZELK-PREDEF-COMPONENT");
    EXPECT_TRUE(store.GetComponentState(k_predefined_component));
    EXPECT_EQ(store.GetComponentSize(u"app"), 1000);  // payload sizes survive and match without regard to case
}

TEST(ComponentStore, redefinition_keeps_a_state_already_set_and_undeletes) {
    TComponentStore store = packaged_store();
    store.DefineComponent(u"App", u"first", false);
    // A second definition that differs only in case reaches the same component: its state stays
    // FALSE while the description is replaced.
    store.DefineComponent(u"APP", u"second", true);  // same component: the state stays
    EXPECT_FALSE(store.GetComponentState(u"App"));
    EXPECT_EQ(utf8(store.GetComponentDescription(u"app")), "second");

    store.SetComponentState(u"App", true);
    store.delete_component(u"App");
    // Deleting keeps the stored state but makes the component read as absent.
    EXPECT_FALSE(store.GetComponentState(u"App")) << "a deleted component counts as absent";
    store.DefineComponent(u"App", u"", false);
    EXPECT_TRUE(store.GetComponentState(u"App")) << "defined again, it keeps its state";
    // Defining the component again removes the deletion, keeps the TRUE state and adds no second
    // entry, so the count is two, the predefined component and App.
    EXPECT_EQ(store.component_count(), 2u);
}

// New names get a "0" pair appended once, in the order they are first defined and with the
// spelling first used; App already has a payload pair, so it adds nothing.
TEST(ComponentStore, new_components_get_a_zero_size_entry_once) {
    TComponentStore store = packaged_store();
    store.DefineComponent(u"Tools", u"", true);
    store.DefineComponent(u"App", u"", true);
    store.DefineComponent(u"Tools", u"", true);
    Lines expected = {u"APP", u"1000", u"APP\\HELP", u"200", u"DOCS", u"30",
                      u"ZELK-PREDEF-COMPONENT", u"0", u"Tools", u"0"};
    EXPECT_EQ(store.sizes(), expected);
}

// Descriptions are stored by component index, so setting C's description fills the slots before it
// with empty strings.
TEST(ComponentStore, descriptions_are_padded_to_the_component_index) {
    TComponentStore store;
    store.append_components({u"A", u"B", u"C"}, {u"", u"", u""});
    store.DefineComponent(u"C", u"third", true);
    EXPECT_EQ(store.descriptions(), (Lines{u"", u"", u"third"}));
    EXPECT_EQ(utf8(store.GetComponentDescription(u"B")), "");
    // An unknown name gives an empty description rather than an error.
    EXPECT_EQ(utf8(store.GetComponentDescription(u"nothing")), "");
}

// Each setter ignores a name that was never defined, so none of them adds an entry or a mark.
TEST(ComponentStore, state_changes_on_undefined_names_do_nothing) {
    TComponentStore store = packaged_store();
    store.SetComponentState(u"Ghost", true);
    store.set_component_size(u"Ghost", 5);
    store.set_choice_allowed(u"Ghost", false);
    store.set_visible(u"Ghost", false);
    store.delete_component(u"Ghost");
    EXPECT_FALSE(store.exists(u"Ghost"));
    EXPECT_EQ(store.GetComponentSize(u"Ghost"), 0);
    EXPECT_TRUE(store.fixed().empty());
    EXPECT_TRUE(store.hidden().empty());
    EXPECT_TRUE(store.deleted().empty());
}

// The size list is read in pairs and only the first item of each pair is taken as a name, so the
// "200" stored as a size is never matched as a component name.
TEST(ComponentStore, size_lookup_reads_names_only) {
    // A component called "200" must not take the entry after another component's size.
    TComponentStore store = packaged_store();
    store.DefineComponent(u"200", u"", true);
    store.set_component_size(u"200", 7);
    EXPECT_EQ(store.GetComponentSize(u"APP\\HELP"), 200);
    EXPECT_EQ(store.GetComponentSize(u"DOCS"), 30);
    EXPECT_EQ(store.GetComponentSize(u"200"), 7);
}

TEST(ComponentStore, set_size_replaces_the_first_pair_or_appends_one) {
    TComponentStore store;
    // The trailing unpaired item is not kept; the two A pairs both stay.
    store.append_sizes({u"A", u"1", u"A", u"2", u"lonely"});  // an unpaired tail is dropped
    store.append_components({u"A", u"B"}, {u"TRUE", u"TRUE"});
    store.set_component_size(u"a", 10);
    store.set_component_size(u"B", -3);
    // Only the first A pair is replaced, since "a" matches A without regard to case; B has no
    // pair, so one is appended, and a negative size is stored as given.
    EXPECT_EQ(store.sizes(), (Lines{u"A", u"10", u"A", u"2", u"B", u"-3"}));
}

// Repeated marks under any spelling leave a single entry, and clearing a mark works whatever
// spelling is used.
TEST(ComponentStore, markers_hold_each_existing_name_once) {
    TComponentStore store = packaged_store();
    store.DefineComponent(u"App", u"", true);
    store.set_choice_allowed(u"App", false);
    store.set_choice_allowed(u"APP", false);
    store.set_visible(u"App", false);
    store.set_visible(u"app", false);
    store.delete_component(u"App");
    store.delete_component(u"App");
    EXPECT_EQ(store.fixed().size(), 1u);
    EXPECT_EQ(store.hidden().size(), 1u);
    EXPECT_EQ(store.deleted().size(), 1u);
    store.set_choice_allowed(u"aPP", true);
    store.set_visible(u"APP", true);
    EXPECT_TRUE(store.fixed().empty());
    EXPECT_TRUE(store.hidden().empty());
}

// A mark on a component also applies to the components below it along backslash-separated paths,
// but never to its parent, and Apps is not below App because the path must continue after a
// backslash.
TEST(ComponentStore, ancestor_paths_count_for_hidden_and_fixed) {
    TComponentStore store;
    store.append_components({u"App", u"App\\Help", u"App\\Help\\Pdf", u"Apps"}, {u"", u"", u"", u""});
    store.set_visible(u"App\\Help", false);
    store.set_choice_allowed(u"App", false);
    EXPECT_TRUE(store.is_hidden_with_ancestors(u"App\\Help\\Pdf"));
    EXPECT_FALSE(store.is_hidden_with_ancestors(u"App"));
    EXPECT_TRUE(store.is_fixed_with_ancestors(u"APP\\HELP"));
    EXPECT_FALSE(store.is_fixed_with_ancestors(u"Apps"));
}

// App at 1,000 plus App\Help at 200 gives 1,200; Docs is defined unselected, so its 30 is
// excluded, and the predefined component adds 0.
TEST(ComponentStore, required_space_counts_selected_components_less_the_baseline) {
    TComponentStore store = packaged_store();
    store.DefineComponent(u"App", u"", true);
    store.DefineComponent(u"App\\Help", u"", true);
    store.DefineComponent(u"Docs", u"", false);
    EXPECT_EQ(store.GetRequiredSpace(), 1200);
    store.delete_component(u"App\\Help");
    // A deleted component no longer counts, leaving App's 1,000.
    EXPECT_EQ(store.GetRequiredSpace(), 1000);

    // Maintenance: the installed product had App and Help; the user drops App.
    store.set_installed_baseline(1200);
    store.SetComponentState(u"App", false);
    // With App unselected and App\Help deleted nothing is selected, so the result is 0 minus the
    // 1,200 baseline, which is -1,200.
    EXPECT_EQ(store.GetRequiredSpace(), -1200);
}

// A and a are the same component, so its 5 bytes are counted once rather than twice.
TEST(ComponentStore, a_name_listed_twice_is_counted_once) {
    TComponentStore store;
    store.append_sizes({u"A", u"5"});
    store.append_components({u"A", u"a"}, {u"TRUE", u"TRUE"});
    EXPECT_EQ(store.GetRequiredSpace(), 5);
}

// Reports free space only for paths stored in m_free, matched by exact string, and no value for
// any other path.
class FixedDisk : public DiskSpace {
public:
    std::optional<int64_t> free_bytes(std::u16string_view path) const override {
        auto it = m_free.find(std::u16string(path));
        if (it == m_free.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::u16string, int64_t> m_free{{u"C:\\App\\", 5000}};
};

TEST(ComponentStore, free_and_remaining_space_on_the_target_drive) {
    script::TVariableManager variables_store;
    script::Variables vars(variables_store);
    FixedDisk disk;
    TComponentStore store = packaged_store();
    store.DefineComponent(u"App", u"", true);

    // Each of the first three cases gives -1: no TARGETDIR, an empty one, or a folder the disk
    // cannot report on.
    EXPECT_EQ(GetFreeSpace(vars, disk), -1) << "no TARGETDIR";
    vars.set(u"TARGETDIR", u"", u"Test");
    EXPECT_EQ(GetFreeSpace(vars, disk), -1) << "empty TARGETDIR";
    vars.set(u"TARGETDIR", u"Q:\\Nowhere\\", u"Test");
    EXPECT_EQ(GetFreeSpace(vars, disk), -1) << "a drive that cannot be asked";
    vars.set(u"TARGETDIR", u"C:\\App\\", u"Test");
    EXPECT_EQ(GetFreeSpace(vars, disk), 5000);
    // 5,000 free minus the 1,000 that selected App needs leaves 4,000.
    EXPECT_EQ(GetRemainingSpace(store, vars, disk), 4000);
}

}  // namespace
}  // namespace kv::changes
