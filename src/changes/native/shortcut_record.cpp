// "Create Shortcut" and "Create File Type".
#include "changes/native/record_executor.h"

#include "base/lists.h"
#include "base/numbers.h"
#include "base/paths.h"

namespace kv::changes::native {

// Builds the link from the record fields, counts progress, creates the folder, prepares the old
// target and logs the undo, all before the link file is written.
bool execute_create_shortcut(RecordExecutor& run, const ChangeRecord& record) {
    using namespace field::create_shortcut;
    std::u16string link_folder = without_backslash(field_or_empty(record, folder));
    ShellLink link;
    link.link_file = link_folder + u"\\" + field_or_empty(record, name) + u".lnk";
    link.target = field_or_empty(record, target);
    link.arguments = field_or_empty(record, arguments);
    link.description = field_or_empty(record, description);
    const std::u16string& work = field_or_empty(record, working_folder);
    // An empty working folder stays empty; any other working folder gets a trailing backslash.
    link.working_folder = work.empty() ? work : with_backslash(work);
    link.icon_file = field_or_empty(record, icon_file);
    // The icon index and the show command fall back to 0 when their field is not a number.
    link.icon_index = parse_int32(field_or_empty(record, icon_index)).value_or(0);
    link.show_command = parse_int32(field_or_empty(record, show_mode)).value_or(0);
    // A false from progress ends the record before anything on disk changes.
    if (!run.progress().increment(link.link_file, record_weight(RecordKind::CreateShortcut))) return false;

    if (!run.create_folder_nested(link_folder)) return false;
    RecordExecutor::Prepared prepared = run.prepare_target(link.link_file, true);
    // Any outcome other than Done returns what record_goes_on makes of it, and nothing is logged.
    if (prepared.outcome != Attempt::Done) return RecordExecutor::record_goes_on(prepared.outcome);
    // The delete-file undo is logged before the link is written; if logging fails, put_back
    // restores what prepare_target set aside.
    Attempt a = run.log({std::u16string(undo_kind::delete_file), {link.link_file}, 1024, {}});
    if (a != Attempt::Done) {
        run.put_back(prepared);
        return RecordExecutor::record_goes_on(a);
    }
    const NativeText& text = run.dialogs().text();
    a = run.attempt(
        [&] {
            Status status = run.system().create_shell_link(link);
            // A failure that has no text of its own shows the dialog's shortcut_failed text.
            if (!status.ok() && status.text.empty()) status.text = text.shortcut_failed;
            return status;
        },
        link.link_file, 1);
    if (a != Attempt::Done) {
        run.put_back(prepared);
        return RecordExecutor::record_goes_on(a);
    }
    run.trace(u"        < " + link.link_file + u" >");
    return true;
}

namespace {

// One nested "Write Registry" string record under HKEY_CLASSES_ROOT, with its undo.
bool write_class_value(RecordExecutor& run, const ChangeRecord& parent, const std::u16string& key, const std::u16string& data) {
    // The nested string write keeps the parent's statement index and bitness.
    ChangeRecord write{RecordKind::WriteRegistry, {u"FALSE", u"0", key, u"", data, u"STRING"}, parent.statement_index, parent.bitness};
    return run.execute(write, true);
}

}  // namespace

// Writes the class keys one after another; the first write that returns false ends the record with
// false.
bool execute_create_file_type(RecordExecutor& run, const ChangeRecord& record) {
    using namespace field::create_file_type;
    const std::u16string& id = field_or_empty(record, identifier);
    const std::u16string& program_file = field_or_empty(record, program);
    const std::u16string& text = field_or_empty(record, description);
    const std::u16string& icon = field_or_empty(record, icon_file);
    const std::u16string& index = field_or_empty(record, icon_index);
    std::u16string caption = id + u": " + text + u"/" + program_file;
    if (!run.progress().increment(caption, record_weight(RecordKind::CreateFileType))) return false;

    if (!write_class_value(run, record, id, text)) return false;
    // For example, icon "app.exe" with index "2" gives DefaultIcon "app.exe,2". Without an index
    // only the file is written, and without an icon no DefaultIcon key is written.
    if (!icon.empty() && !write_class_value(run, record, id + u"\\DefaultIcon", index.empty() ? icon : icon + u"," + index))
        return false;
    // Each extension key gets the identifier as its value.
    for (const std::u16string& extension : from_comma_text(field_or_empty(record, extensions)))
        if (!write_class_value(run, record, extension, id)) return false;
    for (const std::u16string& verb_text : from_comma_text(field_or_empty(record, verbs))) {
        // Each verb is itself comma text: the name, the command arguments, then the DDE command,
        // application and topic; resize(5) fills the missing parts with empty strings.
        std::vector<std::u16string> verb = from_comma_text(verb_text);
        verb.resize(5);
        std::u16string shell = id + u"\\Shell\\" + verb[0];
        // For example, program C:\app.exe with verb "open,%1" writes "C:\app.exe" %1, with the
        // path in quotes, under Shell\open\Command.
        if (!write_class_value(run, record, shell + u"\\Command", u"\"" + program_file + u"\" " + verb[1])) return false;
        // Without a DDE command, the three ddeexec keys are skipped.
        if (verb[2].empty()) continue;
        if (!write_class_value(run, record, shell + u"\\ddeexec", verb[2]) ||
            !write_class_value(run, record, shell + u"\\ddeexec\\application", verb[3]) ||
            !write_class_value(run, record, shell + u"\\ddeexec\\topic", verb[4]))
            return false;
    }
    // The system is notified only after every write has succeeded.
    run.system().notify_file_types_changed();
    run.trace(u"        < " + caption + u" >");
    return true;
}

}  // namespace kv::changes::native
