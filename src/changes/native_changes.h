// What the product life cycle asks of the native change engine: run its queue, walk its
// journal back, pin shortcuts, and commit. The engine itself (records, journal, undo walk)
// answers through this interface; tests answer with a recording double.
#pragma once

#include <cstdint>
#include <string>

namespace kv::changes {

enum class NativeOperation {
    DelayedInstall,  // the queue of records held back until "Apply Changes"
    Uninstall,       // the whole journal, last element first
    Rollback,        // this run's elements only (see roll_back_to)
    Pin,             // pin the shortcuts of the pin list
    Unpin,           // remove the pins of the installed product's shortcuts
};

struct NativeRun {
    bool go_on = true;  // false: the run was cancelled and "ABORTONERROR" ends the script
    int result = 1;     // the worker's result: 1 done, 0 failed or cancelled, -1 an error escaped
    std::u16string error;  // the escaped error's text, or empty
    bool reboot_required = false;  // a file could only be replaced or deleted at the next restart
    // A record failed and was passed over because a prompt answered by itself (a silent run
    // with an ignoring error policy): the run went on, but did not do everything it was asked.
    bool failures_passed_over = false;
};

class NativeChanges {
public:
    virtual ~NativeChanges() = default;
    virtual NativeRun spool(NativeOperation operation) = 0;
    // Appends this run's pending elements to the journal files (they become committed).
    virtual void commit() = 0;
    // Elements in the journal files, not counting this run's pending ones.
    virtual uint64_t committed_count() = 0;
    // Undoes this run's pending elements and the committed ones past `count`, last first, and
    // cuts the journal files at `count`: an earlier installation's elements stay untouched.
    virtual NativeRun roll_back_to(uint64_t count) = 0;
    // A record failed since the last commit and was passed over without asking.
    virtual bool passed_over_failures() = 0;
    // The journal files exist at the journal base (the product is installed natively).
    virtual bool journal_exists() = 0;
    // Holds the journal in memory while the cache folder that holds its files is deleted,
    // and writes it back (its folder made anew) afterwards.
    virtual void load_journal() = 0;
    virtual void save_journal() = 0;
};

}  // namespace kv::changes
