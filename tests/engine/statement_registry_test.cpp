/*
 * Checks that the statements the engine registers handlers for are exactly those the catalogue
 * marks as carried by a handler, and that the catalogue gives the interpreter just the statements
 * with a flow of their own. `Registrations` wires `add_engine_statements` and `add_run_statements`
 * to services that are only constructed, never called. `mismatches` then compares the indices in
 * `StatementHandlers::registered()` with each catalogue entry's `carrier`, reporting both
 * directions.
 */
#include "engine/statement_registry.h"

#include "base/text.h"
#include "changes/component_store.h"
#include "changes/lifecycle_fakes.h"
#include "changes/native/native_run.h"
#include "script/catalogue.h"
#include "statements/described_machine.h"
#include "statements/fake_query_system.h"
#include "statements/memory_file_system.h"
#include "statements/recording_runner.h"
#include "wizard/fake_dialogs.h"
#include "wizard/recording_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::engine {
namespace {

// Registration only: nothing here is called.
class NoPaths : public statements::PathSystem {
public:
    // Every method returns an empty or false answer; registration only needs an object to refer
    // to.
    std::u16string expand_environment(std::u16string_view) const override { return {}; }
    std::u16string absolute_path(std::u16string_view) const override { return {}; }
    bool exists(std::u16string_view) const override { return false; }
    std::u16string path_form(std::u16string_view, statements::PathForm) const override { return {}; }
};

// The same for the cache's machine, so no test touches the disk or the registry.
class NoMachine : public CacheSystem {
public:
    bool exists(std::u16string_view) override { return false; }
    std::optional<std::string> read(std::u16string_view) override { return std::nullopt; }
    void write(std::u16string_view, std::string_view) override {}
    void replace(std::u16string_view, std::u16string_view) override {}
    Lines list_folder(std::u16string_view) override { return {}; }
    std::optional<std::u16string> read_registry(Hive, std::u16string_view, std::u16string_view) override { return std::nullopt; }
    bool folder_exists(std::u16string_view) override { return false; }
    bool create_folder(std::u16string_view) override { return false; }
    bool remove_empty_folder(std::u16string_view) override { return false; }
    Lines list_subfolders(std::u16string_view) override { return {}; }
    void delete_folder_tree(std::u16string_view, int) override {}
    std::u16string shell_folder(ShellFolder) override { return {}; }
    void mark_cache_folder(std::u16string_view, bool) override {}
    std::u16string new_guid() override { return {}; }
};

// Everything the engine registers, with services that are never used.
struct Registrations {
    // Members are built in declaration order, and later ones take earlier ones, such as
    // `dialog_platform` taking `world` and `components` taking `store`, `machine` and `bitness`.
    // Reordering them would hand over objects not yet built.
    statements::PortableCaseMapping case_mapping;
    NoPaths paths;
    wizard::testing::FakeWorld world;
    wizard::testing::FakeDialogPlatform dialog_platform{world};
    wizard::DialogLayer dialogs{dialog_platform};
    changes::TComponentStore store;
    NoMachine machine;
    NoInstallerProducts installer;
    std::u16string bitness = u"Win32";
    // The callback discards whatever it is given.
    changes::ComponentServices components{store, machine, bitness, [](const std::u16string&) {}};
    EngineCache cache{CacheRun{}, machine, installer, components};
    changes::native::testing::MemoryMachine native_machine;
    changes::native::testing::ScriptedPrompts prompts;
    // The native engine's variable callback always returns an empty string.
    changes::native::NativeEngine native_engine{{native_machine, prompts, [](const script::Variables&) { return std::u16string(); }}};
    changes::PackageActivation package;
    changes::native::NativeStatementServices native{native_engine, bitness, package};
    statements::testing::MemoryFileSystem files;
    statements::testing::FakeQuerySystem queries;
    statements::testing::DescribedMachine facts;
    statements::testing::RecordingRunner runner;
    statements::ImmediateServices immediate{files, queries, facts, runner, bitness, u"C:\\setup\\setup.exe"};
    wizard::testing::RecordingSurface surface;
    wizard::TrayState tray;
    changes::testing::FakeMachine lifecycle_machine;
    changes::testing::RecordingNative native_changes;
    changes::ApplyChanges apply{{lifecycle_machine, cache, native_changes, components, {}}};
    script::StatementHandlers handlers;

    // Both sets go into the one `handlers`, so the cross-check sees every registration the engine
    // makes.
    Registrations() {
        // The third service slot is left null here.
        add_engine_statements(handlers, {{case_mapping, paths}, dialogs, nullptr, &immediate, &surface, &tray});
        add_run_statements(handlers, {components, &cache, &native, &apply});
    }
};

// The statements whose catalogue entry and registrations disagree, each with the reason.
std::vector<std::string> mismatches(const script::StatementHandlers& handlers) {
    const auto& catalogue = script::statement_catalogue();
    // Indexed like the catalogue. Every index returned by `registered()` must be below
    // `catalogue.size()`.
    std::vector<bool> registered(catalogue.size());
    for (size_t index : handlers.registered()) registered[index] = true;
    std::vector<std::string> found;
    for (size_t i = 0; i < catalogue.size(); ++i) {
        // Checked both ways: a handler the catalogue does not expect, and a Handler entry that has
        // none.
        bool claims_handler = catalogue[i].carrier == script::Carrier::Handler;
        if (registered[i] && !claims_handler) found.push_back(to_utf8(catalogue[i].name) + ": registered, yet not marked Handler");
        if (!registered[i] && claims_handler) found.push_back(to_utf8(catalogue[i].name) + ": marked Handler, yet nothing registered");
    }
    // Empty when the two agree, which is the form the first test expects.
    return found;
}

TEST(StatementRegistry, registrations_agree_with_the_catalogue) {
    Registrations all;
    EXPECT_EQ(mismatches(all.handlers), std::vector<std::string>{});
}

TEST(StatementRegistry, the_cross_check_catches_both_directions) {
    Registrations all;
    // Added on top of the full set, so it is the only extra.
    all.handlers.add(u"Create User", [](script::StatementContext&) {});
    script::StatementHandlers partial;
    // A set holding only `Mathematics` leaves many Handler entries unregistered; the test looks
    // for just one of them.
    partial.add(u"Mathematics", [](script::StatementContext&) {});
    auto extra = mismatches(all.handlers);
    auto missing = mismatches(partial);
    EXPECT_EQ(extra, std::vector<std::string>{"Create User: registered, yet not marked Handler"});
    EXPECT_NE(std::find(missing.begin(), missing.end(), "Parse String: marked Handler, yet nothing registered"),
              missing.end());
}

TEST(StatementRegistry, a_name_the_catalogue_lacks_cannot_be_registered) {
    script::StatementHandlers handlers;
    // Differs from "Set Variable" only in case, and is still rejected with
    // `std::invalid_argument`.
    EXPECT_THROW(handlers.add(u"Set variable", [](script::StatementContext&) {}), std::invalid_argument);
    EXPECT_THROW(handlers.add(u"Code Folding Region", [](script::StatementContext&) {}), std::invalid_argument);
}

TEST(StatementRegistry, the_interpreter_carries_exactly_the_statements_with_a_flow_of_its_own) {
    // Applies to every catalogue entry: an entry is carried by the interpreter exactly when
    // `own_flow` holds, and in no other case.
    for (const script::StatementInfo& info : script::statement_catalogue()) {
        // A dialog is where wizard-loop navigation stops; its handler shows it.
        bool own_flow = info.flow != script::Flow::None && info.flow != script::Flow::Dialog;
        EXPECT_EQ(info.carrier == script::Carrier::Interpreter, own_flow) << to_utf8(info.name);
    }
}

}  // namespace
}  // namespace kv::engine
