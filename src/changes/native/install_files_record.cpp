// "Install Files": the files of the statement's block in the payload's header file list.
#include "changes/native/record_executor.h"
#include "changes/native/registry_data.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kv::changes::native {

namespace {

// The second text of a header-file-list pair that opens a new block rather than naming a file.
constexpr std::u16string_view k_new_header = u"NEWHEADER";
// Holds one value per shared file, named by its full path, whose DWORD data is its use count.
constexpr std::u16string_view k_shared_dlls = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
// Commands listed here run once at the next logon; used to register a file that only arrives at
// restart.
constexpr std::u16string_view k_run_once = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

struct BlockFile {
    std::u16string source;     // relative to the data folder
    std::u16string subfolder;  // relative to the target folder
};

struct Options {
    bool read_only, hidden, system, fail_on_skip, register_file, shared, permanent, only_if_absent;
};

// Installs the files of one block for one record. The options and folders are read once at
// construction, and the folder and written-file caches last across every call to install for the
// block.
class FileInstaller {
public:
    FileInstaller(RecordExecutor& run, const ChangeRecord& record) : m_run(run), m_system(run.system()) {
        using namespace field::install_files;
        auto flag = [&](size_t slot) { return is_true(field_or_empty(record, slot)); };
        m_options = {flag(read_only), flag(hidden), flag(system), flag(fail_on_skip),
                     flag(register_file), flag(shared), flag(permanent), flag(only_if_absent)};
        m_target_folder = with_backslash(field_or_empty(record, target_folder));
        // Sources are read from below the folder in the DATADIR variable.
        m_data_folder = with_backslash(run.variables().get(u"DATADIR"));
    }

    // False when the record fails.
    bool install(const BlockFile& file);

private:
    // Without fail_on_skip, a file that is skipped lets the record go on.
    bool skip() const { return !m_options.fail_on_skip; }
    // Permanent and shared files get no delete-file or unregister element; a shared, non-permanent
    // file is undone through the unshare element logged in share.
    bool journaled() const { return !m_options.permanent && !m_options.shared; }
    // The folder exists (made by this record when `made`); false when it could not be made.
    bool ensure_folder(const std::u16string& folder, bool& made);
    // Whether the record goes on; nothing when a file appeared at a free target meanwhile.
    std::optional<bool> copy(const std::u16string& source, RecordExecutor::Prepared& prepared);
    bool register_target(const std::u16string& target, bool at_restart);
    bool share(const std::u16string& target, bool existed);

    RecordExecutor& m_run;
    NativeSystem& m_system;
    Options m_options{};
    std::u16string m_target_folder;
    std::u16string m_data_folder;
    // Looks saved: under Wine every look for a missing name reads its whole folder, and a
    // block puts many files into few folders. The folders this record found or made (true:
    // made, so nothing of anyone else's was in it), and the files it wrote into those it made.
    std::unordered_map<std::u16string, bool, LowerCaseHash, LowerCaseEqual> m_folders;
    std::unordered_set<std::u16string, LowerCaseHash, LowerCaseEqual> m_written;
};

// Answers from the cache when the folder was seen before; otherwise creates it with its parents
// and remembers whether this record made it.
bool FileInstaller::ensure_folder(const std::u16string& folder, bool& made) {
    if (auto known = m_folders.find(folder); known != m_folders.end()) {
        made = known->second;
        return true;
    }
    made = false;
    if (!m_run.create_folder_nested(folder, &made)) return false;
    m_folders.emplace(folder, made);
    return true;
}

bool FileInstaller::install(const BlockFile& file) {
    std::u16string folder = with_backslash(m_target_folder + file.subfolder);
    std::u16string source = m_data_folder + file.source;
    std::u16string target = folder + file_name_of(source);
    if (!m_run.progress().increment(target, 0)) return false;
    bool made = false;
    if (!ensure_folder(without_backslash(folder), made)) return false;
    // In a folder this record made, only its own files can be there. A target seen missing
    // needs no overwrite decision and no room made for it (both would look again).
    bool exists = made && !m_written.contains(target) ? false : m_system.file_exists(target);
    RecordExecutor::Prepared prepared;
    for (;;) {
        // With only_if_absent an existing target is left alone and the file counts as installed;
        // this also holds for a file that appeared during the copy.
        if (m_options.only_if_absent && exists) return true;
        // The preparation for a target seen missing: written in place at its own path and marked
        // free, which copy uses to spot a file that appeared meanwhile.
        prepared = {target, false, Attempt::Done, {}, target, {}, !exists};
        if (exists) {
            switch (m_run.dialogs().on_overwrite(source, target)) {
            case OverwriteAnswer::Abort: return false;
            case OverwriteAnswer::Keep: return skip();
            case OverwriteAnswer::Overwrite: break;
            }
            prepared = m_run.prepare_target(target, true);
            // A refused preparation ends this file: Ignored skips it when skipping is allowed, and
            // anything else fails the record.
            if (prepared.outcome != Attempt::Done) return prepared.outcome == Attempt::Ignored && skip();
        }
        std::optional<bool> copied = copy(source, prepared);
        if (!copied) {
            // Another program put a file there meanwhile: it is decided on like any other.
            exists = true;
            // Loops back so that the file which appeared goes through only_if_absent and the
            // overwrite question.
            continue;
        }
        if (!*copied) return false;
        break;
    }
    // Remembers files written into folders this record made, so a later file of the same name
    // there looks at the disk.
    if (made) m_written.insert(target);
    if (m_options.register_file && !register_target(target, prepared.replaced_at_restart)) return false;
    // exists is also true when a file appeared during the copy, so a new share count then starts
    // at 2.
    if (m_options.shared && !share(target, exists)) return false;
    uint32_t attributes = (m_options.read_only ? attribute::read_only : 0) | (m_options.hidden ? attribute::hidden : 0) |
                          (m_options.system ? attribute::system : 0);
    if (attributes) {
        // Attributes go on write_to, which is the waiting file when the target is replaced at
        // restart.
        m_system.set_file_attributes(prepared.write_to, attributes);
        m_run.trace(u"          < attributes " + target + u" >");
    }
    m_run.trace(u"        < " + target + u" >");
    return true;
}

std::optional<bool> FileInstaller::copy(const std::u16string& source, RecordExecutor::Prepared& prepared) {
    const std::u16string& target = prepared.target;
    size_t logged = 0;
    if (journaled()) {
        // The delete-file element is logged first so that a rollback removes the copy; on failure
        // give_up handles the prepared target before the file is skipped or the record fails.
        Attempt a = m_run.log({std::u16string(undo_kind::delete_file), {target}, 1024, {}});
        if (a != Attempt::Done) {
            m_run.give_up(prepared, a, 0);
            return a == Attempt::Ignored && skip();
        }
        logged = 1;
    }
    bool appeared = false;
    Attempt a = m_run.attempt(
        [&] {
            Status status = m_run.transfer_file(RecordExecutor::Transfer::Copy, source, prepared);
            // file_exists on a free target means another program wrote the file between the look
            // and the copy; returning success ends attempt without a failure, and appeared sends
            // install back to decide again.
            if (status.code == error_code::file_exists && prepared.free) {
                appeared = true;
                return Status::success();
            }
            return status.ok() || m_system.file_exists(prepared.write_to) ? Status::success() : status;
        },
        target, logged);
    if (appeared) {
        // The element would delete a file that is not ours.
        for (size_t n = 0; n < logged; ++n) m_run.drop_last();
        return std::nullopt;
    }
    if (a != Attempt::Done) {
        m_run.give_up(prepared, a, logged);
        return a == Attempt::Ignored && skip();
    }
    if (prepared.replaced_at_restart) {
        m_system.replace_at_restart(prepared.write_to, target);
        m_run.set_reboot_required();
    }
    prepared.takeover.apply_to(target);
    return true;
}

bool FileInstaller::register_target(const std::u16string& target, bool at_restart) {
    std::u16string caption = u"regsvr32 " + target;
    if (!m_run.progress().increment(caption, 0)) return false;
    bool program = is_program(target);
    size_t logged = 0;
    if (journaled()) {
        Attempt a = m_run.log({std::u16string(undo_kind::unregister_file), {target}, 102'400, {}});
        // A logging failure that was ignored skips the registration but lets the record go on.
        if (a != Attempt::Done) return a == Attempt::Ignored;
        logged = 1;
    }
    Attempt a;
    if (at_restart) {
        // The file arrives at the next restart: so does its registration.
        std::u16string command = program ? u"\"" + target + u"\" /regserver"
                                         : m_system.system_folder() + u"regsvr32.exe \"" + target + u"\" /s";
        RegistryRoot root = is_true(m_run.variables().get(u"ALLUSERS")) ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
        RegistryKey run_once{root, {}, std::u16string(k_run_once), m_run.registry_view()};
        // Eight characters of a new GUID text, starting after its first character, name the value.
        std::u16string name = m_system.new_guid().substr(1, 8);
        a = m_run.attempt([&] { return m_system.write_value(run_once, name, string_value(value_type::string, command)); },
                          caption, logged);
    } else {
        a = m_run.attempt([&] { return m_system.register_file(target, Registration::Register); }, caption, logged);
    }
    m_run.trace(u"          < regsvr32 " + target + u" >");
    // Any outcome but Aborted lets the record go on, even when the registration failed and was
    // ignored; the trace line is written either way.
    return a != Attempt::Aborted;
}

bool FileInstaller::share(const std::u16string& target, bool existed) {
    RegistryKey key{RegistryRoot::LocalMachine, {}, std::u16string(k_shared_dlls), m_run.registry_view()};
    std::u16string caption = u"HKEY_LOCAL_MACHINE\\" + key.path + u"\\" + target;
    Status read_status;
    std::optional<RegistryValue> count = m_system.read_value(key, target, read_status);
    size_t logged = 0;
    if (m_run.journaling()) {
        // The count as it was comes back on rollback, absent or not.
        Attempt a = m_run.log({std::u16string(undo_kind::restore_registry),
                               {undo_root_field({RegistryRoot::LocalMachine, {}}), key.path, target,
                                count ? to_text(int64_t(count->type)) : u"", count ? hex_text(count->bytes) : u""},
                               512, {}});
        // The restore element puts the count back on rollback, or deletes it when there was none.
        if (a != Attempt::Done) return a == Attempt::Ignored;
        ++logged;
    }
    if (!m_options.permanent) {
        JournalElement undo = m_options.register_file
                                  ? JournalElement{std::u16string(undo_kind::unshare_self_registering_file), {target}, 102'912, {}}
                                  : JournalElement{std::u16string(undo_kind::unshare_file), {target}, 512, {}};
        Attempt a = m_run.log(std::move(undo));
        if (a != Attempt::Done) {
            for (size_t n = 0; n < logged; ++n) m_run.drop_last();
            return a == Attempt::Ignored;
        }
        ++logged;
    }
    Attempt a = m_run.attempt(
        [&] {
            Status status;
            auto now = m_system.read_value(key, target, status);
            auto current = now ? dword_of(*now) : std::nullopt;
            // The count is read again inside the attempt so that a retry sees the current value.
            // Example: no count for a file that existed gives 2, counting the earlier user; no
            // count for a new file gives 1; a count of 3 becomes 4.
            uint32_t next = current ? *current + 1 : existed ? 2 : 1;
            return m_system.write_value(key, target, dword_value(next));
        },
        caption, logged);
    m_run.trace(u"          < share " + target + u" >");
    // Progress is stepped only after the count is written; a false from it fails the record even
    // though the count was written.
    if (!m_run.progress().increment(caption, 0)) return false;
    return a != Attempt::Aborted;
}

// Reads the list in pairs: a name followed by NEWHEADER opens a block, and any other pair is a
// source and its subfolder. Returns the pairs of the first block whose name matches the header,
// ignoring case, and stops at the next opener. A lone last item is ignored. Example: [B1,
// NEWHEADER, a.dll, sys, B2, NEWHEADER] with header "b1" yields a.dll into sys.
std::vector<BlockFile> block_files(const script::Lines& header_files, std::u16string_view header) {
    std::vector<BlockFile> files;
    bool inside = false;
    for (size_t i = 0; i + 1 < header_files.size(); i += 2) {
        bool opens = header_files[i + 1] == k_new_header;
        if (opens) {
            if (inside) break;
            inside = equals_ignore_case(header_files[i], header);
            continue;
        }
        if (inside) files.push_back({header_files[i], header_files[i + 1]});
    }
    return files;
}

}  // namespace

// Sets in_install_files while the block runs and restores the earlier value afterwards, whether
// the block succeeds or fails; it stops at the first file that fails the record.
bool execute_install_files(RecordExecutor& run, const ChangeRecord& record) {
    bool was_installing = run.in_install_files;
    run.in_install_files = true;
    FileInstaller installer(run, record);
    bool ok = true;
    for (const BlockFile& file : block_files(run.header_files(), field_or_empty(record, field::install_files::header)))
        if (!(ok = installer.install(file))) break;
    run.in_install_files = was_installing;
    return ok;
}

}  // namespace kv::changes::native
