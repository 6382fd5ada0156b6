// The sample project is the first thing an author reads: it must build and pass its own checks.
#include "base/text.h"
#include "builder/build_command.h"
#include "builder/builder_fixture.h"
#include "builder/script_checks.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "statements/string_statements.h"
#include "statements/strings.h"

#include <gtest/gtest.h>

namespace kv::builder {
namespace {

// Hello converts no paths; any use of this would be a change to the sample worth noticing.
class NoPaths : public statements::PathSystem {
public:
    // Every override returns an empty or false result, so a sample step that did reach path
    // handling would give empty text and show up as a mismatch among the variables checked below.
    std::u16string expand_environment(std::u16string_view) const override { return {}; }
    std::u16string absolute_path(std::u16string_view) const override { return {}; }
    bool exists(std::u16string_view) const override { return false; }
    std::u16string path_form(std::u16string_view, statements::PathForm) const override { return {}; }
};

TEST(Hello, runs_to_exit_code_0_with_every_check_passed) {
    // The sample is found under KV_SOURCE_DIR, or under the current folder when that variable is
    // unset, so the test must run from the source tree or with the variable set.
    LoadedProject loaded = load_project(testing::source_dir() / "examples/hello");
    AssembledScript script = assemble(loaded.project, loaded.sources);
    check_compiles(script);

    script::TVariableManager store;
    script::Variables variables(store);
    // The payload's compiler variables go into the store before the run, so the script can read
    // them from its first statement.
    variables.set_compiler_variables(script.payload.compiler_variables);
    statements::PortableCaseMapping case_mapping;
    NoPaths paths;
    script::StatementHandlers handlers;
    // Only the string statements are registered here, backed by the portable case mapping and the
    // path stub above.
    statements::add_string_statements(handlers, {case_mapping, paths});
    script::testing::RecordingHost host;
    script::EngineFacts engine;
    engine.engine_file = u"C:\\media\\hello.exe";
    engine.engine_folder = u"C:\\media\\";
    engine.temp_folder = u"C:\\temp\\";
    // Fixed folder paths and silent mode keep the run the same on any machine, and the recording
    // host gathers errors into host.errors for the check below.
    engine.silent = true;
    script::Interpreter interpreter(script.payload, variables, {.host = host, .handlers = handlers, .engine = engine});
    script::RunResult result = interpreter.run();

    EXPECT_EQ(result.end, script::RunEnd::Finished);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(to_utf8(store.get(u"FAILED")), "0");
    EXPECT_EQ(to_utf8(store.get(u"SUM")), "10");
    EXPECT_EQ(to_utf8(store.get(u"PRODUCT")), "120");
    EXPECT_EQ(to_utf8(store.get(u"VALUE")), "light blue");
    EXPECT_EQ(to_utf8(store.get(u"FILE")), "readme.txt");
    // Only the first 15 characters are compared, so whatever the greeting holds after its first
    // line break does not affect the test.
    EXPECT_EQ(to_utf8(store.get(u"GREETING")).substr(0, 15), "Hello, World!\r\n");  // "|" lines are line breaks
}

}  // namespace
}  // namespace kv::builder
