// UndoJournal's walk: the elements from the last to the first, each undone in the retry loop
// of the records. An uninstall stops when asked to; a rollback always walks to the end. The
// elements that only a rollback acts on put back what a run replaced (files, values); an
// uninstall passes them by.
#pragma once

#include "changes/native/journal_element.h"
#include "changes/native/record_executor.h"

#include <vector>

namespace kv::changes::native {

enum class UndoMode { Uninstall, Rollback };

// Undoes `elements` from the last down to index `first`. True when every element was
// processed, false when the walk stopped early.
bool walk_back(RecordExecutor& run, const std::vector<JournalElement>& elements, size_t first, UndoMode mode);

// The caption an element's progress shows.
std::u16string undo_caption(const JournalElement& element);

}  // namespace kv::changes::native
