// "Write Registry".
#include "changes/native/record_executor.h"
#include "changes/native/registry_data.h"

#include "base/numbers.h"
#include "base/text.h"

namespace kv::changes::native {

// The caption doubles as the progress text, the object in failure prompts and the trace line.
bool execute_write_registry(RecordExecutor& run, const ChangeRecord& record) {
    using namespace field::write_registry;
    const std::u16string& type = field_or_empty(record, field::write_registry::type);
    const std::u16string& name = field_or_empty(record, value_name);
    const std::u16string& value_data = field_or_empty(record, data);
    auto root_field = parse_root_field(field_or_empty(record, root));
    // Built before the root is checked, with "?" in place of an unparsable root.
    std::u16string caption = std::u16string(root_field ? root_name(root_field->root) : u"?") + u"\\" +
                             field_or_empty(record, key) + u"\\" + name + u"\\" + value_data;
    // A false answer from progress means the run is to stop, so the record fails before anything
    // is read or written.
    if (!run.progress().increment(caption, record_weight(RecordKind::WriteRegistry))) return false;
    // The root is only reported after its weight is counted; ignoring the failure leaves the
    // record successful.
    if (!root_field) return RecordExecutor::record_goes_on(run.report_failure(Status::error(error_code::invalid_data), caption));

    RegistryKey target{root_field->root, root_field->computer, field_or_empty(record, key), run.registry_view()};
    Status read_status;
    // read_status is not looked at: without a value there is only no restore element.
    std::optional<RegistryValue> existing = run.system().read_value(target, name, read_status);
    size_t logged = 0;
    // Undo goes into the journal before the write. restore_registry keeps the old type and bytes
    // in hexadecimal so a rollback can write them back.
    if (!is_true(field_or_empty(record, no_undo))) {
        std::u16string undo_root = undo_root_field(*root_field);
        if (existing) {
            Attempt a = run.log({std::u16string(undo_kind::restore_registry),
                                 {undo_root, target.path, name, to_text(int64_t(existing->type)), hex_text(existing->bytes)},
                                 512, {}});
            if (a != Attempt::Done) return RecordExecutor::record_goes_on(a);
            ++logged;
        }
        // Found before the write, because the write creates these keys. Each one adds 512 to the
        // element's weight so the undo can delete them too.
        std::vector<std::u16string> created = missing_keys(run.system(), target);
        JournalElement undo{std::u16string(undo_kind::delete_registry), {undo_root, target.path, name}, 512 + 512 * created.size(), {}};
        if (type == u"APPEND" || type == u"PREPEND") {
            // The whole entry comes out again, at the end it was added to.
            undo.kind = undo_kind::remove_registry_entry;
            undo.data.push_back(value_data);
            undo.data.push_back(type == u"APPEND" ? u"BACK" : u"FRONT");
        }
        undo.data.insert(undo.data.end(), created.begin(), created.end());
        Attempt a = run.log(std::move(undo));
        // Drops the restore element written just before, so the journal is not left holding only
        // half of this record's undo.
        if (a != Attempt::Done) {
            for (size_t n = 0; n < logged; ++n) run.drop_last();
            return RecordExecutor::record_goes_on(a);
        }
        ++logged;
    }
    // Given back right after the attempt, whatever its outcome.
    RecordExecutor::Takeover takeover =
        run.take_over({SecuredObject::Type::RegistryKey, {}, target}, TakeOver::OwnershipAndFullAccess);
    Attempt a = run.attempt(
        [&] {
            Status status;
            auto now = run.system().read_value(target, name, status);
            ValueToWrite value = value_to_write(type, value_data, now);
            if (!value.status.ok()) return value.status;
            return run.system().write_value(target, name, value.value);
        },
        caption, logged);
    takeover.give_back();
    if (a == Attempt::Done) run.trace(u"        < " + caption + u" >");
    return RecordExecutor::record_goes_on(a);
}

}  // namespace kv::changes::native
