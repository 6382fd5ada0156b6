// The archive statements: "Extract 7Zip Archive", "Compress 7Zip Archive", "Delete 7Zip Archive"
// and "Test 7Zip Archive" run their library call on a worker thread; "List 7Zip Archive" runs
// on the interpreter's thread. Each stores "SUCCESS" or the error text in its result variable.
#pragma once

#include "media/archive_operations.h"
#include "script/statement_context.h"

#include <memory>

namespace kv::media {

// What a worker that was abandoned after a cancel leaves in the result variable: the library's
// number for a cancelled call.
inline constexpr std::u16string_view k_abandoned_error = u"#9";

// Registers the five statements over `operations`, which a worker thread that outlives its
// wait keeps alive.
void add_archive_statements(script::StatementHandlers& handlers, std::shared_ptr<ArchiveOperations> operations);

}  // namespace kv::media
