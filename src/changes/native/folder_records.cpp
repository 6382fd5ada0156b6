// "Create Folder" and "Delete Files".
#include "changes/native/record_executor.h"

#include "base/paths.h"

namespace kv::changes::native {

// Creates a folder together with every missing parent level, journaling one delete-folder element
// that lists exactly the levels that did not exist, so a rollback removes only those.
bool execute_create_folder(RecordExecutor& run, const ChangeRecord& record) {
    std::u16string folder = without_backslash(field_or_empty(record, field::create_folder::folder));
    if (!run.progress().increment(folder, record_weight(RecordKind::CreateFolder))) return false;
    NativeSystem& system = run.system();
    std::vector<std::u16string> missing = missing_folder_levels(system, folder);
    size_t logged = 0;
    if (!missing.empty()) {
        // The element's weight grows by 1024 for each missing level.
        Attempt a = run.log({std::u16string(undo_kind::delete_folder), missing, 1024 * missing.size(), {}});
        if (a != Attempt::Done) return RecordExecutor::record_goes_on(a);
        logged = 1;
    }
    Attempt a = run.attempt(
        [&] {
            // Levels are created from the back of the list, so it must hold the outermost missing
            // level last.
            for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
                Status status = system.create_folder(*level);
                // A level that exists after a failed create, for example because another process
                // made it, counts as made.
                if (!status.ok() && !system.folder_exists(*level)) return status;
            }
            return Status::success();
        },
        folder, logged);
    if (a == Attempt::Done) run.trace(u"        < " + folder + u" >");
    return RecordExecutor::record_goes_on(a);
}

// Deletes the files, not the folders, that match the mask. With journaling each file is moved
// aside to a free ".undo." name behind a restore element, and it is deleted outright only when
// that logging or move fails and is ignored.
bool execute_delete_files(RecordExecutor& run, const ChangeRecord& record) {
    std::u16string folder = with_backslash(field_or_empty(record, field::delete_files::folder));
    const std::u16string& mask = field_or_empty(record, field::delete_files::mask);
    if (!run.progress().increment(folder + mask, record_weight(RecordKind::DeleteFiles))) return false;
    NativeSystem& system = run.system();
    std::vector<FolderEntry> matches = system.list_folder(folder, mask);
    for (auto entry = matches.rbegin(); entry != matches.rend(); ++entry) {
        if (entry->is_folder) continue;
        std::u16string file = folder + entry->name;
        // Without journaling, attributes are reset to normal so that read-only files can be
        // deleted; the results of both calls are not checked.
        if (!run.journaling()) {
            system.set_file_attributes(file, attribute::normal);
            system.delete_file(file);
            continue;
        }
        // The file steps aside instead of going at once, so that a rollback can bring it back;
        // committing deletes it for good.
        std::u16string backup = run.first_free_name(file + u".undo.");
        Attempt a = run.log({std::u16string(undo_kind::restore_file), {file, backup}, 1024, {}});
        // The move runs only once its restore element is logged; an ignored failure of either
        // falls through to a plain delete below.
        if (a == Attempt::Done) a = run.attempt([&] { return system.move_file(file, backup, {}); }, file, 1);
        if (a == Attempt::Aborted) return false;
        if (a == Attempt::Done) continue;
        system.set_file_attributes(file, attribute::normal);
        system.delete_file(file);
    }
    run.trace(u"        < " + folder + mask + u" >");
    return true;
}

}  // namespace kv::changes::native
