// BuildChangeRecord: a recorded change statement's parameters turned into its change record,
// each parameter prepared as its kind asks (expanded, path-normalized, translated, split).
// Parameter positions come from the statement's catalogue entry, by slot name.
#pragma once

#include "changes/native/change_record.h"
#include "changes/native/shortcut_extras.h"
#include "changes/statement_header.h"
#include "script/payload.h"
#include "script/statement_context.h"

#include <optional>
#include <string>

namespace kv::changes::native {

// The record of the statement `s` runs. The options of "Create Shortcut" go to `extras`.
// Raises ScriptError when a kind that needs a command header finds none (a setup built without
// command headers at all gives an empty one).
ChangeRecord build_change_record(script::StatementContext& s, RecordKind kind, Bitness bitness, ShortcutExtras& extras);

// Cut at the first "|": the value part and the option part.
std::pair<std::u16string, std::u16string> split_option(std::u16string_view text);

}  // namespace kv::changes::native
