/*
 * Registers the ten component script statements and carries out their work on a component store
 * and on feature-selection state files. Each handler reads its arguments by position: argument 1
 * is usually a translated component name, and argument 2 is either a flag or a result variable.
 * The store handlers capture only the store. The save and load handlers capture the whole services
 * bundle, build a ComponentStateContext from the store, the variables, the persisted variable list
 * and the bitness mode, and run the file operation inside a RedirectionScope. Loading then passes
 * each persisted name the file added to remember_variable.
 */
#include "changes/component_statements.h"

#include "base/errors.h"
#include "base/numbers.h"
#include "base/text.h"
#include "script/interpreter.h"

namespace kv::changes {

namespace {

using script::StatementContext;

// False when the interpreter has no translator, so untranslated runs skip the size carry-over in
// define_component.
bool language_selected(StatementContext& s) {
    const script::Translator* translator = s.interpreter().translator();
    return translator && translator->language_selected();
}

// A 32-bit engine writing for a 64-bit product must reach the real system folders.
class RedirectionScope {
public:
    // Redirection is turned off for every mode except exactly "Win32".
    RedirectionScope(StateFileSystem& files, std::u16string_view bitness_mode) : m_files(files) {
        m_switched = bitness_mode != u"Win32";
        if (m_switched) m_files.set_redirection(Redirection::Off);
    }
    // Restores only what the constructor changed, and runs even when the scoped call throws, so
    // redirection is never left off.
    ~RedirectionScope() {
        if (m_switched) m_files.set_redirection(Redirection::Follow);
    }
    // Copying is refused, because a copy would restore redirection a second time in its own
    // destructor.
    RedirectionScope(const RedirectionScope&) = delete;
    RedirectionScope& operator=(const RedirectionScope&) = delete;

private:
    StateFileSystem& m_files;
    bool m_switched = false;
};

// Argument 1 is the name, 2 the selected flag and 3 the description. Without a translation, a
// translated name would get a zero-size pair from DefineComponent. For example, "Help" of size 500
// translated to "Hilfe" first gets the pair ("Hilfe", "500"). DefineComponent then finds that pair
// and adds no zero pair.
void define_component(StatementContext& s, TComponentStore& store) {
    std::u16string name = s.translated_text(1);
    if (language_selected(s)) {
        // The translated component inherits the size the build gave the original name.
        std::u16string untranslated = s.text(1);
        int64_t size = store.GetComponentSize(untranslated);
        // A size of 0 also covers an unknown original name. Names equal but for case already share
        // a pair, because size lookup ignores case.
        if (size != 0 && !equals_ignore_case(name, untranslated)) store.append_size(name, size);
    }
    store.DefineComponent(name, s.translated_text(3), is_true(s.text(2)));
}

void get_component_space(StatementContext& s, TComponentStore& store) {
    std::u16string name = s.translated_text(1);
    // An empty name asks for the whole required space, which can be negative once installed
    // features are deselected.
    int64_t bytes = name.empty() ? store.GetRequiredSpace() : store.GetComponentSize(name);
    s.set_result(s.variable(2), to_text(bytes));
}

void set_component_space(StatementContext& s, TComponentStore& store) {
    std::u16string name = s.translated_text(1);
    // Size text that does not parse leaves the store unchanged, and set_component_size ignores
    // undefined names.
    if (auto size = parse_int64(s.text(2))) store.set_component_size(name, *size);
}

void save_feature_selections(StatementContext& s, ComponentServices& services) {
    Lines persisted = s.interpreter().persisted_variables();
    ComponentStateContext context{services.store, s.variables(), persisted, services.bitness_mode};
    // Declared after the context and destroyed at the function's end, so redirection is off for
    // the whole save.
    RedirectionScope redirection(services.files, services.bitness_mode);
    SaveComponentStates(s.path(1), SaveMode::Full, context, services.files);
}

void load_feature_selections(StatementContext& s, ComponentServices& services) {
    std::u16string path = s.path(1);
    Lines persisted = s.interpreter().persisted_variables();
    // The count before loading marks where names appended by LoadComponentStates begin. Only those
    // names are passed on below.
    size_t known = persisted.size();
    ComponentStateContext context{services.store, s.variables(), persisted, services.bitness_mode};
    StateFileResult result;
    {
        RedirectionScope redirection(services.files, services.bitness_mode);
        if (!services.files.exists(path)) return;
        result = LoadComponentStates(path, LoadMode::Merge, context, services.files);
    }
    // Only a Damaged outcome is reported, with the loader's message; every other outcome is
    // accepted.
    if (result.outcome == Outcome::Damaged) throw ScriptError(result.error);
    if (services.remember_variable)
        for (size_t i = known; i < persisted.size(); ++i) services.remember_variable(persisted[i]);
}

}  // namespace

void add_component_statements(script::StatementHandlers& handlers, ComponentServices& services) {
    TComponentStore& store = services.store;
    handlers.add(u"Define Component", [&store](StatementContext& s) { define_component(s, store); });
    // Deletion is only a mark, so the component stays listed and a later Define Component lifts
    // the mark.
    handlers.add(u"Delete Component", [&store](StatementContext& s) { store.delete_component(s.translated_text(1)); });
    handlers.add(u"Get Component State", [&store](StatementContext& s) {
        s.set_result(s.variable(2), bool_text(store.GetComponentState(s.translated_text(1))));
    });
    handlers.add(u"Get Component Space", [&store](StatementContext& s) { get_component_space(s, store); });
    handlers.add(u"Set Component State", [&store](StatementContext& s) {
        store.SetComponentState(s.translated_text(1), is_true(s.text(2)));
    });
    handlers.add(u"Set Component Space", [&store](StatementContext& s) { set_component_space(s, store); });
    handlers.add(u"Set Component Choice", [&store](StatementContext& s) {
        store.set_choice_allowed(s.translated_text(1), is_true(s.text(2)));
    });
    handlers.add(u"Set Component Visibility", [&store](StatementContext& s) {
        store.set_visible(s.translated_text(1), is_true(s.text(2)));
    });
    handlers.add(u"Save Feature Selections", [&services](StatementContext& s) { save_feature_selections(s, services); });
    handlers.add(u"Load Feature Selections", [&services](StatementContext& s) { load_feature_selections(s, services); });
}

}  // namespace kv::changes
