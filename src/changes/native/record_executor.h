// ExecuteRecord: carries out one change record on the machine, journaling its undo first. One
// executor serves one worker run; the per-kind code lives beside it (one file per family of
// kinds) and shares the retry loop, the journal and the progress through this class.
#pragma once

#include "changes/native/change_record.h"
#include "changes/native/journal.h"
#include "changes/native/native_policies.h"
#include "changes/native/native_progress.h"
#include "changes/native/native_system.h"
#include "script/payload.h"

#include <functional>
#include <string>
#include <vector>

namespace kv::changes::native {

// What a run of the engine reads besides its records.
struct RunSetup {
    NativeSystem& system;
    Journal& journal;
    NativeDialogs& dialogs;
    NativeProgress& progress;
    script::Variables& variables;
    std::function<void(std::u16string_view)> trace;
    const script::Lines& header_files;  // the payload's header file list
};

// How a change that failed and was handled ended.
enum class Attempt { Done, Ignored, Aborted };

class RecordExecutor {
public:
    explicit RecordExecutor(RunSetup setup) : m(std::move(setup)) {}

    // Executes the record; false when it failed (abort, a stop request, a failed nested record,
    // fail-on-skip). `nested` runs a record inside another one, without progress of its own.
    bool execute(const ChangeRecord& record, bool nested = false);

    // Set when a file can only be replaced or deleted at the next restart.
    bool reboot_required() const { return m_reboot_required; }
    void set_reboot_required() { m_reboot_required = true; }

    // Flags of the run that change how progress is counted.
    bool in_delayed_install = false;
    bool in_install_files = false;

    // ---- shared by the per-kind code ----
    NativeSystem& system() { return m.system; }
    script::Variables& variables() { return m.variables; }
    NativeDialogs& dialogs() { return m.dialogs; }
    NativeProgress& progress() { return m.progress; }
    const script::Lines& header_files() const { return m.header_files; }
    void trace(std::u16string_view line) { m.trace(line); }
    Bitness bitness() const { return m_bitness; }
    // Switches file-system redirection and the registry view (the undo walk, per element).
    void set_bitness(Bitness bitness) {
        m_bitness = bitness;
        m.system.set_bitness(bitness);
    }
    RegistryView registry_view() const { return m_bitness == Bitness::Win32 ? RegistryView::Bits32 : RegistryView::Bits64; }

    // LogElement: appends the undo element now, before the change. When the journal cannot be
    // written the failure is prompted, and anything but Done means the change must not be made.
    Attempt log(JournalElement element);
    // DropLastElement.
    void drop_last();
    // False while "NATIVE_LOGGING" is "FALSE": nothing is journaled, nothing kept for rollback.
    bool journaling() const;
    // The retry loop: runs `change` until it succeeds, or the user (or the policy) ignores or
    // aborts its failure. An ignored failure drops the `logged` elements written for it.
    Attempt attempt(const std::function<Status()>& change, std::u16string_view detail, size_t logged);
    // Ignore leaves the record successful, abort fails it.
    static bool record_goes_on(Attempt attempt) { return attempt != Attempt::Aborted; }
    // Asks about a failure outside a retry loop (the answer retry counts as ignore).
    Attempt report_failure(const Status& status, std::u16string_view detail);
    // The message of a failure: the system's text for the code (or the call's own), two line
    // breaks and the object.
    std::u16string failure_message(const Status& status, std::u16string_view detail);

    // Permission override for one object, when "NATIVE_OVERRIDE_PERMISSIONS" asks for it.
    class Takeover {
    public:
        Takeover() = default;
        Takeover(NativeSystem& system, SecuredObject object, std::unique_ptr<SavedSecurity> saved)
            : m_system(&system), m_object(std::move(object)), m_saved(std::move(saved)) {}
        // Writes the saved owner and access list back (to `replacement` when a new file
        // replaced the object).
        void give_back();
        void apply_to(const std::u16string& replacement);
        bool active() const { return m_saved != nullptr; }

    private:
        NativeSystem* m_system = nullptr;
        SecuredObject m_object;
        std::unique_ptr<SavedSecurity> m_saved;
    };
    Takeover take_over(SecuredObject object, TakeOver how);

    // Replaces the target file: what prepare_target answered.
    struct Prepared {
        std::u16string write_to;         // the target, or a placeholder replacing it at restart
        bool replaced_at_restart = false;
        Attempt outcome = Attempt::Done;  // not Done: the journal failed, the file stays as it is
        Takeover takeover;                // to apply to the new file
        std::u16string target;
        std::u16string backup;            // where the old file waits for a rollback, if anywhere
        // Nothing was at the target when it was looked at (or it lies in a folder made for it):
        // the transfer must not replace whatever another program put there since.
        bool free = false;
    };
    // Makes room for a new file at `target` (step "prepare a target for replacement"),
    // keeping the old file as a rollback backup when `keep_backup`.
    Prepared prepare_target(const std::u16string& target, bool keep_backup);
    // Journals a copy of `file` (or, when it does not exist, its absence) that a rollback puts
    // back whole; for changes that edit a file in place.
    Attempt keep_file_for_rollback(const std::u16string& file);
    // Copies or moves a file to a prepared target. While payload files or the deferred queue
    // are copied, the bytes count as progress; the bytes of a failed attempt are taken back.
    enum class Transfer { Copy, Move };
    Status transfer_file(Transfer how, const std::u16string& from, const Prepared& to);
    // A replacement that failed (`outcome` Ignored or Aborted): the `logged` elements of the
    // new file go (an ignored attempt dropped them already) and the old file comes back.
    void give_up(const Prepared& prepared, Attempt outcome, size_t logged);
    // Frees `file` for deletion when a plain delete failed: true when it is gone or will go at
    // the next restart.
    bool free_for_delete(const std::u16string& file, Status& status);


    // A nested "Create Folder" record for a folder that does not exist; false when it failed.
    // `made` is set when the folder was missing and the record ran for it.
    bool create_folder_nested(const std::u16string& folder, bool* made = nullptr);

    // The first name "<stem><n>" (n = 0, 1, ...) for which nothing exists.
    std::u16string first_free_name(std::u16string_view stem);

private:
    bool execute_kind(const ChangeRecord& record);

    RunSetup m;
    Bitness m_bitness = Bitness::Win32;
    bool m_reboot_required = false;
};

// One function per record kind; each answers whether its record succeeded.
bool execute_write_registry(RecordExecutor& run, const ChangeRecord& record);
bool execute_create_folder(RecordExecutor& run, const ChangeRecord& record);
bool execute_delete_files(RecordExecutor& run, const ChangeRecord& record);
bool execute_copy_move(RecordExecutor& run, const ChangeRecord& record);
bool execute_install_files(RecordExecutor& run, const ChangeRecord& record);
bool execute_edit_ini(RecordExecutor& run, const ChangeRecord& record);
bool execute_set_environment(RecordExecutor& run, const ChangeRecord& record);
bool execute_create_shortcut(RecordExecutor& run, const ChangeRecord& record);
bool execute_create_file_type(RecordExecutor& run, const ChangeRecord& record);

// The files in `folder` whose names match `mask`, in its subfolders too when asked.
std::vector<std::u16string> matching_files(NativeSystem& system, std::u16string_view folder, std::u16string_view mask,
                                           bool subfolders);

// The weight a record of this kind adds to the deferred queue and reports when it runs
// (0 for kinds whose files count their bytes).
uint64_t record_weight(RecordKind kind);

}  // namespace kv::changes::native
