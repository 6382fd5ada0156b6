// Interpreter throughput: statements per second of the main loop on a 100,000-statement script,
// and the cost of one expansion with 50 references. Each figure is printed beside a plain
// std::unordered_map baseline measured in the same run.
#include "script/interpreter.h"

#include "base/numbers.h"

#include "../../tests/script/recording_host.h"
#include "../../tests/script/script_fixture.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>

namespace {

using namespace kv::script;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this (single-threaded) process: on a loaded machine it leaves out the time
// spent waiting for a core, which wall-clock time does not.
double cpu_seconds_since(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

// Blocks of 10 statements: assignments, a condition with both branches, a short loop.
testing::ScriptFixture big_script(size_t statements) {
    testing::ScriptFixture f;
    f.add(u"Set Variable", {u"I", u"0"});
    f.add(u"Set Variable", {u"TEXT", u"x"});
    for (size_t count = 2; count + 10 <= statements; count += 10) {
        f.add(u"Set Variable", {u"A", u"$TEXT$-$I$"});
        f.add(u"If", {u"A", u"3", u"-"});
        f.add(u"Set Variable", {u"B", u"yes"});
        f.add(u"Else");
        f.add(u"Set Variable", {u"B", u"no"});
        f.add(u"End");
        f.add(u"Repeat");
        f.add(u"Set Variable", {u"C", u"$B$"});
        f.add(u"Until", {u"C", u"0", u"yes"});
        f.add(u"Comment");
    }
    return f;
}

// The recording host's clock moves 50 ms at every reading; this one keeps real milliseconds,
// as the engine's does.
class QuietHost : public testing::RecordingHost {
public:
    void trace(std::u16string_view) override {}
    uint64_t tick_count() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }
};

}  // namespace

int main() {
    const size_t k_statements = 100000;
    Payload payload = big_script(k_statements).payload();
    TVariableManager store;
    Variables vars(store);
    QuietHost host;
    StatementHandlers handlers;
    auto start = Clock::now();
    Interpreter interpreter(payload, vars, {host, handlers, nullptr, nullptr, {}, {}, {}});
    double load_seconds = seconds_since(start);
    start = Clock::now();
    std::clock_t cpu_start = std::clock();
    RunResult result = interpreter.run();
    double run_seconds = seconds_since(start);
    double run_cpu_seconds = cpu_seconds_since(cpu_start);
    if (result.end != RunEnd::Finished) {
        std::fprintf(stderr, "the benchmark script did not run to its end\n");
        return 1;
    }

    // Baseline: the same number of map writes and reads, without the interpreter around them.
    std::unordered_map<std::u16string, std::u16string> map;
    start = Clock::now();
    cpu_start = std::clock();
    for (size_t i = 0; i < payload.names.size(); ++i) {
        std::u16string key = i % 2 ? u"a" : u"b";
        map[key] = map[u"TEXT"] + u"-" + map[u"I"];
    }
    double map_seconds = seconds_since(start);
    double map_cpu_seconds = cpu_seconds_since(cpu_start);
    // Loading (indexing and compiling the script) happens once per run of a setup; the main loop
    // is what every statement pays. Both are printed, and their sum as the whole run.
    size_t count = payload.names.size();
    std::printf("main loop: %zu statements in %.3f s = %.0f statements/s; map baseline %.0f operations/s; ratio %.1fx\n",
                count, run_seconds, count / run_seconds, count / map_seconds, run_seconds / map_seconds);
    std::printf("main loop, processor time: %.3f s = %.0f statements/s; map baseline %.0f operations/s; ratio %.1fx\n",
                run_cpu_seconds, count / run_cpu_seconds, count / map_cpu_seconds, run_cpu_seconds / map_cpu_seconds);
    std::printf("loading the script: %.3f s = %.0f statements/s; load and run: %.0f statements/s, ratio %.1fx\n",
                load_seconds, count / load_seconds, count / (load_seconds + run_seconds),
                (load_seconds + run_seconds) / map_seconds);

    // One expansion with 50 references.
    std::u16string text;
    std::vector<std::u16string> names;
    for (int i = 0; i < 50; ++i) {
        std::u16string name = u"VAR" + kv::to_text(i);
        names.push_back(name);
        store.add(name, u"value-" + kv::to_text(i));
        map[name] = u"value-" + kv::to_text(i);
        text += u"[$" + name + u"$]";
    }
    const int k_rounds = 20000;
    size_t sink = 0;
    start = Clock::now();
    for (int r = 0; r < k_rounds; ++r) sink += vars.expand(text).size();
    double expand_seconds = seconds_since(start) / k_rounds;
    start = Clock::now();
    for (int r = 0; r < k_rounds; ++r) {
        std::u16string out;
        for (auto const& name : names) out += u"[" + map[name] + u"]";
        sink += out.size();
    }
    double baseline_seconds = seconds_since(start) / k_rounds;
    std::printf("expansion of 50 references: %.2f us; map baseline %.2f us; ratio %.1fx (%zu)\n", expand_seconds * 1e6,
                baseline_seconds * 1e6, expand_seconds / baseline_seconds, sink % 10);
    return 0;
}
