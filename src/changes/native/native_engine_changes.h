// The native engine as "Apply Changes" sees it: its spooler, journal and rollback behind the
// small interface the product life cycle is written against.
#pragma once

#include "changes/native/native_engine.h"
#include "changes/native_changes.h"

#include <functional>

namespace kv::changes::native {

class NativeEngineChanges : public NativeChanges {
public:
    // `interpreter` answers the running interpreter (the engine's runs wait on it).
    NativeEngineChanges(NativeEngine& engine, std::function<script::Interpreter&()> interpreter)
        : m_engine(engine), m_interpreter(std::move(interpreter)) {}

    NativeRun spool(NativeOperation operation) override;
    void commit() override;
    uint64_t committed_count() override;
    NativeRun roll_back_to(uint64_t count) override;
    bool passed_over_failures() override;
    bool journal_exists() override;
    void load_journal() override;
    void save_journal() override;

private:
    NativeRun outcome(bool go_on) const;

    NativeEngine& m_engine;
    std::function<script::Interpreter&()> m_interpreter;
    std::vector<JournalElement> m_kept;  // the journal held while its folder is deleted
};

}  // namespace kv::changes::native
