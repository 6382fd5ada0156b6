/*
 * Undoes journal elements: walk_back goes from the last element down to `first`, sets each
 * element's bitness, lets one Undoer act on it and then counts its progress. Undoer picks a branch
 * by the element kind. Each branch wraps its system call in RecordExecutor::attempt and treats a
 * value, key, file or folder that is already gone as success. A branch returns false only for an
 * Aborted attempt, and that ends the walk; other failures pass on to the next element.
 */
#include "changes/native/undo_walk.h"

#include "changes/native/environment.h"
#include "changes/native/ini_list.h"
#include "changes/native/registry_data.h"

#include "base/lists.h"
#include "base/numbers.h"
#include "base/text.h"

namespace kv::changes::native {

namespace {

constexpr std::u16string_view k_shared_dlls = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";

// A field past the end reads as an empty string, so short element data is never indexed out of
// range; the static keeps the returned reference valid.
const std::u16string& at(const std::vector<std::u16string>& data, size_t i) {
    static const std::u16string empty;
    return i < data.size() ? data[i] : empty;
}

class Undoer {
public:
    Undoer(RecordExecutor& run, UndoMode mode) : m_run(run), m_system(run.system()), m_mode(mode) {}

    // False when the user aborted.
    bool undo(const JournalElement& element);

private:
    bool go_on(Attempt a) const { return a != Attempt::Aborted; }
    // Yields no key when the root field does not parse; the callers then count the element as
    // done.
    std::optional<RegistryKey> key_of(const std::u16string& root_field, const std::u16string& path) const {
        auto root = parse_undo_root_field(root_field);
        if (!root) return std::nullopt;
        return RegistryKey{root->root, root->computer, path, m_run.registry_view()};
    }
    // The value, then the keys the write created while they are empty.
    bool delete_value_and_keys(const RegistryKey& key, const std::u16string& name, const std::vector<std::u16string>& keys);
    bool delete_created_keys(RegistryKey key, const std::vector<std::u16string>& keys);
    bool remove_registry_entry(const std::vector<std::u16string>& data);
    bool delete_file(const std::u16string& file);
    bool unregister(const std::u16string& file);
    bool unshare(const std::u16string& file, bool self_registering);
    bool delete_folders(const std::vector<std::u16string>& folders);
    bool remove_ini_entry(const std::vector<std::u16string>& data);
    bool remove_ini_list_entry(const std::vector<std::u16string>& data);
    bool remove_environment(const std::vector<std::u16string>& data, bool legacy);
    bool restore_registry(const std::vector<std::u16string>& data);
    bool restore_file(const std::u16string& file, const std::u16string& backup);
    bool restore_moved_file(const std::u16string& old_place, const std::u16string& new_place);

    RecordExecutor& m_run;
    NativeSystem& m_system;
    UndoMode m_mode;
};

bool Undoer::undo(const JournalElement& element) {
    namespace k = undo_kind;
    const auto& d = element.data;
    const std::u16string& kind = element.kind;
    if (kind == k::delete_registry) {
        auto key = key_of(at(d, 0), at(d, 1));
        // The data holds the root, the path, the value name, then the keys the write created; the
        // min keeps begin() + 3 within the data for short elements.
        return !key || delete_value_and_keys(*key, at(d, 2), {d.begin() + std::min<size_t>(3, d.size()), d.end()});
    }
    if (kind == k::remove_registry_entry) return remove_registry_entry(d);
    if (kind == k::delete_file) return delete_file(at(d, 0));
    if (kind == k::unregister_file) return unregister(at(d, 0));
    if (kind == k::unshare_file) return unshare(at(d, 0), false);
    if (kind == k::unshare_self_registering_file) return unshare(at(d, 0), true);
    if (kind == k::delete_folder) return delete_folders(d);
    if (kind == k::remove_ini_entry) return remove_ini_entry(from_comma_text(at(d, 0)));
    if (kind == k::remove_ini_list_entry) return remove_ini_list_entry(d);
    if (kind == k::delete_environment) return remove_environment(d, true);
    if (kind == k::remove_environment_entry) return remove_environment(d, false);
    // The system integration subsystem undoes its own records; nothing else reads them.
    if (kind == k::remove_assembly || kind == k::delete_service || kind == k::delete_odbc_driver || kind == k::remove_odbc_dsn)
        return true;
    // Only a rollback reaches the kinds below; an uninstall counts them as done.
    if (m_mode != UndoMode::Rollback) return true;
    if (kind == k::restore_registry) return restore_registry(d);
    if (kind == k::restore_file) return restore_file(at(d, 0), at(d, 1));
    if (kind == k::restore_moved_file) return restore_moved_file(at(d, 0), at(d, 1));
    return true;
}

bool Undoer::delete_value_and_keys(const RegistryKey& key, const std::u16string& name, const std::vector<std::u16string>& keys) {
    // Ownership and full access are taken for the delete and given back whatever the outcome.
    RecordExecutor::Takeover takeover = m_run.take_over({SecuredObject::Type::RegistryKey, {}, key}, TakeOver::OwnershipAndFullAccess);
    Attempt a = m_run.attempt(
        [&] {
            Status status = m_system.delete_value(key, name);
            Status read;
            // A failed delete still counts as success when the value can no longer be read.
            return status.ok() || !m_system.read_value(key, name, read) ? Status::success() : status;
        },
        std::u16string(root_name(key.root)) + u"\\" + key.path + u"\\" + name, 0);
    takeover.give_back();
    if (!go_on(a)) return false;
    // The keys are handled after the value, and not at all when the value attempt was aborted.
    return delete_created_keys(key, keys);
}

// The keys are taken in journal order, and the first key that is not empty stops the loop, so that
// key and every key after it stay; `key` is a copy so that its path can change for each entry.
bool Undoer::delete_created_keys(RegistryKey key, const std::vector<std::u16string>& keys) {
    for (const std::u16string& path : keys) {
        key.path = path;
        if (!m_system.key_is_empty(key)) break;
        Attempt a = m_run.attempt(
            [&] {
                Status status = m_system.delete_key(key);
                return status.ok() || !m_system.key_exists(key) ? Status::success() : status;
            },
            std::u16string(root_name(key.root)) + u"\\" + path, 0);
        if (!go_on(a)) return false;
    }
    return true;
}

bool Undoer::remove_registry_entry(const std::vector<std::u16string>& d) {
    auto key = key_of(at(d, 0), at(d, 1));
    if (!key) return true;
    const std::u16string& name = at(d, 2);
    const std::u16string& entry = at(d, 3);
    // Any position field other than "FRONT" means the entry was added at the back.
    bool front = at(d, 4) == u"FRONT";
    std::vector<std::u16string> keys(d.begin() + std::min<size_t>(5, d.size()), d.end());
    Status read;
    auto value = m_system.read_value(*key, name, read);
    if (value && value->type == value_type::multi_string) {
        std::vector<std::u16string> entries = multi_string_entries(*value);
        // The entry nearest to the end it was added at.
        std::optional<size_t> index;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Searches from the front for an entry added there and from the back otherwise; for
            // example entries a, b, a with front false remove index 2.
            size_t n = front ? i : entries.size() - 1 - i;
            if (entries[n] == entry) {
                index = n;
                break;
            }
        }
        if (index) {
            entries.erase(entries.begin() + ptrdiff_t(*index));
            // Removing the last entry deletes the whole value along with its created keys.
            if (entries.empty()) return delete_value_and_keys(*key, name, keys);
            Attempt a = m_run.attempt([&] { return m_system.write_value(*key, name, multi_string_value(entries)); },
                                      key->path + u"\\" + name, 0);
            if (!go_on(a)) return false;
        }
    }
    // Also reached when the value is missing, is not a multi-string or lacks the entry; the
    // created keys are still removed while they are empty.
    return delete_created_keys(*key, keys);
}

bool Undoer::delete_file(const std::u16string& file) {
    // A file that is already gone counts as undone.
    if (!m_system.file_exists(file)) return true;
    RecordExecutor::Takeover takeover = m_run.take_over({SecuredObject::Type::File, file, {}}, TakeOver::OwnershipAndFullAccess);
    Attempt a = m_run.attempt(
        [&] {
            // The attributes are reset first so that a read-only file can be deleted.
            m_system.set_file_attributes(file, attribute::normal);
            Status status = m_system.delete_file(file);
            if (status.ok() || !m_system.file_exists(file)) return Status::success();
            // free_for_delete gets one more chance after a failed delete; a true from it counts as
            // success.
            if (m_run.free_for_delete(file, status)) return Status::success();
            return status;
        },
        file, 0);
    // The takeover is given back only when the attempt did not finish; a deleted file has nothing
    // to give back.
    if (a != Attempt::Done) takeover.give_back();
    return go_on(a);
}

bool Undoer::unregister(const std::u16string& file) {
    // Progress shows the caption, with weight 0, before the existence check, so a missing file is
    // still shown.
    m_run.progress().increment(u"unregsvr32 " + file, 0);
    if (!m_system.file_exists(file)) return true;
    return go_on(m_run.attempt([&] { return m_system.register_file(file, Registration::Unregister); }, file, 0));
}

bool Undoer::unshare(const std::u16string& file, bool self_registering) {
    RegistryKey key{RegistryRoot::LocalMachine, {}, std::u16string(k_shared_dlls), m_run.registry_view()};
    Status read;
    auto value = m_system.read_value(key, file, read);
    if (!value) return true;
    // A SharedDlls value that is not a DWORD counts as 1 and so drops to 0. For example, 3 becomes
    // 2 and is written back, while 1 becomes 0 and the value is deleted.
    uint32_t count = dword_of(*value).value_or(1);
    count = count > 0 ? count - 1 : 0;
    std::u16string detail = u"HKEY_LOCAL_MACHINE\\" + key.path + u"\\" + file;
    Attempt a = m_run.attempt([&] { return count ? m_system.write_value(key, file, dword_value(count)) : m_system.delete_value(key, file); },
                              detail, 0);
    if (!go_on(a)) return false;
    // Only when the count reached zero and the value change was done is the file unregistered
    // (when self-registering) and deleted.
    if (count != 0 || a != Attempt::Done) return true;
    if (self_registering && !unregister(file)) return false;
    return delete_file(file);
}

bool Undoer::delete_folders(const std::vector<std::u16string>& folders) {
    for (const std::u16string& folder : folders) {
        // Folders are taken in journal order: missing ones are skipped, and the first folder that
        // is not empty stops the loop, so it and every folder after it stay.
        if (!m_system.folder_exists(folder)) continue;
        if (!m_system.folder_is_empty(folder)) break;
        Attempt a = m_run.attempt(
            [&] {
                Status status = m_system.remove_folder(folder);
                return status.ok() || !m_system.folder_exists(folder) ? Status::success() : status;
            },
            folder, 0);
        if (!go_on(a)) return false;
        m_run.trace(u"          < " + folder + u" >");
    }
    return true;
}

bool Undoer::remove_ini_entry(const std::vector<std::u16string>& d) {
    const std::u16string &file = at(d, 0), &section = at(d, 1), &key = at(d, 2), &value = at(d, 3);
    std::optional<std::u16string> rest;  // nothing: delete the key
    if (!value.empty()) {
        std::u16string current = m_system.read_ini(file, section, key);
        // An empty or missing key leaves nothing to remove.
        if (current.empty()) return true;
        // No result means there is nothing to change; an empty remainder deletes the key.
        rest = remove_list_value(current, value);
        if (!rest) return true;
        if (rest->empty()) rest.reset();
    }
    return go_on(m_run.attempt([&] { return rest ? m_system.write_ini(file, section, key, *rest) : m_system.delete_ini_key(file, section, key); },
                               file + u": [" + section + u"] " + key + u"=" + value, 0));
}

bool Undoer::remove_ini_list_entry(const std::vector<std::u16string>& d) {
    const std::u16string &file = at(d, 0), &section = at(d, 1), &key = at(d, 2), &value = at(d, 3);
    // No result leaves the key as it is; an empty remainder deletes the key.
    auto rest = remove_list_entry(m_system.read_ini(file, section, key), value);
    if (!rest) return true;
    return go_on(m_run.attempt(
        [&] { return rest->empty() ? m_system.delete_ini_key(file, section, key) : m_system.write_ini(file, section, key, *rest); },
        file + u": [" + section + u"] " + key + u"=" + value, 0));
}

bool Undoer::remove_environment(const std::vector<std::u16string>& d, bool legacy) {
    // The data holds the root handle as a decimal number, the key path, the name, the added text,
    // the type ("2" for expandable), then a flag or the position.
    auto handle = parse_decimal_int64(at(d, 0));
    auto root = handle ? root_from_handle_value(uint32_t(*handle)) : std::nullopt;
    if (!root) return true;
    RegistryKey key{*root, {}, at(d, 1), m_run.registry_view()};
    const std::u16string &name = at(d, 2), &text = at(d, 3);
    uint32_t type = at(d, 4) == u"2" ? value_type::expand_string : value_type::string;
    std::optional<std::u16string> rest;  // nothing: delete the value
    // A legacy element whose sixth field is true deletes the whole value; otherwise the added text
    // is cut out of the current value.
    if (!(legacy && is_true(at(d, 5)))) {
        Status read;
        auto value = m_system.read_value(key, name, read);
        std::u16string current = value ? string_of(*value).value_or(u"") : u"";
        if (legacy) {
            // A legacy element does nothing when the text is empty or no longer in the value, and
            // it always passes true as the position argument.
            if (current.find(text) == std::u16string::npos || text.empty()) return true;
            rest = remove_added_text(current, text, true);
        } else {
            rest = remove_added_text(current, text, at(d, 5) == u"FRONT");
            if (!rest) return true;
        }
        // An empty remainder deletes the value.
        if (rest->empty()) rest.reset();
    }
    Attempt a = m_run.attempt(
        [&] {
            Status status = rest ? m_system.write_value(key, name, string_value(type, *rest)) : m_system.delete_value(key, name);
            Status read;
            // A failed delete counts as success when the value is gone; a failed write never does.
            return status.ok() || (!rest && !m_system.read_value(key, name, read)) ? Status::success() : status;
        },
        name, 0);
    // The environment change is broadcast only when the attempt finished.
    if (a == Attempt::Done) m_system.broadcast_environment_change();
    return go_on(a);
}

bool Undoer::restore_registry(const std::vector<std::u16string>& d) {
    auto key = key_of(at(d, 0), at(d, 1));
    if (!key) return true;
    const std::u16string& name = at(d, 2);
    std::u16string detail = std::u16string(root_name(key->root)) + u"\\" + key->path + u"\\" + name;
    // An empty type field means the value is deleted when present.
    if (at(d, 3).empty()) {
        Status read;
        if (!m_system.read_value(*key, name, read)) return true;
        return go_on(m_run.attempt([&] { return m_system.delete_value(*key, name); }, detail, 0));
    }
    auto type = parse_decimal_int64(at(d, 3));
    auto bytes = bytes_from_hex(at(d, 4));
    // A type or hex data that does not parse leaves the value as it is.
    if (!type || !bytes) return true;
    RegistryValue value{uint32_t(*type), *bytes};
    return go_on(m_run.attempt([&] { return m_system.write_value(*key, name, value); }, detail, 0));
}

bool Undoer::restore_file(const std::u16string& file, const std::u16string& backup) {
    // With no backup name the file is deleted; a backup that no longer exists leaves the file as
    // it is.
    if (backup.empty()) return delete_file(file);
    if (!m_system.file_exists(backup)) return true;
    Attempt a = m_run.attempt(
        [&] {
            if (m_system.file_exists(file)) {
                m_system.set_file_attributes(file, attribute::normal);
                // The status of this delete is not checked; the existence test below decides what
                // follows.
                m_system.delete_file(file);
            }
            if (!m_system.file_exists(file)) return m_system.move_file(backup, file, {});
            // The new file is held open: the old one comes back at the next restart.
            Status status = m_system.replace_at_restart(backup, file);
            if (status.ok()) m_run.set_reboot_required();
            return status;
        },
        file, 0);
    return go_on(a);
}

bool Undoer::restore_moved_file(const std::u16string& old_place, const std::u16string& new_place) {
    // The file is moved back only when it is at its new place and the old place is free.
    if (!m_system.file_exists(new_place) || m_system.file_exists(old_place)) return true;
    return go_on(m_run.attempt([&] { return m_system.move_file(new_place, old_place, {}); }, new_place + u"\r->\r" + old_place, 0));
}

}  // namespace

std::u16string undo_caption(const JournalElement& element) {
    // The captions match the detail texts the Undoer shows for the same kinds; empty data shows
    // only the kind.
    if (element.data.empty()) return element.kind;
    if (element.kind == undo_kind::unregister_file) return u"unregsvr32 " + element.data[0];
    if (element.kind == undo_kind::unshare_file || element.kind == undo_kind::unshare_self_registering_file)
        return u"HKEY_LOCAL_MACHINE\\" + std::u16string(k_shared_dlls) + u"\\" + element.data[0];
    if (element.kind == undo_kind::delete_registry || element.kind == undo_kind::restore_registry ||
        element.kind == undo_kind::remove_registry_entry) {
        auto root = parse_undo_root_field(element.data[0]);
        // A root that does not parse leaves the root part empty, giving a caption such as
        // "\path\name".
        return std::u16string(root ? root_name(root->root) : u"") + u"\\" + at(element.data, 1) + u"\\" + at(element.data, 2);
    }
    if (element.kind == undo_kind::remove_ini_entry) {
        auto d = from_comma_text(element.data[0]);
        return at(d, 0) + u": [" + at(d, 1) + u"] " + at(d, 2) + u"=" + at(d, 3);
    }
    if (element.kind == undo_kind::delete_environment || element.kind == undo_kind::remove_environment_entry)
        return at(element.data, 2) + u"=" + at(element.data, 3);
    // Any other kind shows its first field.
    return element.data[0];
}

bool walk_back(RecordExecutor& run, const std::vector<JournalElement>& elements, size_t first, UndoMode mode) {
    Undoer undoer(run, mode);
    // n counts down from the size to first + 1 and reads elements[n - 1], so the unsigned index
    // never goes below `first`; a `first` at or past the size walks nothing.
    for (size_t n = elements.size(); n > first; --n) {
        const JournalElement& element = elements[n - 1];
        run.trace(u"        <" + element.kind + u">");
        // Each element is undone with the bitness it was journaled under.
        run.set_bitness(element.bitness);
        run.trace(u"        < " + to_comma_text(element.data) + u" >");
        bool go_on = undoer.undo(element);
        // Progress is counted before either stop check, even for an element whose undo returned
        // false.
        bool asked_to_stop = !run.progress().increment(undo_caption(element), element.weight);
        run.trace(u"        </" + element.kind + u">");
        if (!go_on) return false;
        // A rollback ignores a request to stop and goes on; it stops only when an undo returns
        // false.
        if (asked_to_stop && mode == UndoMode::Uninstall) return false;
    }
    return true;
}

}  // namespace kv::changes::native
