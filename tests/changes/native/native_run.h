// Runs scripts with the native statements over an in-memory machine: the interpreter, the
// engine and a prompts double that answers from a list and remembers what it was asked.
#pragma once

#include "changes/native/native_engine.h"
#include "changes/native/native_statements.h"
#include "memory_machine.h"
#include "script/interpreter.h"
#include "script/recording_host.h"
#include "script/script_fixture.h"

#include <deque>

namespace kv::changes::native::testing {

// Answers each question from `answers` and each folder browse from `folders`, front first, and
// records every question as "caption: text" in `asked`. Once `answers` runs out every question
// gets Yes, and once `folders` runs out a browse returns nothing, as a cancelled dialog would.
class ScriptedPrompts : public NativePrompts {
public:
    PromptAnswer ask(PromptIcon, std::u16string_view caption, std::u16string_view text) override {
        asked.push_back(std::u16string(caption) + u": " + std::u16string(text));
        // This runs after the question is recorded and before the answer is taken, so a test can
        // change the machine between a failed call and its retry.
        if (on_ask) on_ask();
        if (answers.empty()) return PromptAnswer::Yes;
        PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::u16string> browse_for_folder(std::u16string_view) override {
        ++browses;
        // `browses` counts this call as well, so a cancelled browse still shows up in the count.
        if (folders.empty()) return std::nullopt;
        std::u16string folder = folders.front();
        folders.pop_front();
        return folder;
    }
    std::function<void()> on_ask;
    std::deque<PromptAnswer> answers;
    std::deque<std::u16string> folders;
    std::vector<std::u16string> asked;
    int browses = 0;
};

inline constexpr std::u16string_view k_cache_folder = u"C:\\Cache";
// The journal base that `NativeRun` gives the engine by default; the journal's files are named by
// adding suffixes to it, such as ".native.weight.log".
inline constexpr std::u16string_view k_log_prefix = u"C:\\Cache\\{REV}\\{PRODUCT}";

// One run of a script. Statements with file blocks name them through `headers`: pairs of
// (command header, statement index) as the payload carries them.
struct NativeRun {
    // `vars` is built over `store`, which is declared before it and so is constructed first.
    explicit NativeRun(MemoryMachine& machine, std::u16string log_prefix = std::u16string(k_log_prefix),
                       std::u16string media_path = {})
        : machine(machine), prefix(std::move(log_prefix)), media_path(std::move(media_path)), vars(store) {}

    // Each call rebuilds the payload and the statement handlers. The machine, the engine, the
    // prompts and the variable store carry over, so a second call on the same run continues the
    // same product.
    script::RunResult run(const script::testing::ScriptFixture& script, script::Lines command_headers = {},
                          script::Lines header_files = {}, bool silent = false) {
        payload = script.round_trip();
        payload.command_headers = std::move(command_headers);
        payload.header_files = std::move(header_files);
        vars.set_silent(silent);
        script::StatementHandlers handlers;
        add_native_statements(handlers, services);
        script::EngineFacts facts;
        facts.engine_folder = u"C:\\setup\\";
        facts.silent = silent;
        script::InterpreterServices interpreter_services{host, handlers, nullptr, nullptr, facts, {}, {}};
        // Hands each new value of the logging variable to the engine, which decides what the
        // variable ends up holding.
        interpreter_services.follow_logging = [this](const std::u16string& value) { return engine.follow_logging_variable(value); };
        script::Interpreter interpreter(payload, vars, interpreter_services);
        return interpreter.run();
    }
    std::u16string get(std::u16string_view name) const { return store.get(name); }

    MemoryMachine& machine;
    std::u16string prefix;
    std::u16string media_path;  // "/p="
    ScriptedPrompts prompts;
    // This is built by a lambda that runs at once and reads `machine`, `prompts` and `media_path`,
    // which are all declared above it. The prefix lambda captures `this`, so each call returns the
    // prefix as it stands then.
    NativeEngine engine{[this] {
        NativeEngineSetup setup{machine, prompts, [this](const script::Variables&) { return prefix; }};
        setup.media_path = media_path;
        return setup;
    }()};
    std::u16string bitness = u"Win32";
    PackageActivation package;
    // Declared after the engine, `bitness` and `package`, so all three exist when the services are
    // built from them.
    NativeStatementServices services{engine, bitness, package};
    script::Payload payload;
    script::TVariableManager store;
    script::Variables vars;
    script::testing::RecordingHost host;
};

}  // namespace kv::changes::native::testing
