// "Set Environment".
#include "changes/native/environment.h"
#include "changes/native/record_executor.h"
#include "changes/native/registry_data.h"

#include "base/numbers.h"
#include "base/text.h"

namespace kv::changes::native {

RegistryKey environment_key(bool system_wide, RegistryView view) {
    if (system_wide)
        return {RegistryRoot::LocalMachine, {}, u"System\\CurrentControlSet\\Control\\Session Manager\\Environment", view};
    return {RegistryRoot::CurrentUser, {}, u"Environment", view};
}

JournalElement registry_backup(const RegistryKey& key, std::u16string_view name, const std::optional<RegistryValue>& value) {
    return {std::u16string(undo_kind::restore_registry),
            {undo_root_field({key.root, key.computer}), key.path, std::u16string(name),
             value ? to_text(int64_t(value->type)) : u"", value ? hex_text(value->bytes) : u""},
            512,
            {}};
}

std::optional<std::u16string> remove_added_text(std::u16string_view value, std::u16string_view text, bool front) {
    if (text.empty()) return std::nullopt;
    size_t at = front ? value.find(text) : value.rfind(text);
    if (at == std::u16string_view::npos) return std::nullopt;
    return std::u16string(value.substr(0, at)) + std::u16string(value.substr(at + text.size()));
}

namespace {

// Whether joining `text` would repeat what the value holds already: the text itself at the end
// it goes to, or its entry (the text without its ';' separators) as a whole entry of the list.
bool already_holds(std::u16string_view value, std::u16string_view text, bool front) {
    if (text.empty()) return true;
    if (front ? value.starts_with(text) : value.ends_with(text)) return true;
    size_t first = text.find_first_not_of(u';'), last = text.find_last_not_of(u';');
    if (first == std::u16string_view::npos) return false;
    std::u16string_view entry = text.substr(first, last - first + 1);
    if (entry.find(u';') != std::u16string_view::npos) return false;
    for (const std::u16string& held : split(value, u';'))
        if (equals_ignore_case(held, entry)) return true;
    return false;
}

// The text as it is joined to `old`: a separator that would open (or close) a list that does
// not exist yet with an empty entry is left out.
std::u16string text_to_join(std::u16string_view old, std::u16string_view text, bool front) {
    if (!old.empty()) return std::u16string(text);
    if (front) {
        size_t last = text.find_last_not_of(u';');
        return last == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(0, last + 1));
    }
    size_t first = text.find_first_not_of(u';');
    return first == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(first));
}

}  // namespace

bool execute_set_environment(RecordExecutor& run, const ChangeRecord& record) {
    using namespace field::set_environment;
    const std::u16string& variable = field_or_empty(record, name);
    const std::u16string& text = field_or_empty(record, value);
    int how = parse_int32(field_or_empty(record, mode)).value_or(0);
    int joining = parse_int32(field_or_empty(record, combination)).value_or(0);
    std::u16string caption = variable + u"=" + text;
    if (!run.progress().increment(caption, record_weight(RecordKind::SetEnvironment))) return false;

    NativeSystem& system = run.system();
    RegistryKey key = environment_key(is_true(field_or_empty(record, system_wide)), run.registry_view());
    Status read_status;
    std::optional<RegistryValue> existing = system.read_value(key, variable, read_status);
    if (how == 1 && existing) return true;
    if (how == 2 && !existing) return true;

    bool expandable = joining != 2 && existing && existing->type == value_type::expand_string;
    std::u16string old = joining != 2 && existing ? string_of(*existing).value_or(u"") : u"";
    // A repair or a second product adding the same entry leaves one copy, and the removal of
    // the one that added it takes it out.
    if (how == 0 && joining != 2 && already_holds(old, text, joining == 0)) {
        run.trace(u"        < " + caption + u" > already set");
        return true;
    }
    const std::u16string added = joining == 2 ? text : text_to_join(old, text, joining == 0);
    std::u16string joined = joining == 0 ? added + old : joining == 1 ? old + added : added;

    size_t logged = 0;
    if (run.journaling()) {
        Attempt a = run.log(registry_backup(key, variable, existing));
        if (a != Attempt::Done) return RecordExecutor::record_goes_on(a);
        ++logged;
    }
    if (how != 2 && is_true(field_or_empty(record, undo))) {
        std::vector<std::u16string> data{to_text(int64_t(root_handle_value(key.root))), key.path, variable, added,
                                         expandable ? u"2" : u"1"};
        std::u16string_view kind = undo_kind::delete_environment;
        if (joining == 2) {
            data.push_back(u"TRUE");
        } else {
            // The whole text comes out again, at the end it was added to.
            kind = undo_kind::remove_environment_entry;
            data.push_back(joining == 0 ? u"FRONT" : u"BACK");
        }
        Attempt a = run.log({std::u16string(kind), std::move(data), 1024, {}});
        if (a != Attempt::Done) {
            for (; logged > 0; --logged) run.drop_last();
            return RecordExecutor::record_goes_on(a);
        }
        ++logged;
    }
    Attempt a = run.attempt(
        [&] {
            if (how == 2) return system.delete_value(key, variable);
            return system.write_value(key, variable, string_value(expandable ? value_type::expand_string : value_type::string, joined));
        },
        caption, logged);
    if (a != Attempt::Done) return RecordExecutor::record_goes_on(a);
    system.broadcast_environment_change();
    run.trace(u"        < " + caption + u" >");
    return true;
}

}  // namespace kv::changes::native
