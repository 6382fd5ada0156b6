/*
 * Carries out change records under each record's bitness. Before making a change it journals an
 * undo element, and it turns failures into the user's Retry, Ignore or Abort answer. execute
 * pauses progress for nested records, switches bitness for the record's duration and dispatches by
 * kind. The per-kind executors share the helpers here: log and attempt for journaled changes,
 * prepare_target, transfer_file and give_up for replacing files, take_over for the permission
 * override, and keep_file_for_rollback and free_for_delete. The shared state is the executor's
 * current bitness, which log stamps on each journal element, and the reboot flag.
 */
#include "changes/native/record_executor.h"

#include "base/paths.h"
#include "base/text.h"

namespace kv::changes::native {

namespace {

std::u16string decimal(uint64_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Record kinds of the system integration statements: their subsystem carries them out; until
// it does, they reach the end of the record without changing anything.
bool execute_system_integration(RecordExecutor&, const ChangeRecord&) { return true; }

// Switches both the system and the executor's m_bitness to a record's bitness and restores the
// previous one when the scope ends. A nested record, such as a folder created inside another
// record, therefore hands back the outer record's bitness.
class ScopedBitness {
public:
    ScopedBitness(NativeSystem& system, Bitness& current, Bitness wanted) : m_system(system), m_current(current), m_saved(current) {
        m_current = wanted;
        m_system.set_bitness(wanted);
    }
    ~ScopedBitness() {
        m_current = m_saved;
        m_system.set_bitness(m_saved);
    }
    ScopedBitness(const ScopedBitness&) = delete;
    ScopedBitness& operator=(const ScopedBitness&) = delete;

private:
    NativeSystem& m_system;
    Bitness& m_current;
    Bitness m_saved;
};

}  // namespace

// Fixed progress weight per record kind. InstallFiles, CopyMoveLocalFiles and the kinds not listed
// weigh 0 here.
uint64_t record_weight(RecordKind kind) {
    switch (kind) {
    case RecordKind::WriteRegistry: return 512;
    case RecordKind::ControlService: return 2'097'152;
    case RecordKind::CreateShortcut: return 10'240;
    case RecordKind::CreateFileType: return 5'120;
    case RecordKind::CreateFolder: return 1'024;
    case RecordKind::DeleteFiles: return 102'400;
    case RecordKind::SetEnvironment: return 1'024;
    case RecordKind::EditIniFile: return 10'240;
    case RecordKind::CreateOdbcDsn: return 5'120;
    default: return 0;
    }
}

bool RecordExecutor::execute(const ChangeRecord& record, bool nested) {
    std::u16string kind(record_kind_name(record.kind));
    trace(u"        <" + kind + u">");
    // A nested record keeps progress paused. An outer pause is remembered and put back afterwards
    // rather than cleared.
    bool was_paused = m.progress.paused();
    m.progress.set_paused(nested || was_paused);
    bool ok;
    {
        ScopedBitness bitness(m.system, m_bitness, record.bitness);
        ok = execute_kind(record);
    }
    m.progress.set_paused(was_paused);
    trace(u"        </" + kind + u">");
    return ok;
}

bool RecordExecutor::execute_kind(const ChangeRecord& record) {
    switch (record.kind) {
    case RecordKind::WriteRegistry: return execute_write_registry(*this, record);
    case RecordKind::InstallFiles: return execute_install_files(*this, record);
    case RecordKind::CreateFolder: return execute_create_folder(*this, record);
    case RecordKind::DeleteFiles: return execute_delete_files(*this, record);
    case RecordKind::CopyMoveLocalFiles: return execute_copy_move(*this, record);
    case RecordKind::EditIniFile: return execute_edit_ini(*this, record);
    case RecordKind::SetEnvironment: return execute_set_environment(*this, record);
    case RecordKind::CreateShortcut: return execute_create_shortcut(*this, record);
    case RecordKind::CreateFileType: return execute_create_file_type(*this, record);
    case RecordKind::InstallAssembly:
    case RecordKind::InstallService:
    case RecordKind::ControlService:
    case RecordKind::InstallOdbcDriver:
    case RecordKind::CreateOdbcDsn: return execute_system_integration(*this, record);
    }
    // Reached only for a kind value outside the enumerators, which counts as success.
    return true;
}

// Journaling is on unless NATIVE_LOGGING equals "FALSE" in any letter case; any other value keeps
// it on.
bool RecordExecutor::journaling() const { return !equals_ignore_case(m.variables.get(u"NATIVE_LOGGING"), u"FALSE"); }

// The variable is read at every call, so journaling follows changes to it during the run, and the
// journal is told each time. The element is stamped with the current bitness. A failed append goes
// through attempt, with the journal's base as its detail and no elements to drop on Ignore.
Attempt RecordExecutor::log(JournalElement element) {
    bool enabled = journaling();
    m.journal.set_enabled(enabled);
    if (!enabled) return Attempt::Done;
    element.bitness = m_bitness;
    // Without its undo element the change must not be made.
    return attempt([&] { return m.journal.append(element); }, m.journal.base(), 0);
}

// Mirrors log: with journaling off, nothing is appended, so nothing is removed.
void RecordExecutor::drop_last() {
    if (!journaling()) return;
    m.journal.drop_last();
}

// The call's own text is preferred over the system message for the code. Two carriage returns then
// separate it from the detail, e.g. "<message>\r\rC:\dir\file".
std::u16string RecordExecutor::failure_message(const Status& status, std::u16string_view detail) {
    std::u16string text = status.text.empty() ? m.system.system_message(status.code) : status.text;
    return text + u"\r\r" + std::u16string(detail);
}

// Runs change until it succeeds or the user ignores or aborts. `logged` is the number of journal
// elements the caller appended for this change just before; Ignore removes them because the change
// was not made. For example, prepare_target passes 1 for the restore element of its move.
Attempt RecordExecutor::attempt(const std::function<Status()>& change, std::u16string_view detail, size_t logged) {
    while (true) {
        Status status = change();
        if (status.ok()) return Attempt::Done;
        switch (m.dialogs.on_error(failure_message(status, detail), status.code)) {
        case ErrorAnswer::Retry: continue;
        case ErrorAnswer::Ignore:
            for (size_t n = 0; n < logged; ++n) drop_last();
            return Attempt::Ignored;
        // An aborted change may be partly made (some of the folders): its elements stay for
        // the rollback.
        case ErrorAnswer::Abort: return Attempt::Aborted;
        }
    }
}

// Offers no retry loop: any answer other than Abort, including Retry, yields Ignored.
Attempt RecordExecutor::report_failure(const Status& status, std::u16string_view detail) {
    return m.dialogs.on_error(failure_message(status, detail), status.code) == ErrorAnswer::Abort ? Attempt::Aborted
                                                                                                 : Attempt::Ignored;
}

// Does nothing for an empty Takeover, which take_over returns when the override is off or the
// security could not be read.
void RecordExecutor::Takeover::give_back() {
    if (m_saved) m_system->restore_security(m_object, *m_saved);
}

// Copies the object and swaps in the replacement's path, so the saved owner and access list land
// on the new file.
void RecordExecutor::Takeover::apply_to(const std::u16string& replacement) {
    if (!m_saved) return;
    SecuredObject object = m_object;
    object.file = replacement;
    m_system->restore_security(object, *m_saved);
}

// Does nothing unless NATIVE_OVERRIDE_PERMISSIONS equals "TRUE" in any letter case. When the
// security is readable, it takes the object over and returns a Takeover holding the saved security
// for give_back or apply_to.
RecordExecutor::Takeover RecordExecutor::take_over(SecuredObject object, TakeOver how) {
    if (!equals_ignore_case(m.variables.get(u"NATIVE_OVERRIDE_PERMISSIONS"), u"TRUE")) return {};
    SecurityRead read = m.system.read_security(object);
    if (!read.status.ok()) {
        // Security that cannot be read cannot be given back: take the object over only when
        // the script accepts that.
        bool accept = read.status.code == error_code::access_denied &&
                      equals_ignore_case(m.variables.get(u"NATIVE_OVERRIDE_NON_RESTORABLE_PERMISSIONS"), u"TRUE");
        if (accept) m.system.take_over(object, how);
        return {};
    }
    m.system.take_over(object, how);
    return Takeover(m.system, std::move(object), std::move(read.saved));
}

// Tries stem0, stem1 and so on, and returns the first name used by neither a file nor a folder,
// e.g. "a.dll.undo.0", then "a.dll.undo.1".
std::u16string RecordExecutor::first_free_name(std::u16string_view stem) {
    for (uint64_t n = 0;; ++n) {
        std::u16string name = std::u16string(stem) + decimal(n);
        if (!m.system.file_exists(name) && !m.system.folder_exists(name)) return name;
    }
}

// Clears the way for writing over `target`, and returns at once when no file is there. An
// exclusively openable file is moved to a free ".undo.N" name when a backup is kept, otherwise
// deleted. A file still present or in use is renamed to a free ".N" name and deleted at restart.
// If even the rename fails, write_to becomes a free "move.N" placeholder in the target's folder,
// and replaced_at_restart is set.
RecordExecutor::Prepared RecordExecutor::prepare_target(const std::u16string& target, bool keep_backup) {
    Prepared prepared{target, false, Attempt::Done, {}, target, {}};
    if (!m.system.file_exists(target)) return prepared;
    // A backup is only kept while journaling, because only a journal element brings it back.
    keep_backup = keep_backup && journaling();
    prepared.takeover = take_over({SecuredObject::Type::File, target, {}}, TakeOver::OwnershipOnly);
    auto backup_element = [&](const std::u16string& backup) {
        return JournalElement{std::u16string(undo_kind::restore_file), {target, backup}, 1024, {}};
    };
    bool exclusive = m.system.can_open_exclusively(target);
    if (exclusive && keep_backup) {
        // The old file steps aside whole (bytes, attributes, security) and comes back on rollback.
        std::u16string backup = first_free_name(target + u".undo.");
        prepared.outcome = log(backup_element(backup));
        if (prepared.outcome != Attempt::Done) return prepared;
        // The count of 1 lets Ignore remove the restore element just logged.
        prepared.outcome = attempt([&] { return m.system.move_file(target, backup, {}); }, target, 1);
        if (prepared.outcome == Attempt::Aborted) return prepared;
        if (prepared.outcome == Attempt::Done) {
            prepared.backup = backup;
            return prepared;
        }
        // Passed over: the old file goes without a backup, as if none were kept.
        prepared.outcome = Attempt::Done;
    }
    if (exclusive) {
        // The attributes are set to normal first, so a read-only file can be deleted. Whether the
        // file is gone is then checked directly, not through the delete's status.
        m.system.set_file_attributes(target, attribute::normal);
        m.system.delete_file(target);
        if (!m.system.file_exists(target)) return prepared;
        // The delete failed, so the original security goes back on the file before it is moved
        // aside.
        prepared.takeover.give_back();
    }
    // In use: move it aside; the moved file goes at the next restart (or back on rollback).
    std::u16string aside = first_free_name(target + u".");
    if (keep_backup) {
        prepared.outcome = log(backup_element(aside));
        if (prepared.outcome != Attempt::Done) return prepared;
    }
    if (m.system.move_file(target, aside, {}).ok()) {
        m.system.delete_at_restart(aside);
        if (keep_backup) prepared.backup = aside;
        return prepared;
    }
    // The rename failed, so the restore element just logged names a backup that does not exist,
    // and it is removed.
    if (keep_backup) drop_last();
    // Not even a rename: the new content waits in a placeholder beside the target.
    prepared.write_to = first_free_name(folder_of(target) + u"move.");
    prepared.replaced_at_restart = true;
    return prepared;
}

Status RecordExecutor::transfer_file(Transfer how, const std::u16string& from, const Prepared& to) {
    // Bytes count toward progress only during a delayed install or Install Files. Otherwise the
    // callback still lets the progress meter cancel the transfer but adds 0.
    bool counting = in_delayed_install || in_install_files;
    uint64_t counted = 0;
    TransferProgress on_bytes = [&](uint64_t transferred) {
        // Callbacks report running totals, so only the growth since the last call is added: totals
        // of 100 then 250 add 100 and then 150.
        uint64_t step = counting && transferred > counted ? transferred - counted : 0;
        counted += step;
        return m.progress.increment(u"$IGNORE$", step);
    };
    // The saved progress is restored when the transfer fails, so bytes counted for a failed
    // transfer are taken back.
    m.progress.backup();
    // A placeholder is a new file of ours, and a free target was seen empty: nothing that
    // appears at either name is written through.
    ReplaceExisting replace = to.replaced_at_restart || to.free ? ReplaceExisting::No : ReplaceExisting::Yes;
    Status status = how == Transfer::Copy ? m.system.copy_file(from, to.write_to, replace, on_bytes)
                                          : m.system.move_file(from, to.write_to, on_bytes);
    if (!status.ok()) {
        m.progress.restore();
        return status;
    }
    // Systems that never call back still count the file's bytes once.
    if (counting)
        if (auto size = m.system.file_size(to.write_to); size && *size > counted) m.progress.increment(u"$IGNORE$", *size - counted);
    return status;
}

// A missing folder is created through a nested CreateFolder record at the current bitness. *made
// is set before the attempt, so it can be true even when creation failed.
bool RecordExecutor::create_folder_nested(const std::u16string& folder, bool* made) {
    if (m.system.folder_exists(folder)) return true;
    if (made) *made = true;
    return execute({RecordKind::CreateFolder, {folder}, 0, m_bitness}, true);
}

// Journals a restore element before the file is changed. For a missing file the backup field is
// empty. An existing file is copied to a free ".undo.N" name and never copied over an existing
// file; through attempt's count of 1, Ignore drops the element.
Attempt RecordExecutor::keep_file_for_rollback(const std::u16string& file) {
    if (!m.system.file_exists(file)) return log({std::u16string(undo_kind::restore_file), {file, u""}, 1024, {}});
    std::u16string backup = first_free_name(file + u".undo.");
    Attempt a = log({std::u16string(undo_kind::restore_file), {file, backup}, 1024, {}});
    if (a != Attempt::Done) return a;
    a = attempt([&] { return m.system.copy_file(file, backup, ReplaceExisting::No, {}); }, file, 1);
    // A backup that may be incomplete must never be put back.
    if (a == Attempt::Aborted) drop_last();
    return a;
}

// Undoes prepare_target after a failed write. After an abort it removes the caller's `logged`
// elements, and a backup moved aside returns to the target's name when nothing took its place.
void RecordExecutor::give_up(const Prepared& prepared, Attempt outcome, size_t logged) {
    if (outcome == Attempt::Aborted)
        for (size_t n = 0; n < logged; ++n) drop_last();
    if (!prepared.backup.empty() && !m.system.file_exists(prepared.target)) m.system.move_file(prepared.backup, prepared.target, {});
}

// Returns false when the file opens exclusively, so the caller deletes it normally. It also
// returns false when scheduling fails, with status holding why. An in-use file that can be renamed
// aside is deleted at restart under the new name. One that cannot be renamed is itself scheduled
// for deletion at restart, and only that path sets m_reboot_required.
bool RecordExecutor::free_for_delete(const std::u16string& file, Status& status) {
    if (m.system.can_open_exclusively(file)) return false;
    std::u16string aside = first_free_name(file + u".");
    if (m.system.move_file(file, aside, {}).ok()) {
        m.system.delete_at_restart(aside);
        return true;
    }
    status = m.system.delete_at_restart(file);
    if (!status.ok()) return false;
    m_reboot_required = true;
    return true;
}

}  // namespace kv::changes::native
