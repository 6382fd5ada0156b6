/*
 * Registers the handlers of the file statements. Each handler reads the statement's slots, turns
 * file-system redirection off for its thread according to the bitness mode, and answers through
 * result variables. The read and write handlers share one text reader, and every Find All Files
 * call shares one folder counter that drives its progress bar. Find All Files alone runs its work
 * on a worker thread, which needs its own redirection guard because redirection is per thread.
 */
#include "statements/file_statements.h"

#include "base/lists.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "script/interpreter.h"
#include "script/worker.h"
#include "statements/file_lists.h"
#include "statements/file_versions.h"
#include "statements/statement_slots.h"
#include "statements/text_files.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kv::statements {

namespace {

using script::StatementContext;

constexpr std::u16string_view k_read_all = u"#READALL\\";

FileVersion version_or_zero(FileSystem& files, std::u16string_view path) {
    return files.file_version(path).value_or(FileVersion{});
}

void read_from_text_file(StatementContext& s, const StatementSlots& p, FileSystem& files, TextReader& reader) {
    std::u16string path = s.path(p[u"file"]);
    bool all = path.starts_with(k_read_all);
    if (all) path.erase(0, k_read_all.size());
    std::u16string line_name = s.raw(p[u"result"]), end_name = s.raw(p[u"at-end"]);
    s.variables().ensure_result_variable(line_name, s.name());
    s.variables().ensure_result_variable(end_name, s.name());
    TextReader::Read read = reader.read(path, all, files);
    // A file that cannot be read, or has nothing left, gives an empty line: the variable never
    // keeps a line from an earlier read.
    s.set_result(line_name, read.text.value_or(u""));
    // Set only when the statement names an at-end variable.
    if (!end_name.empty()) s.set_result(end_name, bool_text(read.at_end));
}

void find_all_files(StatementContext& s, const StatementSlots& p, FileSystem& files, const std::u16string& bitness_mode,
                    std::shared_ptr<std::atomic<int>> folder_counter) {
    std::u16string result_name = s.variable(p[u"result"]);
    s.variables().ensure_result_variable(result_name, s.name());
    std::u16string mask = s.path(p[u"mask"]);
    Subfolders subfolders = is_true(s.raw(p[u"subfolders"])) ? Subfolders::Search : Subfolders::Skip;
    ListFolders folders = is_true(s.raw(p[u"folders"])) ? ListFolders::Yes : ListFolders::No;
    // The worker fills the list; the main thread reads it only after the worker is done or, when
    // the wait was abandoned, takes what was found by then under the lock.
    struct Shared {
        std::mutex lock;
        std::vector<std::u16string> found;
    };
    auto shared = std::make_shared<Shared>();
    std::u16string bitness = bitness_mode;
    // Everything but files is captured by value, so the worker keeps mask, flags, shared and the
    // counter alive even after an abandoned wait returns; files is held by reference.
    script::run_worker(s.interpreter(), u"Cancel at Find-Files Time", [=, &files](script::WorkerControl& control) {
        // Redirection is switched per thread, so the worker needs its own guard; the handler's
        // guard covers only the main thread.
        RedirectionGuard redirection(files, bitness);
        WalkEvents events;
        events.stop_requested = [&] { return control.stop_requested(); };
        events.entered_folder = [&] {
            // The counter cycles from 0 to 100 across folders and across every Find All Files
            // call, so 100 is followed by 0. The caption is kept and only the bar moves.
            int position = *folder_counter = (*folder_counter + 1) % 101;
            control.report(u"$IGNORE$", 0, 100, position);
        };
        // Each file found becomes the caption; position -1 leaves the range and position as they
        // were.
        events.added_file = [&](const std::u16string& path) { control.report(path, 0, 0, -1); };
        std::vector<std::u16string> found = find_files(files, mask, subfolders, folders, events);
        std::lock_guard hold(shared->lock);
        shared->found = std::move(found);
    });
    // After an abandoned wait the worker may write here later, and the lock keeps the two apart.
    // This takes the list as it stands: the worker's whole result, or empty when it has not
    // finished.
    std::lock_guard hold(shared->lock);
    s.set_result(upper(result_name), to_bar_list(shared->found));
}

}  // namespace

void add_file_statements(script::StatementHandlers& handlers, const FileServices& services) {
    FileSystem& files = services.files;
    const std::u16string& bitness = services.bitness_mode;
    // One reader is shared by the read and write handlers, so a write can reach the state left by
    // earlier reads.
    auto reader = std::make_shared<TextReader>();

    add_handler(handlers, u"Read from Text File", [&files, &bitness, reader](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        read_from_text_file(s, p, files, *reader);
    });
    add_handler(handlers, u"Write to Text File", [&files, &bitness, reader](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        std::u16string path = s.path(p[u"file"]);
        reader->close_if(path);
        LinePlace place = is_true(s.raw(p[u"insert-first"])) ? LinePlace::First : LinePlace::Last;
        write_text_line(path, s.text(p[u"text"]), place, files);
    });
    add_handler(handlers, u"Does File/Folder Exist", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        std::u16string path = s.path(p[u"path"]);
        bool exists = is_true(s.raw(p[u"is-file"])) ? files.file_exists(path) : files.folder_exists(path);
        s.set_result(s.raw(p[u"result"]), bool_text(exists));
    });
    add_handler(handlers, u"Check Disk Space", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        DiskFigure figure = is_true(s.raw(p[u"free-space"])) ? DiskFigure::FreeToCaller : DiskFigure::Total;
        // A failed query answers 0 bytes, and the count is cast to int64 for the text.
        uint64_t bytes = files.disk_space(s.path(p[u"path"]), figure).value_or(0);
        s.set_result(upper(s.variable(p[u"result"])), to_text(static_cast<int64_t>(bytes)));
    });
    add_handler(handlers, u"Get Temporary File", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        s.set_result(upper(s.variable(p[u"result"])), files.create_temporary_file(files.temporary_folder()));
    });
    add_handler(handlers, u"Get File Version", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        s.set_result(upper(s.variable(p[u"result"])), version_text(version_or_zero(files, s.path(p[u"file"]))));
    });
    add_handler(handlers, u"Check File Version", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        std::u16string result_name = s.raw(p[u"result"]);
        s.variables().ensure_result_variable(result_name, s.name());
        FileVersion version = version_or_zero(files, s.path(p[u"file"]));
        std::array<uint32_t, 4> reference;
        if (is_true(s.raw(p[u"compare-file"]))) {
            FileVersion other = version_or_zero(files, s.path(p[u"other-file"]));
            // Both sides are compared as four numbers, with the other file's numbers widened from
            // 16 bits.
            reference = {other[0], other[1], other[2], other[3]};
        } else {
            reference = parse_version(s.text(p[u"version"]));
        }
        s.set_result(result_name, bool_text(newer_than(version, reference)));
    });
    add_handler(handlers, u"Delete Files Recursive", [&files, &bitness](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        std::u16string mask = s.path(p[u"mask"]);
        // Read from the variable on each statement, so the script can switch it between
        // statements.
        auto override = is_true(s.variables().get(u"NATIVE_OVERRIDE_PERMISSIONS")) ? OverridePermissions::Yes : OverridePermissions::No;
        // On refusal nothing is deleted, and the reason is worked out again only for the trace.
        if (!delete_files_recursive(files, mask, override))
            s.host().trace(u"Delete Files Recursive refused " + mask + u": " +
                           refused_deletion_folder(folder_of(mask), files.windows_folder()));
    });
    // Made once at registration and captured by the handler, so the counter is not reset between
    // Find All Files statements.
    auto folder_counter = std::make_shared<std::atomic<int>>(0);
    add_handler(handlers, u"Find All Files", [&files, &bitness, folder_counter](StatementContext& s, const StatementSlots& p) {
        RedirectionGuard redirection(files, bitness);
        find_all_files(s, p, files, bitness, folder_counter);
    });
}

}  // namespace kv::statements
