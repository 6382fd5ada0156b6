// The component store: the named components of a setup (shown to the user as features) with
// their selection, description, size and the marks that hide, fix or delete them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::changes {

using Lines = std::vector<std::u16string>;

// Holds everything the author did not assign to a component; never shown in a dialog.
inline constexpr std::u16string_view k_predefined_component = u"ZELK-PREDEF-COMPONENT";

class TComponentStore {
public:
    // Empties the store, takes the sizes from the payload's name/size pairs and defines the
    // predefined component: the state before the first statement and after a script restart.
    void start_fresh(const Lines& payload_sizes);
    void clear();
    // Appends name/size pairs as they stand; an unpaired last entry is dropped, since the
    // lookup reads the list as pairs.
    void append_sizes(const Lines& pairs);

    void DefineComponent(std::u16string_view name, std::u16string_view description, bool selected);
    void SetComponentState(std::u16string_view name, bool selected);
    bool GetComponentState(std::u16string_view name) const;
    int64_t GetComponentSize(std::u16string_view name) const;
    // Selected, undeleted components less the installed baseline; negative when the user
    // deselected installed features.
    int64_t GetRequiredSpace() const;
    std::u16string GetComponentDescription(std::u16string_view name) const;

    // Replaces the size of a defined component, or appends its pair; undefined names are ignored.
    void set_component_size(std::u16string_view name, int64_t size);
    void append_size(std::u16string_view name, int64_t size);
    // "Set Component Choice", "Set Component Visibility" and "Delete Component".
    void set_choice_allowed(std::u16string_view name, bool allowed);
    void set_visible(std::u16string_view name, bool visible);
    void delete_component(std::u16string_view name);

    std::optional<size_t> index_of(std::u16string_view name) const;
    bool exists(std::u16string_view name) const { return index_of(name).has_value(); }
    bool is_deleted(std::u16string_view name) const;
    bool is_hidden(std::u16string_view name) const;
    bool is_fixed(std::u16string_view name) const;
    // True when the name or one of its ancestor paths is in the list.
    bool is_hidden_with_ancestors(std::u16string_view name) const;
    bool is_fixed_with_ancestors(std::u16string_view name) const;

    // Index-based access for the dialogs, which address components by position.
    size_t component_count() const { return m_names.size(); }
    const std::u16string& name_at(size_t index) const { return m_names[index]; }
    bool state_at(size_t index) const;
    void set_state_at(size_t index, bool selected);
    // The first of several entries that compare equal owns the name.
    bool is_first_occurrence(size_t index) const;

    int64_t installed_baseline() const { return m_installed_baseline; }
    void set_installed_baseline(int64_t bytes) { m_installed_baseline = bytes; }

    const Lines& names() const { return m_names; }
    const Lines& states() const { return m_states; }
    const Lines& descriptions() const { return m_descriptions; }
    const Lines& sizes() const { return m_sizes; }
    const Lines& deleted() const { return m_deleted; }
    const Lines& hidden() const { return m_hidden; }
    const Lines& fixed() const { return m_fixed; }

    // The state file's loads work on the lists as a whole.
    enum class Mark { Deleted, Hidden, Fixed };
    void append_components(const Lines& names, const Lines& states);
    void append_marked(Mark mark, const Lines& names);
    void replace_marked(Mark mark, Lines names);
    // Every component named in `names` takes the state at the same position.
    void take_states(const Lines& names, const Lines& states);

private:
    // Position of the name entry of the first pair whose name matches.
    std::optional<size_t> size_entry(std::u16string_view name) const;
    void set_description_at(size_t index, std::u16string_view description);
    Lines& marked(Mark mark);

    Lines m_names;
    Lines m_states;
    Lines m_descriptions;
    Lines m_sizes;  // name, size, name, size ...
    Lines m_deleted;
    Lines m_hidden;
    Lines m_fixed;
    int64_t m_installed_baseline = 0;
};

// The name less its last backslash-separated part; empty for a top-level name.
std::u16string_view parent_path(std::u16string_view name);

}  // namespace kv::changes
