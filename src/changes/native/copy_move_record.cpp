// "Copy/Move Local Files".
#include "changes/native/record_executor.h"

#include "base/paths.h"
#include "base/text.h"

namespace kv::changes::native {

namespace {

// True when the text holds "*" or "?"; a mask such as "*.txt" turns the record's new name off.
bool has_wildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

// One file found by collect; relative lets the copy rebuild the same subfolder tree below the
// destination.
struct Match {
    std::u16string file;      // full path
    std::u16string relative;  // its folder below the source folder, with a trailing backslash or empty
    std::u16string name;
};

void collect(NativeSystem& system, const std::u16string& folder, const std::u16string& relative, std::u16string_view mask,
             bool subfolders, std::vector<Match>& matches) {
    for (const FolderEntry& entry : system.list_folder(folder, mask))
        if (!entry.is_folder) matches.push_back({folder + entry.name, relative, entry.name});
    if (!subfolders) return;
    for (const FolderEntry& entry : system.list_folder(folder, u"*"))
        if (entry.is_folder) collect(system, folder + entry.name + u"\\", relative + entry.name + u"\\", mask, true, matches);
}

}  // namespace

// The full paths a copy/move would touch, without changing anything; the backslash is added here,
// so callers may pass the folder with or without one.
std::vector<std::u16string> matching_files(NativeSystem& system, std::u16string_view folder, std::u16string_view mask,
                                           bool subfolders) {
    std::vector<Match> matches;
    collect(system, with_backslash(std::u16string(folder)), u"", mask, subfolders, matches);
    std::vector<std::u16string> files;
    for (auto& m : matches) files.push_back(std::move(m.file));
    return files;
}

bool execute_copy_move(RecordExecutor& run, const ChangeRecord& record) {
    using namespace field::copy_move;
    std::u16string source = with_backslash(field_or_empty(record, source_folder));
    const std::u16string& file_mask = field_or_empty(record, mask);
    std::u16string destination = with_backslash(field_or_empty(record, destination_folder));
    bool copying = is_true(field_or_empty(record, copy));
    const std::u16string& rename = field_or_empty(record, new_name);
    // Example: mask "a.txt" with new name "b.txt" writes b.txt; mask "*.txt" ignores the new name
    // and keeps each match's own name.
    bool use_new_name = !rename.empty() && !has_wildcard(file_mask) && !has_wildcard(rename);
    std::u16string summary = source + file_mask + u" -> " + destination;
    // During a delayed install no progress step is taken; otherwise a false from progress stops
    // the record.
    if (!run.in_delayed_install && !run.progress().increment(summary, 1'048'576)) return false;

    NativeSystem& system = run.system();
    std::vector<Match> matches;
    collect(system, source, u"", file_mask, is_true(field_or_empty(record, subfolders)), matches);
    for (const Match& match : matches) {
        std::u16string folder = destination + match.relative;
        // The matching subfolder of the destination is made with all its parents before the file
        // goes there; a failure ends the record.
        if (!run.create_folder_nested(without_backslash(folder))) return false;
        std::u16string target = folder + (use_new_name ? rename : match.name);
        OverwriteAnswer answer = run.dialogs().on_overwrite(match.file, target);
        if (answer == OverwriteAnswer::Abort) return false;
        if (answer == OverwriteAnswer::Keep) continue;
        RecordExecutor::Prepared prepared = run.prepare_target(target, true);
        if (prepared.outcome == Attempt::Aborted) return false;
        if (prepared.outcome == Attempt::Ignored) continue;
        // The delete-file element is logged before the transfer so that a rollback removes the new
        // target; when a failure to log is ignored, the prepared target is put back and this file
        // is skipped.
        Attempt a = run.log({std::u16string(undo_kind::delete_file), {target}, 1024, {}});
        if (a == Attempt::Aborted) return false;
        if (a == Attempt::Ignored) {
            run.put_back(prepared);
            continue;
        }
        // Counts the elements journaled for this file, which attempt receives together with the
        // transfer.
        size_t logged = 1;
        if (!copying) {
            // A rollback brings a moved file back to where it was.
            a = run.log({std::u16string(undo_kind::restore_moved_file), {match.file, prepared.write_to}, 1024, {}});
            if (a == Attempt::Aborted) return false;
            // A restore element whose logging was ignored is not counted, so logged stays 1.
            if (a == Attempt::Done) ++logged;
        }
        std::u16string detail = match.file + u"\r->\r" + target;
        a = run.attempt(
            [&] {
                Status status = run.transfer_file(copying ? RecordExecutor::Transfer::Copy : RecordExecutor::Transfer::Move,
                                                  match.file, prepared);
                // A failing status still counts as success when the file is present at write_to
                // afterwards.
                return status.ok() || system.file_exists(prepared.write_to) ? Status::success() : status;
            },
            detail, logged);
        if (a == Attempt::Aborted) return false;
        if (a == Attempt::Ignored) {
            run.put_back(prepared);
            continue;
        }
        // When preparation chose a replacement at restart, the file waits at write_to and is
        // scheduled to replace the target, and the run records that a reboot is needed.
        if (prepared.replaced_at_restart) {
            system.replace_at_restart(prepared.write_to, target);
            run.set_reboot_required();
        }
        prepared.takeover.apply_to(target);
        run.trace(u"        < " + match.file + u" -> " + target + u" >");
    }
    run.trace(u"        < " + summary + u" >");
    return true;
}

}  // namespace kv::changes::native
