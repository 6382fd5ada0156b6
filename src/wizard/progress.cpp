/*
 * Derives the task bar progress from script variables: PROGRESSMODE picks the state, and the
 * page's percent is the completed value unless the custom variables override both completed and
 * total.
 */
#include "wizard/progress.h"

#include "base/numbers.h"
#include "base/text.h"

namespace kv::wizard {

TaskbarProgress taskbar_progress(const script::Variables& variables, int percent) {
    TaskbarProgress progress;
    std::u16string mode = upper(variables.get(u"PROGRESSMODE"));
    if (mode == u"MARQUEE") progress.state = TaskbarState::Indeterminate;
    else if (mode == u"ERROR") progress.state = TaskbarState::Error;
    else if (mode == u"PAUSE") progress.state = TaskbarState::Paused;
    // A negative percent counts as 0.
    progress.completed = static_cast<uint64_t>(percent < 0 ? 0 : percent);
    if (equals_ignore_case(variables.get(u"CUSTOM_TASKBAR_PROGRESS_ENABLED"), u"TRUE")) {
        auto custom = parse_int64(variables.get(u"CUSTOM_TASKBAR_PROGRESS_PERCENT"));
        auto most = parse_int64(variables.get(u"CUSTOM_TASKBAR_PROGRESS_MAX"));
        // The override needs both numbers to parse, with a non-negative percent and a positive
        // maximum; otherwise the defaults stand.
        if (custom && most && *custom >= 0 && *most > 0) {
            progress.completed = static_cast<uint64_t>(*custom);
            progress.total = static_cast<uint64_t>(*most);
        }
    }
    return progress;
}

}  // namespace kv::wizard
