#include "media/archive_statements.h"

#include "base/errors.h"
#include "base/lists.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/worker.h"

#include <optional>

namespace kv::media {

namespace {

using script::StatementContext;
using script::WorkerControl;
using Operations = std::shared_ptr<ArchiveOperations>;
using ArchiveCall = std::function<ArchiveOutcome(const ArchiveProgress&)>;

enum class Caption { FileAndPercent, PercentOnly };

// "Compress 7Zip Archive" keeps the last level in range for a statement whose level is not.
struct CompressState {
    int level = 0;
};

// The library's progress as the worker's reports: "setup.exe, 42% complete", or "42% complete".
ArchiveProgress progress_reports(WorkerControl& control, std::u16string percent_text, Caption caption) {
    return [&control, percent_text = std::move(percent_text), caption](const std::u16string& file, int percent) {
        std::u16string text = to_text(percent) + percent_text;
        if (caption == Caption::FileAndPercent) text = file_name_of(file) + u", " + text;
        control.report(text, 0, 100, percent);
        return !control.stop_requested();
    };
}

// An error of the wrapper itself (a list it cannot use, a library it cannot load) is the
// error text.
ArchiveOutcome guarded(const std::function<ArchiveOutcome()>& call) {
    try {
        return call();
    } catch (const std::exception& error) {
        return {false, from_utf8(error.what())};
    }
}

// Runs one library call on a worker thread, then stores "SUCCESS" or the error text. A worker
// that was abandoned still owns its outcome, so the main thread does not look at it.
void run_on_worker(StatementContext& s, const std::u16string& result, std::u16string_view cancel_label,
                   Caption caption, ArchiveCall call) {
    auto outcome = std::make_shared<ArchiveOutcome>();
    std::u16string percent_text = s.interpreter().text().percent_complete;
    script::WorkerEnd end = script::run_worker(
        s.interpreter(), cancel_label, [outcome, call = std::move(call), percent_text, caption](WorkerControl& control) {
            ArchiveProgress progress = progress_reports(control, percent_text, caption);
            *outcome = guarded([&] { return call(progress); });
        });
    if (end == script::WorkerEnd::Abandoned) s.set_result(result, k_abandoned_error);
    else s.set_result(result, outcome->ok ? u"SUCCESS" : outcome->error);
}

// The result variable of slot `k`, created first.
std::u16string result_variable(StatementContext& s, int k) {
    std::u16string name = s.variable(k);
    s.variables().ensure_result_variable(name, s.name());
    return name;
}

void extract_statement(StatementContext& s, const Operations& operations) {
    std::u16string result = result_variable(s, 3);
    ExtractRequest request{s.path(1), s.path(2), s.text(4), is_true(s.raw(5)), !is_true(s.raw(6))};
    run_on_worker(s, result, u"Cancel at Extract-7Zip Time", Caption::FileAndPercent,
                  [operations, request](const ArchiveProgress& progress) { return operations->extract(request, progress); });
}

void test_statement(StatementContext& s, const Operations& operations) {
    std::u16string result = result_variable(s, 3);
    std::u16string archive = s.path(1), password = s.text(2);
    run_on_worker(s, result, u"Cancel at Extract-7Zip Time", Caption::FileAndPercent,
                  [operations, archive, password](const ArchiveProgress& progress) {
                      return operations->test(archive, password, progress);
                  });
}

// Parameter 9 outranks 8, which outranks 7; none of them gives an update. The mode is not
// carried over from an earlier statement: a flag left out must not make a later statement
// replace an archive that an earlier one wrote.
CompressMode compress_mode(StatementContext& s) {
    if (is_true(s.raw(9))) return CompressMode::NewArchive;
    if (is_true(s.raw(8))) return CompressMode::Update;
    if (is_true(s.raw(7))) return CompressMode::AddOnly;
    return CompressMode::Update;
}

void compress_statement(StatementContext& s, const Operations& operations, CompressState& state) {
    std::u16string result = result_variable(s, 10);
    std::u16string level_text = s.text(5);
    std::optional<int32_t> level = parse_decimal_int32(level_text);
    if (!level) throw ConversionError("'" + to_utf8(level_text) + "' is not a valid integer value");
    if (*level >= 0 && *level <= 6) state.level = *level;
    CompressRequest request{s.path(1), s.text(2), from_bar_list(s.path(3)), from_bar_list(s.path(4)),
                            state.level, s.text(6), compress_mode(s)};
    run_on_worker(s, result, u"Cancel at Compress-7Zip Time", Caption::FileAndPercent,
                  [operations, request](const ArchiveProgress& progress) { return operations->compress(request, progress); });
}

void delete_statement(StatementContext& s, const Operations& operations) {
    std::u16string result = result_variable(s, 4);
    DeleteRequest request{s.path(1), s.text(2), from_bar_list(s.path(3))};
    run_on_worker(s, result, u"Cancel at Delete-7Zip Time", Caption::PercentOnly,
                  [operations, request](const ArchiveProgress& progress) { return operations->remove(request, progress); });
}

void list_statement(StatementContext& s, const Operations& operations) {
    std::u16string result = result_variable(s, 3);
    std::u16string archive = s.path(1), password = s.text(2);
    std::vector<std::u16string> names;
    ArchiveOutcome outcome = guarded([&] { return operations->list(archive, password, names); });
    s.set_result(result, outcome.ok ? to_bar_list(names) : u"#ERROR\\" + outcome.error);
}

}  // namespace

void add_archive_statements(script::StatementHandlers& handlers, std::shared_ptr<ArchiveOperations> operations) {
    auto state = std::make_shared<CompressState>();
    handlers.add(u"Extract 7Zip Archive", [operations](StatementContext& s) { extract_statement(s, operations); });
    handlers.add(u"Compress 7Zip Archive",
                 [operations, state](StatementContext& s) { compress_statement(s, operations, *state); });
    handlers.add(u"Delete 7Zip Archive", [operations](StatementContext& s) { delete_statement(s, operations); });
    handlers.add(u"Test 7Zip Archive", [operations](StatementContext& s) { test_statement(s, operations); });
    handlers.add(u"List 7Zip Archive", [operations](StatementContext& s) { list_statement(s, operations); });
}

}  // namespace kv::media
