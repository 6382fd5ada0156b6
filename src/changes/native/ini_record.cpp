// "Edit INI File".
#include "changes/native/ini_list.h"
#include "changes/native/record_executor.h"

#include "base/lists.h"
#include "base/numbers.h"

namespace kv::changes::native {

// Applies one settings-file change. Everything the change does is decided first, so a record that
// would change nothing returns before it journals anything.
bool execute_edit_ini(RecordExecutor& run, const ChangeRecord& record) {
    using namespace field::edit_ini;
    const std::u16string& path = field_or_empty(record, file);
    const std::u16string& sect = field_or_empty(record, section);
    const std::u16string& name = field_or_empty(record, key);
    const std::u16string& text = field_or_empty(record, value);
    // A missing or unreadable operation becomes -1 and, like any number outside 0 to 4, returns
    // without touching the file.
    int op = parse_int32(field_or_empty(record, operation)).value_or(-1);
    std::u16string caption = path + u": [" + sect + u"] " + name + u"=" + text;
    if (!run.progress().increment(caption, record_weight(RecordKind::EditIniFile))) return false;

    NativeSystem& system = run.system();
    std::u16string current = system.read_ini(path, sect, name);
    if (op == 1 && !current.empty()) return true;

    // What the change does, decided before anything is journaled.
    std::optional<std::u16string> write;  // nothing: delete the key
    switch (op) {
    case 0:
    case 1: write = text; break;
    case 2: break;
    // Example: current "b, c" and text "a" write "a, b, c"; an empty current writes just "a".
    case 3: write = current.empty() ? text : text + u", " + current; break;
    case 4: {
        auto rest = remove_list_value(current, text);
        if (!rest) return true;
        // Removing the only value leaves an empty rest, so the key is deleted rather than written
        // empty.
        if (!rest->empty()) write = *rest;
        break;
    }
    default: return true;
    }

    size_t logged = 0;
    // Counts each element logged; on a failure it first drops every element this record has
    // logged, then reports the outcome.
    auto log = [&](JournalElement element) {
        Attempt a = run.log(std::move(element));
        if (a == Attempt::Done) ++logged;
        else
            for (; logged > 0; --logged) run.drop_last();
        return a;
    };
    if (run.journaling()) {
        // A rollback puts the whole file back as it was, byte for byte.
        Attempt a = run.keep_file_for_rollback(path);
        if (a == Attempt::Aborted) return false;
        // Only a kept copy that was actually made counts toward logged; an ignored failure goes on
        // without it.
        if (a == Attempt::Done) ++logged;
    }
    // Operations 2 and 4 log no element beyond the kept file.
    if (op == 0 || op == 1 || op == 3) {
        // Operation 3 takes out the one entry it put in front; the others remove the key.
        JournalElement undo = op == 3 ? JournalElement{std::u16string(undo_kind::remove_ini_list_entry), {path, sect, name, text}, 10'240, {}}
                                      : JournalElement{std::u16string(undo_kind::remove_ini_entry),
                                                       {to_comma_text({path, sect, name, u""})}, 10'240, {}};
        Attempt a = log(std::move(undo));
        if (a != Attempt::Done) return RecordExecutor::record_goes_on(a);
    }
    Attempt a = run.attempt([&] { return write ? system.write_ini(path, sect, name, *write) : system.delete_ini_key(path, sect, name); },
                            caption, logged);
    if (a == Attempt::Done) run.trace(u"        < " + caption + u" >");
    return RecordExecutor::record_goes_on(a);
}

}  // namespace kv::changes::native
